// Every page's view as it was left: back by Alt+PageUp, and after a restart.
#include "app/pages/pageonscreen.h"
#include "app/pageviews/pageviews.h"
#include "app/pageviews/pageviewstore.h"
#include "app/settings/settingsstore.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/pictures.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>

using namespace testsupport;

namespace {

PageKey keyOf(const QString &path, qint64 size = 10, qint64 modified = 1000) {
    PageKey key;
    key.path = path;
    key.size = size;
    key.modified = modified;
    return key;
}

PageView viewOf(int zoom, QPoint position, int turns = 0) {
    PageView view;
    view.zoom = zoom;
    view.position = position;
    view.quarterTurns = turns;
    return view;
}

// A page that shows where it is turned and moved: a marked picture of its own colours.
QImage pagePicture(int seed) {
    QImage picture = markedPicture(QSize(900, 1300));
    for (int y = 0; y < picture.height(); y += 50)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(seed * 40 % 256, 200, (x + y) % 256));
    return picture;
}

} // namespace

class PageViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_docs = m_folder->filePath(QStringLiteral("docs"));
        m_settings = m_folder->filePath(QStringLiteral("settings"));
        QDir().mkpath(m_docs);
    }

    void storeKeepsTheNewest() {
        PageViewStore store(2);
        store.remember(keyOf("/a.png"), viewOf(900, {0, -10}));
        store.remember(keyOf("/b.png"), viewOf(1200, {-40, -300}, 1));
        store.remember(keyOf("/a.png"), viewOf(950, {0, -20})); // seen again: newest
        store.remember(keyOf("/c.png"), viewOf(700, {5, 5}));   // b is forgotten
        QCOMPARE(store.size(), 2);
        QVERIFY(!store.find(keyOf("/b.png")));
        QCOMPARE(store.find(keyOf("/a.png")), viewOf(950, {0, -20}));
        // Another size or time is another file under the same name.
        QVERIFY(!store.find(keyOf("/a.png", 11)));
        QVERIFY(!store.find(keyOf("/a.png", 10, 1001)));
        PageKey secondPage = keyOf("/a.png");
        secondPage.page = 1;
        QVERIFY(!store.find(secondPage));
    }

    void storeRoundTrip() {
        PageViewStore store;
        PageView adjusted = viewOf(5000, {-3000, -7000}, 3);
        adjusted.adjustments = QJsonObject{{"invert", true}, {"contrast", 2}};
        PageKey secondPage =
            keyOf(QStringLiteral("/сканы/том 1.tif"), 123456789012LL, 1734000000123LL);
        secondPage.page = 2;
        store.remember(secondPage, adjusted);
        store.remember(keyOf("/b.png"), viewOf(1, {0, 0}));
        const QByteArray written = QJsonDocument(store.toJson().toArray()).toJson();
        const PageViewStore read =
            PageViewStore::fromJson(QJsonDocument::fromJson(written).array());
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.find(secondPage), adjusted);
        QCOMPARE(read.find(keyOf("/b.png")), viewOf(1, {0, 0}));
    }

    void damagedEntriesAreLeftOut_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("no path") << QByteArray(
            R"({"size":1,"modified":2,"zoom":9,"left":0,"top":0,"turn":0})");
        QTest::newRow("zoom 0") << QByteArray(
            R"({"path":"/x","size":1,"modified":2,"zoom":0,"left":0,"top":0,"turn":0})");
        QTest::newRow("zoom beyond the slider") << QByteArray(
            R"({"path":"/x","size":1,"modified":2,"zoom":5001,"left":0,"top":0,"turn":0})");
        QTest::newRow("turn 4") << QByteArray(
            R"({"path":"/x","size":1,"modified":2,"zoom":9,"left":0,"top":0,"turn":4})");
        QTest::newRow("fraction") << QByteArray(
            R"({"path":"/x","size":1,"modified":2,"zoom":9.5,"left":0,"top":0,"turn":0})");
        QTest::newRow("text for a number") << QByteArray(
            R"({"path":"/x","size":1,"modified":2,"zoom":9,"left":"0","top":0,"turn":0})");
        QTest::newRow("far away") << QByteArray(
            R"({"path":"/x","size":1,"modified":2,"zoom":9,"left":0,"top":1e12,"turn":0})");
        QTest::newRow("negative size") << QByteArray(
            R"({"path":"/x","size":-1,"modified":2,"zoom":9,"left":0,"top":0,"turn":0})");
        QTest::newRow("not an object") << QByteArray(R"("/x")");
    }

    void damagedEntriesAreLeftOut() {
        QFETCH(QByteArray, entry);
        const QByteArray good =
            R"({"path":"/y","size":1,"modified":2,"zoom":9,"left":-5,"top":7,"turn":1})";
        const QJsonArray pages = QJsonDocument::fromJson("[" + entry + "," + good + "]").array();
        QCOMPARE(pages.size(), 2);
        const PageViewStore store = PageViewStore::fromJson(pages);
        QCOMPARE(store.size(), 1);
        QCOMPARE(store.find(keyOf("/y", 1, 2)), viewOf(9, {-5, 7}, 1));
    }

    // The same file by another name is the same page; a rewritten file is a new one.
    void pageKeys() {
        const QString path = writePage(QStringLiteral("p.png"), 1);
        const QString link = m_folder->filePath(QStringLiteral("link.png"));
        QVERIFY(QFile::link(path, link));
        QCOMPARE(pageKeyOf(link), pageKeyOf(path));
        QVERIFY(pageKeyOf(path).isValid());
        QVERIFY(!pageKeyOf(m_folder->filePath(QStringLiteral("missing.png"))).isValid());
        QVERIFY(!pageKeyOf(m_docs).isValid()); // a folder is no page
        const PageKey before = pageKeyOf(path);
        writeFile(path, encoded(pagePicture(2).scaled(800, 1300), "PNG"));
        QVERIFY(pageKeyOf(path) != before);
    }

    // The room on its own: nothing is kept while no file's page is on screen; a view comes back
    // with its adjustments, and a view kept without any leaves the adjustments as they are.
    void viewsOfThePageOnScreen() {
        platform::PictureBox picture;
        QScrollBar zoom;
        zoom.setRange(10, 5000);
        SettingsStore settings{QString()};
        PageOnScreen onScreen;
        PictureAdjustments adjustments;
        int adjustmentsSet = 0;
        PageViews views(picture, zoom, settings, onScreen,
                        {[&] { return adjustments; },
                         [&](const PictureAdjustments &set) {
                             adjustments = set;
                             ++adjustmentsSet;
                         }});
        views.remember(); // the built-in picture
        QVERIFY(settings.section(QStringLiteral("pageViews")).isUndefined());

        const PageKey key = keyOf(QStringLiteral("/docs/p.png"));
        onScreen.replace({QStringLiteral("/docs/p.png"), 0}, 1, key);
        zoom.setValue(1700);
        picture.move(-40, -130);
        picture.setQuarterTurns(1);
        adjustments.invert = true;
        views.remember();
        const std::optional<PageView> kept = views.remembered(key);
        QVERIFY(kept);
        QCOMPARE(*kept, views.current());
        QCOMPARE(kept->zoom, 1700);
        QCOMPARE(PageViewStore::fromJson(settings.section(QStringLiteral("pageViews"))).find(key),
                 kept);

        adjustments = PictureAdjustments();
        zoom.setValue(950);
        picture.move(0, 0);
        picture.setQuarterTurns(0);
        views.show(*kept);
        QCOMPARE(views.current(), *kept);
        QCOMPARE(adjustmentsSet, 1);

        views.show(viewOf(800, {-5, -6}, 2)); // kept before adjustments were part of a view
        QCOMPARE(adjustmentsSet, 1);
        QVERIFY(adjustments.invert);
        QCOMPARE(zoom.value(), 800);
        QCOMPARE(picture.pos(), QPoint(-5, -6));
        QCOMPARE(picture.quarterTurns(), 2);
    }

    // Zoomed, dragged and turned, a page comes back exactly as it was left after the next page
    // and back; the next page, seen for the first time, keeps the zoom and the left edge.
    void pageComesBackAsLeft() {
        const QString first = writePage(QStringLiteral("page1.png"), 1);
        writePage(QStringLiteral("page2.png"), 2);
        auto form = showForm(m_folder->path());
        form->OpenPicture(first);
        QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
        form->ui.ScrollBar1->setValue(1700);
        QTest::mousePress(form->ui.Image1, Qt::LeftButton, {}, QPoint(300, 300));
        QTest::mouseMove(form->ui.Image1, QPoint(260, 170));
        QTest::mouseRelease(form->ui.Image1, Qt::LeftButton, {}, QPoint(260, 170));
        const QPoint left = form->ui.Image1->pos();
        QCOMPARE(left, QPoint(-40, -130));
        const QImage shown = form->grab().toImage();

        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QVERIFY(form->Workspace.ImageFileName.endsWith(QStringLiteral("page2.png")));
        QCOMPARE(form->ui.ScrollBar1->value(), 1700);
        QCOMPARE(form->ui.Image1->pos(), QPoint(-40, 0));
        QCOMPARE(form->ui.Image1->quarterTurns(), 1); // the turn stays for a new page
        QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        form->ui.ScrollBar1->setValue(800);

        QTest::keyClick(form->ui.Memo1, Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, first);
        QCOMPARE(form->ui.ScrollBar1->value(), 1700);
        QCOMPARE(form->ui.Image1->pos(), left);
        QCOMPARE(form->ui.Image1->quarterTurns(), 1);
        QCOMPARE(form->grab().toImage(), shown);

        // And the second page as it was left there.
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(form->ui.ScrollBar1->value(), 800);
        QCOMPARE(form->ui.Image1->pos(), QPoint(-40, 0));
        QCOMPARE(form->ui.Image1->quarterTurns(), 0);
    }

    // A fit by key is a zoom and a move like any other: the page keeps it.
    void fitKeptInThePageView() {
        const QString first = writePage(QStringLiteral("page1.png"), 1);
        writePage(QStringLiteral("page2.png"), 2);
        auto form = showForm(m_folder->path());
        form->OpenPicture(first);
        form->ui.Image1->move(-70, -200);
        QTest::keyClick(form->ui.Memo1, Qt::Key_H, Qt::ControlModifier | Qt::AltModifier);
        QTest::keyClick(form->ui.Memo1, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
        const int zoom = form->ui.ScrollBar1->value();
        const QPoint left = form->ui.Image1->pos();
        QCOMPARE(left, QPoint(0, 95));
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        form->ui.ScrollBar1->setValue(800);
        form->ui.Image1->move(-10, -10);
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageUp, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, first);
        QCOMPARE(form->ui.ScrollBar1->value(), zoom);
        QCOMPARE(form->ui.Image1->pos(), left);
    }

    // After a restart the page the resume file opens comes back at its view; the views are in
    // the settings file, never in the resume file.
    void viewKeptAcrossRestarts() {
        const QString page = writePage(QStringLiteral("page1.png"), 1);
        writeFile(m_folder->filePath(QStringLiteral("vellodex.ini")),
                  "\r\n" + page.toUtf8() + "\r\n");
        const QByteArray resume = readFile(m_folder->filePath(QStringLiteral("vellodex.ini")));
        QImage shown;
        {
            auto form = startForm();
            QCOMPARE(form->Workspace.ImageFileName, page);
            form->ui.ScrollBar1->setValue(2100);
            form->ui.Image1->move(-25, -480);
            shown = form->grab().toImage();
            // Noted a moment after the change, written a moment after that: a crash later
            // loses nothing.
            QTRY_VERIFY_WITH_TIMEOUT(
                readFile(m_settings + QStringLiteral("/settings.json")).contains("\"zoom\": 2100"),
                10000);
            form->close();
        }
        QCOMPARE(readFile(m_folder->filePath(QStringLiteral("vellodex.ini"))), resume);
        auto again = startForm();
        QCOMPARE(again->ui.ScrollBar1->value(), 2100);
        QCOMPARE(again->ui.Image1->pos(), QPoint(-25, -480));
        QCOMPARE(again->grab().toImage(), shown);
    }

    // Without a view remembered for that very file, the start is as ever: zoom 950, top-left.
    void startAsEverWithoutAView() {
        const QString page = writePage(QStringLiteral("page1.png"), 1);
        const QString other = writePage(QStringLiteral("page2.png"), 2);
        writeFile(m_folder->filePath(QStringLiteral("vellodex.ini")),
                  "\r\n" + page.toUtf8() + "\r\n");
        {
            auto form = startForm();
            form->OpenPicture(other); // another page has a view…
            form->ui.ScrollBar1->setValue(1800);
            form->ui.Image1->move(-10, -90);
            form->OpenPicture(page); // …and the resume file's page a view of its own
            form->ui.ScrollBar1->setValue(1500);
            form->close();
        }
        // The page was changed meanwhile: its view belongs to the old file.
        writeFile(page, encoded(pagePicture(3), "PNG"));
        auto again = startForm();
        QCOMPARE(again->ui.ScrollBar1->value(), 950);
        QCOMPARE(again->ui.Image1->pos(), QPoint(0, 0));
    }

private:
    QString writePage(const QString &name, int seed) {
        const QString path = QDir(m_docs).filePath(name);
        writeFile(path, encoded(pagePicture(seed), "PNG"));
        return QDir::toNativeSeparators(path);
    }

    std::unique_ptr<TForm1> startForm() {
        auto form = std::make_unique<TForm1>(
            m_folder->path(), m_folder->filePath(QStringLiteral("recovery")), m_settings);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("the main window was not exposed");
        form->ui.Memo1->setFocus();
        return form;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_docs;
    QString m_settings;
};

QUILLORA_TEST_MAIN(PageViewsTest)
#include "tst_pageviews.moc"
