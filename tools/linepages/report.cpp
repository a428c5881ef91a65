// Walks the line step down generated pages of every variation and prints, per variation, how
// the steps landed and what the profile and a step cost.
//   line_step_report [--pages N] [--variation NAME] [--size WxH] [--scan-mp MP] [--verbose]
// --scan-mp: one page of each chosen variation, scanned so large that it holds MP megapixels;
// --verbose: every step that missed, every line not found or found twice.
#include "app/linestep/inkprofile.h"
#include "linepages.h"
#include "linewalk.h"

#include <QGuiApplication>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Nearest-rank percentile: the result is one of the measured values, never a mean of two. values
// is taken as a copy, so the sort leaves the caller's list in its order; an empty list gives 0.
double percentile(std::vector<double> values, double part) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // part must lie within 0 to 1 or the index leaves the list. With four values, 0.5 gives
    // lround(1.5) = 2, the upper of the middle two; 1.0 gives the largest.
    return values[size_t(std::lround(part * double(values.size() - 1)))];
}

} // namespace

// Exits with 0 when every chosen variation held, 1 when one did not, and 2 on arguments it can't
// read, before a page is made.
int main(int argc, char *argv[]) {
    // It draws into pictures only: no display needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this is constructed, so the variable has to be set before
    // it.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int pages = 5;
    double megapixels = 0;
    std::vector<linepages::Variation> variations = linepages::allVariations();
    bool verbose = false;
    int width = linepages::PageSpec().width, height = linepages::PageSpec().height;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // Guards each args[++i] below: an option that lacks its value falls through to the usage
        // text.
        const bool last = i + 1 == args.size();
        linepages::Variation chosen;
        if (args[i] == QStringLiteral("--pages") && !last) {
            // toInt gives 0 for text that is no number, so that too becomes one page.
            pages = std::max(1, args[++i].toInt());
        } else if (args[i] == QStringLiteral("--scan-mp") && !last) {
            megapixels = args[++i].toDouble();
            // Options apply in the order given: a --pages after this one sets the count again.
            pages = 1;
        } else if (args[i] == QStringLiteral("--variation") && !last &&
                   linepages::variationFromName(args[i + 1], &chosen)) {
            variations = {chosen};
            ++i;
        } else if (args[i] == QStringLiteral("--size") && !last) {
            const QStringList sides = args[++i].split('x');
            width = sides.value(0).toInt();
            height = sides.size() == 2 ? sides[1].toInt() : 0;
        } else if (args[i] == QStringLiteral("--verbose")) {
            verbose = true;
        } else {
            QTextStream(stderr) << "usage: line_step_report [--pages N] [--variation NAME] "
                                   "[--size WxH] [--scan-mp MP] [--verbose]\n";
            return 2;
        }
    }

    QTextStream out(stdout);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg(QStringLiteral("variation"), -10)
               .arg(QStringLiteral("size"), 9)
               .arg(QStringLiteral("lines"), 6)
               .arg(QStringLiteral("pitch/median"), 13)
               .arg(QStringLiteral("within 4 px"), 17)
               .arg(QStringLiteral("skipped"), 8)
               .arg(QStringLiteral("split"), 6)
               .arg(QStringLiteral("missed"), 7)
               .arg(QStringLiteral("profile ms | step ms median, most"), 36);
    bool allHeld = true;
    for (linepages::Variation variation : variations) {
        linepages::WalkResult total;
        std::vector<double> profileMs;
        // Start values that the first ratio replaces on both sides.
        double lowest = 1e9, highest = 0;
        QSize size;
        for (int p = 0; p < pages; ++p) {
            linepages::PageSpec spec;
            spec.variation = variation;
            // Seeds run from 1 to the page count for every variation, so two runs with the same
            // options ask for the same pages.
            spec.seed = quint32(p + 1);
            spec.width = width;
            spec.height = height;
            // The scale works on both sides, hence the root: 12 megapixels from 680x1800 gives
            // sqrt(12 / 1.224), about 3.13. The walk below then gets 1 / 3.13 as drawn, which
            // widens its 4 pixels to about 12.5 on the page.
            if (megapixels > 0)
                spec.scale = std::sqrt(megapixels * 1e6 / (double(spec.width) * spec.height));
            const linepages::Page page = linepages::makePage(spec);
            size = page.image.size();
            for (size_t i = 1; i < page.lines.size(); ++i) {
                // Neighbours in the list from different columns have no pitch between them; their
                // difference would spoil the range.
                if (page.lines[i].column != page.lines[i - 1].column)
                    continue;
                const double ratio = (page.lines[i].y0 - page.lines[i - 1].y0) / page.medianPitch;
                lowest = std::min(lowest, ratio);
                highest = std::max(highest, ratio);
            }
            const std::atomic<bool> keepGoing{false};
            // Only the analysis is timed here, not the drawing of the page; the walk times its own
            // steps.
            const auto started = std::chrono::steady_clock::now();
            const InkProfile profile = analysePage(page.image, keepGoing);
            profileMs.push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - started)
                                    .count());
            // A large scan is judged as drawn the size of an ordinary page.
            linepages::WalkResult walked = linepages::walkPage(page, profile, 1 / spec.scale);
            // The profile measures in its own units; times unit, its pitch is in page pixels like
            // the written one.
            if (verbose)
                out << QStringLiteral("  page %1: median pitch %2 written, %3 measured\n")
                           .arg(p + 1)
                           .arg(page.medianPitch, 0, 'f', 1)
                           .arg(profile.medianPitch * profile.unit, 0, 'f', 1);
            // Done before add, which pools the failures of all pages and would lose where each
            // came from.
            for (QString &failure : walked.failures)
                failure = QStringLiteral("  page %1, %2").arg(p + 1).arg(failure);
            total.add(walked);
        }
        // Crossings of blank stretches are not in steps. Without a judged step the share is 0, and
        // the variation does not hold.
        const double share = 100.0 * total.good / std::max(total.steps, 1);
        // Tested on the unrounded share: 949 of 959 prints as 99.0 but fails. Split and missed
        // lines are reported without affecting the result.
        allHeld = allHeld && share >= 99 && total.skipped == 0;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                   .arg(linepages::variationName(variation), -10)
                   .arg(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), 11)
                   .arg(total.lines, 6)
                   .arg(QStringLiteral("%1-%2").arg(lowest, 0, 'f', 2).arg(highest, 0, 'f', 2), 11)
                   .arg(QStringLiteral("%1/%2 %3 %")
                            .arg(total.good)
                            .arg(total.steps)
                            .arg(share, 0, 'f', 1),
                        17)
                   .arg(total.skipped, 8)
                   .arg(total.split, 6)
                   .arg(total.missed, 7)
                   .arg(QStringLiteral("%1 | %2, %3")
                            .arg(percentile(profileMs, 0.5), 0, 'f', 0)
                            .arg(percentile(total.stepMs, 0.5), 0, 'f', 2)
                            .arg(percentile(total.stepMs, 1.0), 0, 'f', 2),
                        36);
        if (verbose) {
            for (const QString &failure : total.failures)
                out << failure << '\n';
        }
        // Shows each variation's row as soon as it is done, since a long run would otherwise sit
        // in the stream's buffer.
        out.flush();
    }
    return allHeld ? 0 : 1;
}
