#include "linewalk.h"

#include "app/linestep/linefinder.h"
#include "app/linestep/median.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace linepages {

namespace {

// A step is good when the next line lies this close to where the current one lay, on screen.
constexpr double kTolerance = 4.0;
// A written line's own rows reach this part of a pitch from it: two lines found there split it.
constexpr double kOwnRows = 0.4;
// A gap this many pitches wide may hold no line within a step's reach: crossed in steps.
constexpr double kGapInPitches = 1.9;
constexpr double kLongestStepInPitches = 2.1;
// The first line is placed as a transcriber would: its lowest point this far above the pane, on
// screen.
constexpr double kPaneBelowFirstLine = 6;
// The window's height, for the step where the page shows no lines (a twentieth of it).
constexpr double kWindowHeight = 556;
constexpr int kWindowFallbackParts = 20;

// Where a written line lies in the columns on screen: the middle of its core, at the middle of
// its part within them; on a tilted page, carried along the tilt to the columns' middle, where
// every line is measured alike.
double positionIn(const TextLine &line, const Column &view, double skew) {
    const double from = std::max(line.x0, view.left), to = std::min(line.x1, view.right);
    const double x = from < to ? (from + to) / 2 : (line.x0 + line.x1) / 2;
    return line.coreMiddleAt(x) + skew * ((view.left + view.right) / 2 - x);
}

// Found lines against written ones: each written line owns the rows nearer to it than to its
// neighbours, at most this part of a pitch away (what lies in a picture, a blank stretch or a
// table's rule is no line's).
void countFound(const std::vector<double> &written, const std::vector<double> &found, double pitch,
                WalkResult &result) {
    for (size_t i = 0; i < written.size(); ++i) {
        double top = written[i] - kOwnRows * pitch, bottom = written[i] + kOwnRows * pitch;
        if (i > 0)
            top = std::max(top, (written[i - 1] + written[i]) / 2);
        if (i + 1 < written.size())
            bottom = std::min(bottom, (written[i] + written[i + 1]) / 2);
        const auto owned = std::count_if(found.begin(), found.end(),
                                         [&](double y) { return y >= top && y < bottom; });
        if (owned == 0) {
            ++result.missed;
            result.failures
                << QStringLiteral("line %1 at %2: not found").arg(i).arg(written[i], 0, 'f', 1);
        } else if (owned > 1) {
            result.split += int(owned - 1);
            result.failures << QStringLiteral("line %1 at %2: found %3 times")
                                   .arg(i)
                                   .arg(written[i], 0, 'f', 1)
                                   .arg(owned);
        }
    }
}

void walkColumn(const InkProfile &profile, const Column &view, double skew, double drawn,
                const std::vector<const TextLine *> &lines, WalkResult &result) {
    const size_t n = lines.size();
    result.lines += int(n);
    if (n < 2)
        return;
    const double unit = profile.unit;
    std::vector<double> written;
    for (const TextLine *line : lines)
        written.push_back(positionIn(*line, view, skew));
    std::vector<double> pitches;
    for (size_t i = 1; i < n; ++i)
        pitches.push_back(written[i] - written[i - 1]);
    const double pitch = medianOf(pitches);

    const double firstColumn = view.left / unit, lastColumn = view.right / unit;
    const double columns = (view.right - view.left) / unit;
    auto findAll = [&] {
        return findLines(rowInk(profile, firstColumn, lastColumn), columns, profile.medianPitch);
    };
    std::vector<double> found;
    for (const FoundLine &line : findAll())
        found.push_back(line.center * unit);
    countFound(written, found, pitch, result);

    const TextLine &first = *lines.front();
    const double paneTop = std::max(first.baselineAt(first.x0), first.baselineAt(first.x1)) +
                           kPaneBelowFirstLine / drawn;
    const double tolerance = kTolerance / drawn;
    double scroll = 0; // how far the page has moved up
    std::optional<double> slot;
    size_t k = 0;
    bool inGap = false;
    double slotAt = 0; // where the current line lay when the step (or crossing) began
    for (size_t i = 0; i < 4 * n && k + 1 < n; ++i) {
        StepRequest request;
        request.direction = 1;
        request.paneTop = (paneTop + scroll) / unit;
        request.slot = slot;
        request.pitch = profile.medianPitch > 0 ? profile.medianPitch
                                                : kWindowHeight / kWindowFallbackParts / unit;
        const auto started = std::chrono::steady_clock::now();
        const StepPlan plan = planLineStep(findAll(), request);
        result.stepMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count());
        double move = std::lround(plan.distance * unit);
        if (move == 0)
            move = 1; // a step always moves
        std::vector<double> before, after;
        for (double y : written) {
            before.push_back(y - scroll);
            after.push_back(y - scroll - move);
        }
        scroll += move;
        slot.reset();
        if (plan.slot)
            slot = *plan.slot + move / unit;

        if (!inGap)
            slotAt = before[k];
        size_t nearest = 0;
        for (size_t l = 1; l < n; ++l) {
            if (std::abs(after[l] - slotAt) < std::abs(after[nearest] - slotAt))
                nearest = l;
        }
        const size_t passed = nearest > k + 1 ? nearest - k - 1 : 0;
        if (before[k + 1] - before[k] > kGapInPitches * pitch || inGap) {
            if (move <= 0 || move > kLongestStepInPitches * pitch + 1)
                result.failures << QStringLiteral("line %1: a step of %2 px across a blank stretch")
                                       .arg(k)
                                       .arg(move);
            const double next = after[k + 1] - slotAt;
            if (std::abs(next) <= tolerance) {
                ++result.steps;
                ++result.good;
                ++k;
                inGap = false;
            } else if (next < -tolerance) {
                ++result.steps;
                result.skipped += int(passed);
                result.failures << QStringLiteral("line %1: %2 px off after a blank stretch")
                                       .arg(k + 1)
                                       .arg(next, 0, 'f', 1);
                k = std::max(nearest, k + 1);
                inGap = false;
            } else {
                ++result.crossing;
                inGap = true;
            }
            continue;
        }
        ++result.steps;
        const double off = after[nearest] - slotAt;
        if (nearest == k + 1 && std::abs(off) <= tolerance) {
            ++result.good;
        } else {
            result.failures << QStringLiteral("line %1: the step brought line %2 there, %3 px off")
                                   .arg(k)
                                   .arg(nearest)
                                   .arg(off, 0, 'f', 1);
        }
        result.skipped += int(passed);
        k = std::max(nearest, k + 1);
    }
}

} // namespace

void WalkResult::add(const WalkResult &other) {
    lines += other.lines;
    missed += other.missed;
    split += other.split;
    steps += other.steps;
    good += other.good;
    skipped += other.skipped;
    crossing += other.crossing;
    stepMs.insert(stepMs.end(), other.stepMs.begin(), other.stepMs.end());
    failures += other.failures;
}

WalkResult walkPage(const Page &page, const InkProfile &profile, double drawn) {
    WalkResult result;
    if (profile.isEmpty())
        return result;
    for (size_t c = 0; c < page.columns.size(); ++c) {
        std::vector<const TextLine *> lines;
        for (const TextLine &line : page.lines) {
            if (line.column == c)
                lines.push_back(&line);
        }
        WalkResult column;
        walkColumn(profile, page.columns[c], page.skew, drawn, lines, column);
        if (page.columns.size() > 1) {
            for (QString &failure : column.failures)
                failure = QStringLiteral("column %1, %2").arg(c + 1).arg(failure);
        }
        result.add(column);
    }
    return result;
}

} // namespace linepages
