// The line step: Alt+Enter brings the page's next text line to where the current one lay,
// Alt+Shift+Enter the previous one; typewriter mode; the lines found on generated pages.
#include "app/adjustments/picturetones.h"
#include "app/linestep/inkprofile.h"
#include "app/linestep/linefinder.h"
#include "app/ruler/readingruler.h"
#include "app/settings/settingsstore.h"
#include "linepages.h"
#include "linewalk.h"
#include "platform/memoedit.h"
#include "platform/picturebox.h"
#include "support/formfixture.h"
#include "support/linejudge.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTransform>

#include <cmath>

using namespace testsupport;
using linepages::Variation;

Q_DECLARE_METATYPE(Variation)

namespace {

const QRect kWindowArea(0, 0, 700, 556);

// A page of two columns is scanned so large that one column fills the window's width as drawn
// (a page is never drawn larger than its pixels).
constexpr double kColumnScale = 2.06;

// How a page is put in front of the step.
enum class Setup {
    AsIs,      // drawn at its natural size
    ZoomedOut, // drawn at 0.8 of it
    Turned,    // stored sideways, turned upright with Ctrl+R
    LargeScan, // scanned at 2.5 times the resolution, drawn at 1/2.5 from the reduced copy
};

double setupScale(Setup setup) {
    return setup == Setup::LargeScan ? 2.5 : 1.0;
}

std::vector<FoundLine> linesOf(const InkProfile &profile) {
    return findLines(rowInk(profile, 0, profile.width), profile.width, profile.medianPitch,
                     rowInk(profile, 0, profile.width, InkKind::Ruled));
}

InkProfile profileOf(const QImage &picture) {
    const std::atomic<bool> keepGoing{false};
    return analysePage(picture, keepGoing);
}

void pressStep(int direction) {
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, Qt::Key_Return,
                    direction > 0 ? Qt::AltModifier : Qt::AltModifier | Qt::ShiftModifier);
}

// Steps and waits until the picture moved, as the profile may be made after the key.
bool stepAndWait(TForm1 &form, int direction) {
    const QPoint before = form.ui.Image1->pos();
    pressStep(direction);
    return QTest::qWaitFor([&] { return form.ui.Image1->pos() != before; }, 20000);
}

} // namespace

class LineStepTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    void stepRules_data() {
        QTest::addColumn<QList<double>>("lines");
        QTest::addColumn<double>("paneTop");
        QTest::addColumn<double>("slot"); // negative: none remembered
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("distance");
        QTest::addColumn<bool>("onLine");
        const QList<double> page{57, 100, 143, 186};
        // The pitch is 43 in every row; a line is whole above the pane when the middle of its
        // core lies at least 0.15 of a pitch (6.45) above the pane's top edge.
        QTest::newRow("next line") << page << 130.0 << -1.0 << 1 << 43.0 << true;
        QTest::newRow("previous line") << page << 130.0 << -1.0 << -1 << -43.0 << true;
        QTest::newRow("lowest whole line") << page << 150.0 << -1.0 << 1 << 43.0 << true;
        QTest::newRow("line under the edge is not whole")
            << page << 146.0 << -1.0 << 1 << 43.0 << true;
        QTest::newRow("irregular pitch")
            << QList<double>{100, 152, 186} << 130.0 << -1.0 << 1 << 52.0 << true;
        QTest::newRow("two pitches apart")
            << QList<double>{100, 186} << 130.0 << -1.0 << 1 << 86.0 << true;
        QTest::newRow("blank stretch: one pitch")
            << QList<double>{100, 300} << 130.0 << -1.0 << 1 << 43.0 << false;
        QTest::newRow("blank stretch back")
            << QList<double>{-200, 100} << 130.0 << -1.0 << -1 << -43.0 << false;
        QTest::newRow("no line above the pane")
            << QList<double>{300, 343} << 130.0 << -1.0 << 1 << 43.0 << false;
        QTest::newRow("no lines at all") << QList<double>{} << 130.0 << -1.0 << 1 << 43.0 << false;
        QTest::newRow("last line") << page << 250.0 << -1.0 << 1 << 43.0 << false;
        // Remembered from the last step: lines come to that height, whatever lies above.
        QTest::newRow("slot") << QList<double>{60, 102, 150} << 130.0 << 104.0 << 1 << 46.0 << true;
        QTest::newRow("slot, back")
            << QList<double>{60, 102, 150} << 130.0 << 104.0 << -1 << -44.0 << true;
        QTest::newRow("slot after a blank stretch")
            << QList<double>{10, 170} << 130.0 << 104.0 << 1 << 66.0 << true;
    }

    void stepRules() {
        QFETCH(QList<double>, lines);
        QFETCH(double, paneTop);
        QFETCH(double, slot);
        QFETCH(int, direction);
        QFETCH(double, distance);
        QFETCH(bool, onLine);
        std::vector<FoundLine> found;
        for (double center : lines)
            found.push_back({center, 100});
        StepRequest request;
        request.direction = direction;
        request.paneTop = paneTop;
        request.pitch = 43;
        if (slot >= 0)
            request.slot = slot;
        const StepPlan plan = planLineStep(found, request);
        QCOMPARE(plan.distance, distance);
        QCOMPARE(plan.onLine, onLine);
        QVERIFY(std::abs(plan.distance) <= 2.05 * request.pitch);
    }

    void otsuThreshold_data() {
        QTest::addColumn<int>("ink");
        QTest::addColumn<int>("paper");
        QTest::newRow("black on white") << 20 << 240;
        QTest::newRow("faded: 170 on 200") << 170 << 200;
    }

    void otsuThreshold() {
        QFETCH(int, ink);
        QFETCH(int, paper);
        // Little ink on much paper, each spread by grain.
        std::vector<quint64> histogram(256, 0);
        for (int d = -3; d <= 3; ++d) {
            histogram[size_t(ink + d)] += 50;
            histogram[size_t(paper + d)] += 1000;
        }
        const int threshold = inkThreshold(histogram);
        QVERIFY2(threshold >= ink + 3 && threshold < paper - 3,
                 qPrintable(QString::number(threshold)));
    }

    // A printed grid alone holds no text lines: its rules are taken out before lines are sought.
    void tableRulesAreNoLines() {
        QImage grid(600, 800, QImage::Format_RGB32);
        grid.fill(Qt::white);
        QPainter painter(&grid);
        painter.setPen(QPen(QColor(60, 60, 60), 1.4));
        painter.setRenderHint(QPainter::Antialiasing);
        for (double y = 40.3; y < 780; y += 44)
            painter.drawLine(QPointF(10, y), QPointF(590, y));
        for (double x = 10; x <= 590; x += 145)
            painter.drawLine(QPointF(x, 40), QPointF(x, 744));
        painter.end();
        const InkProfile profile = profileOf(grid);
        QCOMPARE(linesOf(profile).size(), size_t(0));
    }

    void pageMeasures_data() {
        QTest::addColumn<Variation>("variation");
        // Two columns at two pitches have no one pitch across the page.
        for (Variation v : linepages::allVariations()) {
            if (v != Variation::Columns)
                QTest::newRow(qPrintable(linepages::variationName(v))) << v;
        }
    }

    // Every variation: the median pitch as written, and one line found for each line written.
    void pageMeasures() {
        QFETCH(Variation, variation);
        linepages::PageSpec spec;
        spec.variation = variation;
        spec.seed = 11;
        const linepages::Page page = linepages::makePage(spec);
        const InkProfile profile = profileOf(page.image);
        QVERIFY2(
            std::abs(profile.medianPitch - page.medianPitch) < 1.5,
            qPrintable(
                QStringLiteral("%1 against %2").arg(profile.medianPitch).arg(page.medianPitch)));
        QCOMPARE(linesOf(profile).size(), page.lines.size());
    }

    void everyLineFound_data() {
        QTest::addColumn<Variation>("variation");
        QTest::addColumn<double>("scale");
        for (Variation v : linepages::allVariations())
            QTest::newRow(qPrintable(linepages::variationName(v))) << v << 1.0;
        QTest::newRow("register, large scan") << Variation::Register << 2.5;
    }

    // Every variation, each column over the rows it holds, stepped by the finder alone: every
    // written line found once, no step past a line, at least 99 % of the steps within 4 px.
    void everyLineFound() {
        QFETCH(Variation, variation);
        QFETCH(double, scale);
        linepages::WalkResult total;
        for (quint32 seed = 1; seed <= 3; ++seed) {
            linepages::PageSpec spec;
            spec.variation = variation;
            spec.seed = seed;
            spec.scale = scale;
            const linepages::Page page = linepages::makePage(spec);
            linepages::WalkResult walked = linepages::walkPage(page, profileOf(page.image));
            for (QString &failure : walked.failures)
                failure = QStringLiteral("page %1, %2").arg(seed).arg(failure);
            total.add(walked);
        }
        const QString failures = total.failures.join('\n');
        QVERIFY(total.steps > 0);
        QVERIFY2(total.missed == 0 && total.split == 0 && total.skipped == 0, qPrintable(failures));
        QVERIFY2(total.good >= 0.99 * total.steps, qPrintable(failures));
    }

    void skewIsMeasured_data() {
        QTest::addColumn<double>("degrees");
        QTest::newRow("level") << 0.0;
        QTest::newRow("down 1.5°") << 1.5;
        QTest::newRow("up 2.5°") << -2.5;
    }

    void skewIsMeasured() {
        QFETCH(double, degrees);
        linepages::PageSpec spec;
        spec.seed = 5;
        spec.width = 900;
        const QImage page = linepages::makePage(spec).image;
        QImage turned(page.size(), QImage::Format_RGB32);
        turned.fill(page.pixel(0, 0));
        QPainter painter(&turned);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(page.width() / 2.0, page.height() / 2.0);
        painter.rotate(degrees);
        painter.translate(-page.width() / 2.0, -page.height() / 2.0);
        painter.drawImage(0, 0, page);
        painter.end();
        const double measured = std::atan(profileOf(turned).slope) * 180 / M_PI;
        QVERIFY2(std::abs(measured - degrees) < 0.2, qPrintable(QString::number(measured)));
    }

    // The accuracy on every variation of page, with the real keys: at least 98 % of the steps
    // bring the next line within 4 pixels of where the current one lay. Each variation is met
    // as drawn, zoomed out, turned and as a large scan (drawn from the reduced copy).
    void stepsLandOnTheNextLine_data() {
        QTest::addColumn<Variation>("variation");
        for (Variation v : linepages::allVariations())
            QTest::newRow(qPrintable(linepages::variationName(v))) << v;
    }

    void stepsLandOnTheNextLine() {
        QFETCH(Variation, variation);
        const std::vector<std::pair<Setup, const char *>> setups{
            {Setup::AsIs, "as drawn"}, {Setup::AsIs, "as drawn"},
            {Setup::AsIs, "as drawn"}, {Setup::ZoomedOut, "zoomed out"},
            {Setup::Turned, "turned"}, {Setup::LargeScan, "large scan"}};
        int steps = 0, good = 0, crossing = 0;
        QStringList failures, figures;
        for (size_t i = 0; i < setups.size(); ++i) {
            const auto [setup, name] = setups[i];
            linepages::PageSpec spec;
            spec.variation = variation;
            spec.seed = quint32(i + 1);
            spec.scale = setupScale(setup);
            if (variation == Variation::Columns)
                spec.scale *= kColumnScale / (setup == Setup::ZoomedOut ? 0.8 : 1);
            const linepages::Page page = linepages::makePage(spec);
            for (size_t column = 0; column < page.columns.size(); ++column) {
                const LineStepJudge judge = stepThrough(page, setup, column);
                steps += judge.steps();
                good += judge.good();
                crossing += judge.crossingSteps();
                figures
                    << QStringLiteral("%1 %2/%3").arg(name).arg(judge.good()).arg(judge.steps());
                for (const QString &failure : judge.failures())
                    failures << QStringLiteral("page %1 (%2), column %3, %4")
                                    .arg(i + 1)
                                    .arg(name)
                                    .arg(column + 1)
                                    .arg(failure);
            }
        }
        const double share = 100.0 * good / std::max(steps, 1);
        qInfo("%s: %d of %d steps within 4 px (%.1f %%); %d steps across blank stretches; %s",
              QTest::currentDataTag(), good, steps, share, crossing,
              qPrintable(figures.join(QStringLiteral(", "))));
        QVERIFY(steps >= 100);
        QVERIFY2(share >= 98.0, qPrintable(failures.join('\n')));
    }

    // Whatever has the focus, the keys step the picture, type nothing and keep the caret.
    void keysWorkAnywhere_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("pane") << "Memo1";
        QTest::newRow("separator field") << "Edit1";
        QTest::newRow("button") << "Button3";
        QTest::newRow("zoom slider") << "ScrollBar1";
    }

    void keysWorkAnywhere() {
        QFETCH(QString, focus);
        linepages::PageSpec spec;
        spec.seed = 3;
        const linepages::Page page = linepages::makePage(spec);
        auto form = openPage(page, Setup::AsIs);
        placeLine(*form, page, 2);
        QWidget *target = form->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        QTextCursor caret = form->ui.Memo1->textCursor();
        caret.setPosition(7);
        form->ui.Memo1->setTextCursor(caret);
        const QString text = form->ui.Memo1->toPlainText();
        const QString separator = form->ui.Edit1->text();
        const int zoom = form->ui.ScrollBar1->value();
        const QPoint start = form->ui.Image1->pos();

        QVERIFY(stepAndWait(*form, 1));
        const QPoint down = form->ui.Image1->pos();
        const double pitch = page.lines[3].y0 - page.lines[2].y0;
        QVERIFY2(
            std::abs((start.y() - down.y()) - pitch) <= 4,
            qPrintable(
                QStringLiteral("moved %1 for a pitch of %2").arg(start.y() - down.y()).arg(pitch)));
        QCOMPARE(down.x(), start.x());
        // Back: exactly where it came from.
        QVERIFY(stepAndWait(*form, -1));
        QCOMPARE(form->ui.Image1->pos(), start);
        QCOMPARE(QApplication::focusWidget(), target);
        QCOMPARE(form->ui.Memo1->toPlainText(), text);
        QCOMPARE(form->ui.Memo1->textCursor().position(), 7);
        QCOMPARE(form->ui.Edit1->text(), separator);
        QCOMPARE(form->ui.ScrollBar1->value(), zoom);
    }

    // Where there are no lines, the step is a twentieth of the window (no pitch is known).
    void blankPageStepsByTheWindow() {
        QImage blank(680, 1800, QImage::Format_RGB32);
        blank.fill(QColor(240, 240, 235));
        const QString path = m_folder->filePath(QStringLiteral("blank.png"));
        QVERIFY(blank.save(path));
        auto form = showForm(m_folder->path());
        form->OpenPicture(path);
        form->ui.Memo1->setFocus();
        const QPoint start = form->ui.Image1->pos();
        QVERIFY(stepAndWait(*form, 1));
        QCOMPARE(form->ui.Image1->pos(), start - QPoint(0, qRound(556 / 20.0)));
        QVERIFY(stepAndWait(*form, -1));
        QCOMPARE(form->ui.Image1->pos(), start);
    }

    void typewriterMode() {
        linepages::PageSpec spec;
        spec.seed = 4;
        const linepages::Page page = linepages::makePage(spec);
        const QString settings = m_folder->filePath(QStringLiteral("settings"));
        {
            auto form = openPage(page, Setup::AsIs, settings);
            placeLine(*form, page, 1);
            platform::MemoEdit *pane = form->ui.Memo1;
            pane->setFocus();
            pane->setPlainText(QStringLiteral("строка"));
            pane->moveCursor(QTextCursor::End);
            QPoint at = form->ui.Image1->pos();
            // Off: Enter only types.
            QTest::keyClick(pane, Qt::Key_Return);
            QCOMPARE(form->ui.Image1->pos(), at);
            QCOMPARE(pane->toPlainText(), QStringLiteral("строка\n"));
            // Ctrl+Alt+Enter switches it on and types nothing.
            QTest::keyClick(pane, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
            QCOMPARE(pane->toPlainText(), QStringLiteral("строка\n"));
            pane->insertPlainText(QStringLiteral("вторая"));
            QTest::keyClick(pane, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(form->ui.Image1->pos() != at, 20000);
            QCOMPARE(pane->toPlainText(), QStringLiteral("строка\nвторая\n"));
            // Enter elsewhere than at the end, or Shift+Enter, only types.
            at = form->ui.Image1->pos();
            pane->moveCursor(QTextCursor::Start);
            QTest::keyClick(pane, Qt::Key_Return);
            pane->moveCursor(QTextCursor::End);
            QTest::keyClick(pane, Qt::Key_Return, Qt::ShiftModifier);
            QTest::qWait(100);
            QCOMPARE(form->ui.Image1->pos(), at);
            QCOMPARE(pane->wholeText(), QStringLiteral("\nстрока\nвторая\n\n"));
            form->close();
        }
        // Remembered: still on at the next start.
        auto again = openPage(page, Setup::AsIs, settings);
        placeLine(*again, page, 1);
        again->ui.Memo1->setFocus();
        again->ui.Memo1->moveCursor(QTextCursor::End);
        const QPoint at = again->ui.Image1->pos();
        QTest::keyClick(again->ui.Memo1, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY_WITH_TIMEOUT(again->ui.Image1->pos() != at, 20000);
        // And off again.
        QTest::keyClick(again->ui.Memo1, Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(
            again->Settings->section(QStringLiteral("lineStep")).toObject().value("typewriter"),
            QJsonValue(false));
    }

    // Ctrl+Alt+R: a band across the picture over the line the step brought to its slot, moving
    // with the picture; without such a line just above the pane; remembered at the next start.
    void readingRuler() {
        linepages::PageSpec spec;
        spec.seed = 4;
        const linepages::Page page = linepages::makePage(spec);
        const QString settings = m_folder->filePath(QStringLiteral("rulersettings"));
        const auto nearestLine = [&](const TForm1 &form, double y) {
            double nearest = 1e9;
            for (const double line : onScreen(form, page))
                if (std::abs(line - y) < std::abs(nearest - y))
                    nearest = line;
            return nearest;
        };
        {
            auto form = openPage(page, Setup::AsIs, settings);
            placeLine(*form, page, 1);
            platform::MemoEdit *pane = form->ui.Memo1;
            pane->setFocus();
            QVERIFY(form->Ruler->band().isEmpty());
            // In the pane too, where it types nothing.
            const QString text = pane->toPlainText();
            QTest::keyClick(pane, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
            QVERIFY(form->Ruler->isOn());
            QCOMPARE(pane->toPlainText(), text);
            QRect band = form->Ruler->band();
            QCOMPARE(band.bottom() + 1, pane->y());
            QCOMPARE(band.width(), form->width());
            // Seen on the page's margin: yellow on paper, its inverse on a negative.
            const auto shown = [&] {
                return form->grab().toImage().pixelColor(2, band.center().y());
            };
            const QColor paper = shown();
            QVERIFY2(paper.blue() + 30 < std::min(paper.red(), paper.green()),
                     qPrintable(paper.name()));
            form->Tones->set(PictureAdjustments{.invert = true});
            const QColor negative = shown();
            QVERIFY2(std::max(negative.red(), negative.green()) + 30 < negative.blue(),
                     qPrintable(negative.name()));
            form->Tones->set({});

            QVERIFY(stepAndWait(*form, 1));
            band = form->Ruler->band();
            // One line tall: the page's median pitch, as drawn.
            std::vector<double> gaps;
            for (size_t i = 1; i < page.lines.size(); ++i)
                gaps.push_back(page.lines[i].y0 - page.lines[i - 1].y0);
            std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
            const double pitch = gaps[gaps.size() / 2] * drawnScale(*form, page);
            QVERIFY2(std::abs(band.height() - pitch) < 0.1 * pitch,
                     qPrintable(QStringLiteral("%1 for %2").arg(band.height()).arg(pitch)));
            QVERIFY(band.center().y() < pane->y());
            const double middle = band.center().y();
            QVERIFY2(std::abs(nearestLine(*form, middle) - middle) < band.height() / 4.0,
                     qPrintable(QStringLiteral("band at %1").arg(middle)));

            // A drag carries the line, and the band with it.
            form->ui.Image1->move(form->ui.Image1->pos() + QPoint(-20, 37));
            QCOMPARE(form->Ruler->band(), band.translated(0, 37));
            QVERIFY(stepAndWait(*form, 1));
            const double after = form->Ruler->band().center().y();
            QVERIFY(std::abs(nearestLine(*form, after) - after) < band.height() / 4.0);

            // A zoom loses the line until the next step: the band goes above the pane.
            form->ui.ScrollBar1->setValue(form->ui.ScrollBar1->value() - 50);
            QCOMPARE(form->Ruler->band().bottom() + 1, pane->y());

            QTest::keyClick(pane, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
            QVERIFY(form->Ruler->band().isEmpty());
            QTest::keyClick(pane, Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
            form->close();
        }
        auto again = openPage(page, Setup::AsIs, settings);
        QVERIFY(again->Ruler->isOn());
        QCOMPARE(again->Ruler->band().bottom() + 1, again->ui.Memo1->y());
    }

    // Steps asked for before the page's profile is made are made once it is; closing the
    // window meanwhile stops the work (the sanitizer build checks that nothing is left behind).
    void stepsWaitForTheProfile() {
        linepages::PageSpec spec;
        spec.seed = 8;
        spec.scale = 2.5;
        const linepages::Page page = linepages::makePage(spec);
        auto settled = openPage(page, Setup::LargeScan);
        placeLine(*settled, page, 1);
        const QPoint start = settled->ui.Image1->pos();
        for (int i = 0; i < 3; ++i)
            QVERIFY(stepAndWait(*settled, 1));
        const QPoint afterThree = settled->ui.Image1->pos();

        auto quick = openPage(page, Setup::LargeScan);
        placeLine(*quick, page, 1);
        QCOMPARE(quick->ui.Image1->pos(), start);
        for (int i = 0; i < 3; ++i)
            pressStep(1);
        QTRY_COMPARE_WITH_TIMEOUT(quick->ui.Image1->pos(), afterThree, 20000);

        auto closed = openPage(page, Setup::LargeScan);
        pressStep(1);
        closed.reset();
    }

private:
    // The page in its own folder, opened and shown as the setup says.
    std::unique_ptr<TForm1> openPage(const linepages::Page &page, Setup setup,
                                     const QString &settingsFolder = QString()) {
        // Uncompressed: quick to write and read, the large scans too.
        const QString path = m_folder->filePath(QStringLiteral("page%1.bmp").arg(++m_pages));
        const QImage stored =
            setup == Setup::Turned ? page.image.transformed(QTransform().rotate(-90)) : page.image;
        if (!stored.save(path))
            qFatal("cannot write %s", qPrintable(path));
        auto form = std::make_unique<TForm1>(
            m_folder->path(), m_folder->filePath(QStringLiteral("recovery%1").arg(m_pages)),
            settingsFolder);
        form->show();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window is not active");
        form->OpenPicture(path);
        form->ui.Memo1->setFocus();
        if (setup == Setup::Turned) {
            QTest::keyClick(form->ui.Memo1, Qt::Key_R, Qt::ControlModifier);
            if (form->ui.Image1->quarterTurns() != 1)
                qWarning("Ctrl+R did not turn the page");
        }
        const double height = page.image.height() / setupScale(setup);
        form->ui.ScrollBar1->setValue(
            int(std::lround(setup == Setup::ZoomedOut ? 0.8 * height : height)));
        return form;
    }

    // How large the page is drawn, against its own pixels.
    static double drawnScale(const TForm1 &form, const linepages::Page &page) {
        return double(form.ui.Image1->displayRect().height()) / page.image.height();
    }

    static std::vector<double> onScreen(const TForm1 &form, const linepages::Page &page,
                                        size_t column = 0) {
        const double scale = drawnScale(form, page);
        const QPoint at = form.ui.Image1->pos();
        const double right = std::min(form.ui.Image1->displayRect().width(), form.width() - at.x());
        return linesOnScreen(page, at.y(), scale, std::max(0, -at.x()) / scale, right / scale,
                             column);
    }

    // Brings the line's lowest baseline point 6 pixels above the pane's top edge.
    static void placeLine(TForm1 &form, const linepages::Page &page, size_t line) {
        placeLine(form, page, page.lines[line]);
    }

    static void placeLine(TForm1 &form, const linepages::Page &page, const linepages::TextLine &l) {
        const double scale = drawnScale(form, page);
        const double lowest = std::max(l.baselineAt(l.x0), l.baselineAt(l.x1)) * scale;
        form.ui.Image1->move(form.ui.Image1->x(),
                             int(std::lround(form.ui.Memo1->y() - 6 - lowest)));
    }

    // One column of the page stepped through from its first line: of two, the column alone
    // fills the window.
    LineStepJudge stepThrough(const linepages::Page &page, Setup setup, size_t column) {
        auto form = openPage(page, setup);
        std::vector<const linepages::TextLine *> lines;
        std::vector<double> pitches;
        for (const linepages::TextLine &line : page.lines) {
            if (line.column != column)
                continue;
            if (!lines.empty())
                pitches.push_back(line.y0 - lines.back()->y0);
            lines.push_back(&line);
        }
        std::sort(pitches.begin(), pitches.end());
        const double scale = drawnScale(*form, page);
        form->ui.Image1->move(-int(std::lround(page.columns[column].left * scale)),
                              form->ui.Image1->y());
        placeLine(*form, page, *lines.front());
        // Of two columns, by the pitch of this one alone.
        const double pitch =
            page.columns.size() > 1 ? pitches[pitches.size() / 2] : page.medianPitch;
        LineStepJudge judge(0, pitch * scale);
        // Whatever has the focus: the pane, as while typing.
        form->ui.Memo1->setFocus();
        const size_t most = lines.size() * 4;
        for (size_t i = 0; i < most && !judge.finished(lines.size()); ++i) {
            const std::vector<double> before = onScreen(*form, page, column);
            if (!stepAndWait(*form, 1)) {
                qWarning("line %zu: the picture did not move", i);
                break;
            }
            judge.judge(before, onScreen(*form, page, column));
        }
        return judge;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    int m_pages = 0;
};

QUILLORA_TEST_MAIN(LineStepTest)
#include "tst_linestep.moc"
