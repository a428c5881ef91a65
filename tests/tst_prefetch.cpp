// The neighbouring pages decoded ahead: what is shown from them is what an open on demand shows,
// pages changed on disk meanwhile are read afresh, errors wait until the page is turned to, and
// the worker outlives its owner only to finish a decode that cannot be stopped, alone.
#include "app/pages/paging.h"
#include "app/pageviews/pageviews.h"
#include "app/prefetch/decodeahead.h"
#include "app/prefetch/pageprefetcher.h"
#include "app/prefetch/programend.h"
#include "platform/messagebox.h"
#include "platform/pdfdocument.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/modalanswerer.h"
#include "support/pictures.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// The threads this process runs now, but for Qt's pool: it grows and shrinks by itself, as
// picture conversions spread over it.
int threadCount() {
    int count = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + task + QStringLiteral("/comm"));
        count += !name.open(QIODevice::ReadOnly) || !name.readAll().startsWith("Thread (pooled)");
    }
    return count;
}

PrefetchItem firstFrameItem(const QString &path) {
    return {{path}, PageForm::FirstFrame};
}

QList<PrefetchItem> firstFrameItems(const QStringList &paths) {
    QList<PrefetchItem> items;
    for (const QString &path : paths)
        items << firstFrameItem(path);
    return items;
}

PreparedPage pictureOf(QColor colour, const ViewFrame &frame) {
    PreparedPage page;
    page.picture.whole = QImage(8, 8, QImage::Format_RGB32);
    page.picture.whole.fill(colour);
    page.picture.uprightSize = page.picture.whole.size();
    page.picture.geometry = boxGeometryOf(frame);
    return page;
}

// The quarter turn a picture marked top-left shows its marker at, turned clockwise.
QString cornerAfterTurns(int quarterTurns) {
    static const QStringList corners = {"top-left", "top-right", "bottom-right", "bottom-left"};
    return corners[quarterTurns % 4];
}

// What a box shows of its picture and keeps of it.
struct Shown {
    QRect rect;
    QImage drawn;
    QImage reduced;
    bool whole = false; // the whole picture decoded already
    QImage picture;     // the whole, turned as shown (decoded now if it was deferred)
};

QImage drawnIn(TForm1 &form) {
    return form.ui.Image1->grab(form.ui.Image1->displayRect()).toImage();
}

Shown shownIn(TForm1 &form) {
    platform::PictureBox *box = form.ui.Image1;
    Shown shown;
    shown.rect = box->displayRect();
    shown.drawn = box->grab(shown.rect).toImage();
    shown.reduced = box->reducedPicture();
    shown.whole = box->hasWholePicture();
    shown.picture = box->picture();
    return shown;
}

// The access and modification times of a file, to the nanosecond.
struct FileTimes {
    timespec times[2];
};
FileTimes timesOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return {{info.st_atim, info.st_mtim}};
}
void setTimes(const QString &path, const FileTimes &times) {
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.times, 0) != 0)
        qFatal("cannot set the times of %s", qPrintable(path));
}

// The file's content replaced, keeping its size and modification time: in place, or by a new
// file renamed over it.
void replaceUnnoticeably(const QString &path, const QByteArray &content, bool byRename) {
    const FileTimes times = timesOf(path);
    if (QFileInfo(path).size() != content.size())
        qFatal("the replacement differs in size");
    if (!byRename) {
        writeFile(path, content);
        setTimes(path, times);
        return;
    }
    const QString fresh = path + QStringLiteral(".tmp");
    writeFile(fresh, content);
    setTimes(fresh, times);
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) != 0)
        qFatal("cannot rename over %s", qPrintable(path));
}

// Opens the page, waits until its neighbours are decoded ahead and turns to the next one by its
// key, as a person pages on: the window then shows that page by its first frame.
void pageOnToNeighbourDecodedAhead(TForm1 &form, const QString &page) {
    form.OpenPicture(page);
    form.PagesAhead->prefetchNeighbours();
    form.PagesAhead->prefetcher()->waitUntilIdle();
    QTest::keyClick(form.ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
}

} // namespace

class PrefetchTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder.reset(new QTemporaryDir);
        QVERIFY(m_folder->isValid());
    }

    // --- The worker, with decodes made up by the test ---

    void newerRequestCancelsAndLetsGo() {
        const QStringList paths = touchFiles({"a", "b", "c", "d"});
        std::atomic<bool> aStarted = false, aCancelled = false;
        PagePrefetcher prefetcher([&](const PrefetchItem &item, const ViewFrame &frame,
                                      const platform::ReadProgress &progress) {
            if (item.page.path == paths[0]) {
                aStarted = true;
                // Halfway, for as long as it is let go on.
                while (progress(50, 100))
                    std::this_thread::sleep_for(1ms);
                aCancelled = true;
                throw std::runtime_error("stopped");
            }
            return pictureOf(Qt::green, frame);
        });
        const ViewFrame frame{{3072, 950}, {}, 0};
        prefetcher.request(firstFrameItems({paths[0], paths[1]}), frame);
        QTRY_VERIFY(aStarted);
        prefetcher.request(firstFrameItems({paths[2], paths[3]}), frame);
        prefetcher.waitUntilIdle();
        QVERIFY(aCancelled);
        QCOMPARE(sorted(prefetcher.heldItems()), (QStringList{paths[2], paths[3]}));
        // Taken once, and not decoded again; the rest goes with the next request.
        QVERIFY(prefetcher.take(firstFrameItem(paths[3]), frame));
        QVERIFY(!prefetcher.take(firstFrameItem(paths[3]), frame));
        QCOMPARE(sorted(prefetcher.heldItems()), QStringList{paths[2]});
        prefetcher.request({}, frame);
        QVERIFY(prefetcher.heldItems().isEmpty());
        QVERIFY(!prefetcher.take(firstFrameItem(paths[2]), frame));
    }

    void heldOnlyForItsFileAndGeometry_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("served");
        QTest::newRow("nothing changed") << "none" << true;
        QTest::newRow("written again, same size and time") << "rewritten" << false;
        QTest::newRow("replaced by a rename, same size and time") << "renamed over" << false;
        QTest::newRow("deleted") << "deleted" << false;
        QTest::newRow("turned since") << "turned" << false;
        QTest::newRow("box of another width") << "width" << false;
        QTest::newRow("zoomed since") << "zoom" << false;
        QTest::newRow("moved sideways since: drawn the same") << "panned" << true;
    }

    void heldOnlyForItsFileAndGeometry() {
        QFETCH(QString, change);
        QFETCH(bool, served);
        const QString path = touchFiles({"a"}).first();
        PagePrefetcher prefetcher(
            [](const PrefetchItem &, const ViewFrame &frame, const platform::ReadProgress &) {
                return pictureOf(Qt::green, frame);
            });
        ViewFrame frame{{3072, 950}, {}, 1};
        prefetcher.request(firstFrameItems({path}), frame);
        prefetcher.waitUntilIdle();
        QCOMPARE(prefetcher.heldItems().size(), 1);

        if (change == "rewritten" || change == "renamed over") {
            replaceUnnoticeably(path, "b", change == "renamed over");
        } else if (change == "deleted") {
            QVERIFY(QFile::remove(path));
        } else if (change == "turned") {
            frame.quarterTurns = 2;
        } else if (change == "width") {
            frame.area.setWidth(2000);
        } else if (change == "zoom") {
            frame.area.setHeight(1200);
        } else if (change == "panned") {
            frame.visible = QRect(600, 0, 1920, 950);
        }
        const std::optional<PreparedPage> taken = prefetcher.take(firstFrameItem(path), frame);
        QCOMPARE(taken.has_value(), served);
        QCOMPARE(prefetcher.pagesServed(), served ? 1 : 0);
    }

    void failedPageTriedAgainOnlyOnceItChanged() {
        const QString path = touchFiles({"a"}).first();
        std::atomic<int> decodes = 0;
        PagePrefetcher prefetcher(
            [&](const PrefetchItem &, const ViewFrame &frame, const platform::ReadProgress &) {
                ++decodes;
                if (QFileInfo(path).size() == 1)
                    throw std::runtime_error("broken");
                return pictureOf(Qt::green, frame);
            });
        const ViewFrame frame{{3072, 950}, {}, 0};
        for (int i = 0; i < 3; ++i) {
            prefetcher.request(firstFrameItems({path}), frame);
            prefetcher.waitUntilIdle();
        }
        QCOMPARE(decodes.load(), 1);
        QVERIFY(prefetcher.heldItems().isEmpty());
        writeFile(path, "mended"); // the scan saved again
        prefetcher.request(firstFrameItems({path}), frame);
        prefetcher.waitUntilIdle();
        QCOMPARE(decodes.load(), 2);
        QVERIFY(prefetcher.take(firstFrameItem(path), frame));
    }

    // Turning to a page that is still being decoded: its rest is waited for when that is
    // sooner than decoding it anew, else it is cancelled and left to the decode on demand.
    void pageInFlightTakenOverOnlyWhenSooner_data() {
        QTest::addColumn<bool>("fastOnDemand"); // decodes on demand went far faster lately
        QTest::addColumn<bool>("served");
        QTest::newRow("halfway, same pace: waited for") << false << true;
        QTest::newRow("barely begun, on demand faster: cancelled") << true << false;
    }

    void pageInFlightTakenOverOnlyWhenSooner() {
        QFETCH(bool, fastOnDemand);
        QFETCH(bool, served);
        const QString path = touchFiles({"a"}).first();
        std::atomic<bool> underway = false, cancelled = false;
        PagePrefetcher prefetcher([&](const PrefetchItem &, const ViewFrame &frame,
                                      const platform::ReadProgress &progress) {
            const qint64 size = 1000000;
            // Slow from the start, then (when halfway) done in a moment.
            std::this_thread::sleep_for(20ms);
            const qint64 read = fastOnDemand ? size / 100 : size / 2;
            progress(read, size);
            underway = true;
            for (int i = 0; i < (fastOnDemand ? 100000 : 20); ++i) {
                if (!progress(read, size)) {
                    cancelled = true;
                    throw std::runtime_error("stopped");
                }
                std::this_thread::sleep_for(1ms);
            }
            return pictureOf(Qt::green, frame);
        });
        if (fastOnDemand)
            prefetcher.noteDecodeOnDemand(1000000, 1ms);
        const ViewFrame frame{{3072, 950}, {}, 0};
        prefetcher.request(firstFrameItems({path}), frame);
        QTRY_VERIFY(underway);
        QCOMPARE(prefetcher.take(firstFrameItem(path), frame).has_value(), served);
        prefetcher.waitUntilIdle();
        QCOMPARE(cancelled.load(), !served);
        QVERIFY(prefetcher.heldItems().isEmpty()); // nothing more is decoded after a turn
    }

    // While the person types, a decode waits where it is; a turn to its page still gets it at
    // once, and once the person is still, decoding goes on.
    void standsAsideWhileThePersonWorks() {
        const QStringList paths = touchFiles({"a", "b"});
        std::atomic<int> steps = 0;
        std::atomic<bool> started = false;
        PagePrefetcher prefetcher([&](const PrefetchItem &, const ViewFrame &frame,
                                      const platform::ReadProgress &progress) {
            started = true;
            for (int read = 1; read <= 50; ++read) {
                if (!progress(read, 50))
                    throw std::runtime_error("stopped");
                ++steps;
                std::this_thread::sleep_for(1ms);
            }
            return pictureOf(Qt::green, frame);
        });
        std::atomic<bool> typing = true;
        prefetcher.noteInput();
        std::thread person([&] {
            while (typing) {
                prefetcher.noteInput();
                std::this_thread::sleep_for(20ms);
            }
        });
        const ViewFrame frame{{3072, 950}, {}, 0};
        prefetcher.request(firstFrameItems({paths[0]}), frame);
        QTRY_VERIFY(started);
        QTest::qWait(300);
        QCOMPARE(steps.load(), 0);
        QVERIFY(prefetcher.take(firstFrameItem(paths[0]), frame)); // with the keys still coming
        QCOMPARE(steps.load(), 50);

        steps = 0;
        prefetcher.request(firstFrameItems({paths[1]}), frame);
        QTest::qWait(300);
        QCOMPARE(steps.load(), 0);
        typing = false;
        person.join();
        prefetcher.waitUntilIdle();
        QCOMPARE(steps.load(), 50);
        QCOMPARE(sorted(prefetcher.heldItems()), QStringList{paths[1]});
    }

    void memoryRunningShortLetsGo() {
        const QStringList paths = touchFiles({"a", "b"});
        std::atomic<qint64> freeMemory = qint64(1) << 40;
        std::atomic<int> decodes = 0;
        PagePrefetcher prefetcher(
            [&](const PrefetchItem &, const ViewFrame &frame, const platform::ReadProgress &) {
                ++decodes;
                return pictureOf(Qt::green, frame);
            },
            [&] { return freeMemory.load(); });
        const ViewFrame frame{{3072, 950}, {}, 0};
        prefetcher.request(firstFrameItems({paths[0], paths[1]}), frame);
        prefetcher.waitUntilIdle();
        QCOMPARE(prefetcher.heldItems().size(), 2);
        // Less free than one more page (256 bytes) needs: what is held goes, by and by.
        freeMemory = 100;
        QTRY_VERIFY_WITH_TIMEOUT(prefetcher.heldItems().isEmpty(), 10000);
        // Asked again while short: the first page read shows it, and nothing more is tried.
        decodes = 0;
        prefetcher.request(firstFrameItems({paths[0], paths[1]}), frame);
        prefetcher.waitUntilIdle();
        QVERIFY(prefetcher.heldItems().isEmpty());
        QVERIFY(decodes <= 1);
    }

    void destructionStopsADecodeInFlight() {
        const QString path = touchFiles({"a"}).first();
        const int before = threadCount();
        std::atomic<bool> started = false, stopped = false;
        {
            PagePrefetcher prefetcher([&](const PrefetchItem &, const ViewFrame &,
                                          const platform::ReadProgress &progress) -> PreparedPage {
                started = true;
                while (progress(1, 100))
                    std::this_thread::sleep_for(1ms);
                stopped = true;
                throw std::runtime_error("stopped");
            });
            prefetcher.request(firstFrameItems({path}), {{3072, 950}, {}, 0});
            QTRY_VERIFY(started);
        }
        QVERIFY(stopped);
        QCOMPARE(threadCount(), before);
    }

    // A decode that heeds no progress (a library's parse) keeps the prefetcher's end waiting a
    // second at most; it then finishes on its own, with what it uses kept alive, and tells
    // nobody: the window that asked is gone.
    void closingLeavesAnUnstoppableDecodeBehind() {
        const QString path = touchFiles({"a"}).first();
        const int before = threadCount();
        struct Shared {
            std::atomic<bool> started = false, released = false, finished = false;
        };
        auto shared = std::make_shared<Shared>();
        std::atomic<int> readyCalls = 0;
        auto prefetcher = std::make_unique<PagePrefetcher>(
            [shared](const PrefetchItem &, const ViewFrame &frame, const platform::ReadProgress &) {
                shared->started = true;
                while (!shared->released)
                    std::this_thread::sleep_for(1ms);
                shared->finished = true;
                return pictureOf(Qt::red, frame);
            });
        prefetcher->setReadyCallback([&](const PrefetchItem &) { ++readyCalls; });
        prefetcher->request(firstFrameItems({path}), {{3072, 950}, {}, 0});
        QTRY_VERIFY(shared->started);
        QElapsedTimer closing;
        closing.start();
        prefetcher.reset();
        QVERIFY2(closing.elapsed() < PagePrefetcher::kCloseWait.count() + 500,
                 qPrintable(QString::number(closing.elapsed())));
        QCOMPARE(PagePrefetcher::workersLeftRunning(), 1);
        QVERIFY(!shared->finished);
        shared->released = true;
        QTRY_COMPARE(PagePrefetcher::workersLeftRunning(), 0);
        QVERIFY(shared->finished);
        QTRY_COMPARE(threadCount(), before);
        QCOMPARE(readyCalls, 0);
    }

    // The program ends at once, with its code, with such a decode still running: the child
    // closes its prefetcher and ends as the program does once its window is gone.
    void programEndsWithADecodeLeftRunning() {
        if (qEnvironmentVariableIsSet("QUILLORA_END_WITH_DECODE_LEFT")) {
            const QString path = touchFiles({"a"}).first();
            std::atomic<bool> started = false;
            auto prefetcher = std::make_unique<PagePrefetcher>(
                [&started](const PrefetchItem &, const ViewFrame &,
                           const platform::ReadProgress &) -> PreparedPage {
                    started = true;
                    for (;;)
                        std::this_thread::sleep_for(1s);
                });
            prefetcher->request(firstFrameItems({path}), {{3072, 950}, {}, 0});
            QTRY_VERIFY(started);
            prefetcher.reset();
            m_folder.reset(); // nothing of the test left behind by the end without tear-down
            endNowIfDecodesLeftRunning(7);
            qFatal("the program went on past its end");
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLORA_END_WITH_DECODE_LEFT"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("programEndsWithADecodeLeftRunning")});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 7);
    }

    // --- In the window, with the real decoders ---

    void prefetchedPageEqualsTheOneOpenedOnDemand_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");      // upright
        QTest::addColumn<int>("orientation"); // the JPEG's tag; 0 for none
        QTest::addColumn<int>("turns");       // Ctrl+R presses before
        QTest::newRow("large JPEG, reduced decode") << "jpg" << QSize(800, 12800) << 0 << 0;
        QTest::newRow("large JPEG lying on its side, turned back")
            << "jpg" << QSize(800, 12800) << 6 << 3;
        QTest::newRow("JPEG tagged upside down, turned once") << "jpg" << QSize(64, 48) << 3 << 1;
        QTest::newRow("large PNG, reduced copy, turned once")
            << "png" << QSize(800, 12800) << 0 << 1;
        QTest::newRow("small PNG, half turn") << "png" << QSize(64, 48) << 0 << 2;
    }

    void prefetchedPageEqualsTheOneOpenedOnDemand() {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(int, orientation);
        QFETCH(int, turns);
        const QString first = m_folder->filePath("page1.png");
        writeFile(first, encoded(markedPicture({64, 48}), "png"));
        const QString second = m_folder->filePath("page2." + format);
        writeFile(second, pageBytes(size, format, orientation));

        auto paged = showForm(m_folder->path());
        paged->OpenPicture(first);
        for (int i = 0; i < turns; ++i)
            paged->TurnPicture(1);
        paged->PagesAhead->prefetchNeighbours();
        paged->PagesAhead->prefetcher()->waitUntilIdle();
        QCOMPARE(paged->PagesAhead->prefetcher()->heldItems(),
                 QList<PrefetchItem>{firstFrameItem(second)});
        QTest::keyClick(paged->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(paged->Workspace.ImageFileName, second);
        QCOMPARE(paged->PagesAhead->prefetcher()->pagesServed(), 1);
        const QImage firstFrame = drawnIn(*paged);

        auto opened = showForm(m_folder->path());
        opened->PagesAhead->stop();
        for (int i = 0; i < turns; ++i)
            opened->TurnPicture(1);
        opened->OpenPicture(second);
        QCOMPARE(markerCorner(firstFrame), cornerAfterTurns(turns));
        QCOMPARE(firstFrame, drawnIn(*opened));

        // While the page is read, its picture follows from the worker: then all is the same,
        // down to the whole picture decoded later.
        paged->PagesAhead->prefetchNeighbours();
        QTRY_VERIFY(!paged->ui.Image1->showsFirstFrameOnly());
        const Shown fromMemory = shownIn(*paged);
        const Shown onDemand = shownIn(*opened);
        QCOMPARE(fromMemory.rect, onDemand.rect);
        QCOMPARE(fromMemory.drawn, onDemand.drawn);
        QCOMPARE(fromMemory.reduced, onDemand.reduced);
        QCOMPARE(fromMemory.whole, onDemand.whole);
        QCOMPARE(fromMemory.picture, onDemand.picture);
    }

    // Zoomed or turned before its picture came from the worker, a page shown by its first frame
    // gets it at once, and is drawn as a page opened on demand.
    void zoomOrTurnRightAfterAFirstFrame() {
        const QString first = m_folder->filePath("page1.png");
        writeFile(first, encoded(markedPicture({64, 48}), "png"));
        const QString second = m_folder->filePath("page2.jpg");
        writeFile(second, encoded(markedPicture({800, 12800}), "jpeg"));
        auto paged = showForm(m_folder->path());
        pageOnToNeighbourDecodedAhead(*paged, first);
        QVERIFY(paged->ui.Image1->showsFirstFrameOnly());
        auto opened = showForm(m_folder->path());
        opened->PagesAhead->stop();
        opened->OpenPicture(second);

        ModalAnswerer answer; // no box
        for (TForm1 *form : {paged.get(), opened.get()})
            form->ui.ScrollBar1->setValue(1200);
        QVERIFY(!paged->ui.Image1->showsFirstFrameOnly());
        QCOMPARE(drawnIn(*paged), drawnIn(*opened));
        QCOMPARE(markerCorner(drawnIn(*paged)), "top-left");

        // The same once more, turned instead, in new windows: a page seen before would come back
        // as it was left, zoomed (the windows' own steps: only one has the keys).
        auto pagedAgain = showForm(m_folder->path());
        pagedAgain->OpenPicture(first);
        pagedAgain->PagesAhead->prefetchNeighbours();
        pagedAgain->PagesAhead->prefetcher()->waitUntilIdle();
        pagedAgain->Pages->showNeighbourPage(1);
        QVERIFY(pagedAgain->ui.Image1->showsFirstFrameOnly());
        auto openedAgain = showForm(m_folder->path());
        openedAgain->PagesAhead->stop();
        openedAgain->OpenPicture(second);
        for (TForm1 *form : {pagedAgain.get(), openedAgain.get()})
            form->TurnPicture(1);
        QVERIFY(!pagedAgain->ui.Image1->showsFirstFrameOnly());
        QCOMPARE(drawnIn(*pagedAgain), drawnIn(*openedAgain));
        QCOMPARE(markerCorner(drawnIn(*pagedAgain)), "top-right");
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // A page shown by its first frame stays the page on screen when the next one chosen fails
    // or the open is cancelled: the zoom and the turn make it sharp without a box, its view is
    // kept under its own key, and the failed file, once it is whole, does not come into the box.
    void pageOnScreenOutlivesAFailedOrCancelledChoice_data() {
        QTest::addColumn<bool>("cancelled"); // else the next page fails
        QTest::addColumn<bool>("completed"); // the failed file is written whole afterwards
        QTest::newRow("a failed page, then zoom and turn") << false << false;
        QTest::newRow("a failed page written whole meanwhile") << false << true;
        QTest::newRow("the open cancelled, then zoom and turn") << true << false;
    }

    void pageOnScreenOutlivesAFailedOrCancelledChoice() {
        QFETCH(bool, cancelled);
        QFETCH(bool, completed);
        const QStringList pages = writePages({"p1.png", "p2.jpg", "p3.jpg"});
        writeFile(pages[1], encoded(markedPicture({800, 12800}), "jpeg"));
        const QByteArray third = readFile(pages[2]);
        writeFile(pages[2], third.left(20)); // a scan still being written
        auto form = showForm(m_folder->path());
        platform::PictureBox *box = form->ui.Image1;
        pageOnToNeighbourDecodedAhead(*form, pages[0]);
        QVERIFY(box->showsFirstFrameOnly());
        const QString banner = form->ui.Label1->caption();

        ModalAnswerer answer;
        if (cancelled) {
            answer.cancelFileDialog().messageBox();
            QTest::mouseClick(form->ui.Button1, Qt::LeftButton);
        } else {
            answer.errorBoxOk();
            QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        }
        QVERIFY(answer.waitDone());
        QCOMPARE(form->Workspace.ImageFileName, cancelled ? QString() : pages[2]);
        QCOMPARE(form->Pages->onScreen().page(), PageRef{pages[1]});
        QApplication::setActiveWindow(form.get());
        form->ui.Memo1->setFocus();

        ModalAnswerer none; // no box from here on
        if (completed) {
            writeFile(pages[2], third);
            form->PagesAhead->prefetchNeighbours();
            form->PagesAhead->prefetcher()->waitUntilIdle();
            QTest::qWait(50); // what the worker posts to the window
            QCOMPARE(box->pictureSize(), QSize(800, 12800));
            QCOMPARE(form->ui.Label1->caption(), banner);
        } else {
            QTest::keyClick(form->ui.Memo1, Qt::Key_Equal, Qt::ControlModifier);
            QVERIFY(!box->showsFirstFrameOnly());
            QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(box->picture().size(), QSize(12800, 800));
            QCOMPARE(markerCorner(drawnIn(*form)), "top-right");
            form->Views->remember();
            const std::optional<PageView> view = form->Views->remembered(pageKeyOf(pages[1]));
            QVERIFY(view);
            QCOMPARE(view->zoom, form->ui.ScrollBar1->value());
            QCOMPARE(view->quarterTurns, 1);
            QVERIFY(!form->Views->remembered(pageKeyOf(pages[2])));
        }
        QVERIFY2(none.problems().isEmpty(), qPrintable(none.problems()));
        QCOMPARE(none.texts, QStringList());
    }

    // A large page shown by its first frame, zoomed or turned at once: the handler decodes
    // nothing, the frame is drawn scaled, and the picture from the worker sharpens it.
    void largePageShownByItsFirstFrameSharpensLater_data() {
        QTest::addColumn<bool>("byTurn"); // else by the zoom
        QTest::newRow("zoom") << false;
        QTest::newRow("turn") << true;
    }

    void largePageShownByItsFirstFrameSharpensLater() {
        QFETCH(bool, byTurn);
        const QStringList pages = writePages({"p1.png", "p2.jpg"});
        writeFile(pages[1], encoded(markedPicture({1000, 14000}), "jpeg"));
        auto form = showForm(m_folder->path());
        platform::PictureBox *box = form->ui.Image1;
        pageOnToNeighbourDecodedAhead(*form, pages[0]);
        QVERIFY(box->showsFirstFrameOnly());
        ModalAnswerer none; // no box
        if (byTurn)
            QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
        else
            form->ui.ScrollBar1->setValue(5000);
        QVERIFY(box->showsFirstFrameOnly());
        QCOMPARE(markerCorner(drawnIn(*form)), byTurn ? "top-right" : "top-left");
        QTRY_VERIFY(!box->showsFirstFrameOnly());
        QTRY_VERIFY(!box->needsWholePicture());
        QCOMPARE(box->picture().size(), byTurn ? QSize(14000, 1000) : QSize(1000, 14000));
        QCOMPARE(markerCorner(drawnIn(*form)), byTurn ? "top-right" : "top-left");
        QVERIFY2(none.problems().isEmpty(), qPrintable(none.problems()));
        QCOMPARE(none.texts, QStringList());
    }

    void pageChangedOnDiskIsReadAfresh_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("written again, same size and time") << "rewritten";
        QTest::newRow("replaced by a rename, same size and time") << "renamed over";
        QTest::newRow("deleted: the key goes on to the next") << "deleted";
    }

    void pageChangedOnDiskIsReadAfresh() {
        QFETCH(QString, change);
        // Bitmaps: turned or not, a page has the same size in bytes.
        const QStringList pages = writePages({"page1.bmp", "page2.bmp", "page3.bmp"});
        auto form = showForm(m_folder->path());
        form->OpenPicture(pages[0]);
        form->PagesAhead->prefetchNeighbours();
        form->PagesAhead->prefetcher()->waitUntilIdle();
        QCOMPARE(form->PagesAhead->prefetcher()->heldItems(),
                 QList<PrefetchItem>{firstFrameItem(pages[1])});

        // Page 2 becomes the picture marked bottom-right (or is gone, and page 3 is next).
        QImage replacement = markedPicture({64, 48});
        replacement.mirror(true, true);
        QString expectedPage = pages[1];
        if (change == "deleted") {
            QVERIFY(QFile::remove(pages[1]));
            expectedPage = pages[2]; // marked bottom-right too
        } else {
            replaceUnnoticeably(pages[1], encoded(replacement, "bmp"), change == "renamed over");
        }

        ModalAnswerer answer; // no box
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(form->Workspace.ImageFileName, expectedPage);
        QCOMPARE(markerCorner(drawnIn(*form)), "bottom-right");
        QCOMPARE(form->PagesAhead->prefetcher()->pagesServed(), 0);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    void brokenNeighbourShowsItsErrorOnlyWhenTurnedTo() {
        const QStringList pages = writePages({"p1.png", "p2.jpg", "p3.png"});
        writeFile(pages[1], "not a picture");
        auto form = showForm(m_folder->path());
        ModalAnswerer answer; // nothing may show while it is decoded ahead
        form->OpenPicture(pages[0]);
        form->PagesAhead->prefetchNeighbours();
        form->PagesAhead->prefetcher()->waitUntilIdle();
        QTest::qWait(form->PagesAhead->settleMs() + 100); // the delay's own request too
        form->PagesAhead->prefetcher()->waitUntilIdle();
        QVERIFY(form->PagesAhead->prefetcher()->heldItems().isEmpty());
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
        QVERIFY(answer.texts.isEmpty());

        answer.errorBoxOk();
        QTest::keyClick(form->ui.Memo1, Qt::Key_PageDown, Qt::AltModifier);
        QCOMPARE(answer.texts, QStringList{platform::errorBoxText("JPEG error")});
        QCOMPARE(form->Workspace.ImageFileName, pages[1]);
        QVERIFY2(answer.problems().isEmpty(), qPrintable(answer.problems()));
    }

    // Closed while decoding ahead, at any moment: no thread is left, nothing is touched after.
    void noWorkerOutlivesTheWindow() {
        const QString first = m_folder->filePath("page1.png");
        writeFile(first, encoded(markedPicture({64, 48}), "png"));
        writeFile(m_folder->filePath("page2.jpg"), encoded(markedPicture({800, 12800}), "jpeg"));
        writeFile(m_folder->filePath("page0.jpg"), encoded(markedPicture({800, 12800}), "jpeg"));
        showForm(m_folder->path()).reset(); // Qt's own threads, started once, are not counted
        const int before = threadCount();
        for (const int lifeMs : {0, 1, 5, 20, 60}) {
            auto form = showForm(m_folder->path());
            form->OpenPicture(first);
            form->PagesAhead->prefetchNeighbours();
            QTest::qWait(lifeMs);
            form.reset();
            QCOMPARE(threadCount(), before);
        }
    }

    // The window closes promptly while the decode ahead is inside poppler's parse of the next
    // page's PDF, which nothing can stop: the parse ends later, alone.
    void windowClosesDuringAParseAhead() {
        const QString first = m_folder->filePath("page1.png");
        writeFile(first, encoded(markedPicture({64, 48}), "png"));
        writeFile(m_folder->filePath("page2.pdf"), pdfOfPictures({markedPicture({64, 48})}));
        std::atomic<bool> holding = false, released = false;
        const std::thread::id windowThread = std::this_thread::get_id();
        platform::PdfDocument::setReadWatcher([&] {
            if (std::this_thread::get_id() == windowThread)
                return;
            holding = true;
            // A close that waited for it would wait this long, and fail rather than hang.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!released && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(1ms);
        });
        const auto unwatch = qScopeGuard([&] {
            released = true;
            QTRY_COMPARE(PagePrefetcher::workersLeftRunning(), 0);
            platform::PdfDocument::setReadWatcher({});
        });
        auto form = showForm(m_folder->path());
        form->OpenPicture(first);
        form->PagesAhead->prefetchNeighbours();
        QTRY_VERIFY(holding);
        QElapsedTimer closing;
        closing.start();
        form.reset();
        QVERIFY2(closing.elapsed() < PagePrefetcher::kCloseWait.count() + 500,
                 qPrintable(QString::number(closing.elapsed())));
        QCOMPARE(PagePrefetcher::workersLeftRunning(), 1);
    }

private:
    // Empty files of these names (their stamps are what counts).
    QStringList touchFiles(const QStringList &names) {
        QStringList paths;
        for (const QString &name : names) {
            paths << m_folder->filePath(name);
            writeFile(paths.last(), "a");
        }
        return paths;
    }

    // A page picture of this upright size, its marker top-left when shown upright; a JPEG with
    // an orientation tag is stored as the tag says it must be turned.
    static QByteArray pageBytes(QSize upright, const QString &format, int orientation) {
        if (orientation == 0)
            return encoded(markedPicture(upright), format == "jpg" ? "jpeg" : "png");
        // The corner the upright top-left lies in as stored, by the tag's definition.
        const bool transposed = orientation >= 5;
        QImage stored = markedPicture(transposed ? upright.transposed() : upright);
        stored.mirror(QList{2, 3, 7, 8}.contains(orientation),
                      QList{3, 4, 6, 7}.contains(orientation));
        return withOrientationTag(encoded(stored, "jpeg"), orientation);
    }

    // A folder of pages marked in other corners: top-left, top-right, bottom-right…
    QStringList writePages(const QStringList &names) {
        QStringList paths;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QImage page = markedPicture({64, 48});
            page.mirror(i % 4 == 1 || i % 4 == 2, i % 4 >= 2);
            paths << m_folder->filePath(names[i]);
            const QByteArray format = QFileInfo(names[i]).suffix().toLatin1();
            writeFile(paths.last(), encoded(page, format == "jpg" ? "jpeg" : format.constData()));
        }
        return paths;
    }

    static QStringList sorted(const QList<PrefetchItem> &items) {
        QStringList paths;
        for (const PrefetchItem &item : items)
            paths << item.page.path;
        paths.sort();
        return paths;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
};

QUILLORA_TEST_MAIN(PrefetchTest)
#include "tst_prefetch.moc"
