#include "app/linestep/linefinder.h"

#include <algorithm>
#include <cmath>

namespace {

// Smoothing over about an eighth of a pitch joins a line's strokes into one hump per line and
// keeps the gap between lines, even where descenders touch the line below.
constexpr double kSmoothingPerPitch = 0.12;
constexpr double kSmoothingUnknownPitch = 2.0;
// Two lines are never closer than this part of the page's pitch.
constexpr double kClosestLines = 0.4;
// A row of ink this many times a hump's smoothed height, within the smoothing around it: a thin
// rule's remains (where the scan broke it into dots), not writing.
constexpr double kMostPeaked = 3.0;
// Before the pitch is known: smoothing and the closest lines against how far the profile's
// likeness to itself reaches; enough lines to take the pitch from.
constexpr double kSmoothingPerReach = 0.7;
constexpr double kClosestPerReach = 2.5;
constexpr size_t kLeastLinesForPitch = 4;
// A line found only at this finer smoothing (per pitch), this part of a pitch from every other
// line, sinking by this part of its height towards both and holding this part of the ink of
// the weaker of them, is a line of its own.
constexpr double kSmoothingMelted = 0.05;
constexpr double kMeltedApart = 0.6;
constexpr double kMeltedDip = 0.4;
constexpr double kMeltedInk = 0.5;
// A line rises above the valleys beside it by at least this part of its height on one side,
// and this on the other…
constexpr double kLeastProminence = 0.25;
constexpr double kLeastDipBeside = 0.1;
// …holds at least this part of the ink of the page's stronger lines…
constexpr double kLeastInkOfStrong = 0.05;
// …and covers less than this part of the columns: denser rows are a picture, not writing.
constexpr double kMostCover = 0.6;
// A line's core: the rows around its peak holding at least this part of the peak's ink.
constexpr double kCoreInk = 0.8;
// Half the height of a line's core (its small letters), for a line in its pitch.
constexpr double kCoreHalfHeight = 0.15;
// A picture: rows with long runs of ink over this part of the columns, for longer than this part
// of a pitch; lines are not sought within it nor this part of a pitch beside it.
constexpr double kPictureCover = 0.25;
constexpr double kPictureTallerThan = 0.3;
constexpr double kPictureMargin = 0.25;
// The next line is looked for at least this part of a pitch beyond the current one.
constexpr double kNextBeyond = 0.4;
// Never more than two pitches, give or take what measuring them misses.
constexpr double kLongestStepInPitches = 2.05;
// Lines further apart than this (profile pixels) are no rhythm of writing.
constexpr int kLongestPitch = 400;

std::vector<double> smoothed(const std::vector<double> &values, double sigma) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i) {
        kernel[size_t(i + radius)] = std::exp(-0.5 * i * i / (sigma * sigma));
        total += kernel[size_t(i + radius)];
    }
    for (double &k : kernel)
        k /= total;
    const int n = int(values.size());
    std::vector<double> out(values.size(), 0.0);
    for (int y = 0; y < n; ++y) {
        double sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            const int at = y + i;
            if (at >= 0 && at < n)
                sum += kernel[size_t(i + radius)] * values[size_t(at)];
        }
        out[size_t(y)] = sum;
    }
    return out;
}

// Rows within a picture: a block of rows, taller than a stroke of writing is wide, with much ink
// in long runs; with a margin around it, where a picture's ragged edge leaves ink behind.
std::vector<bool> pictureRows(const std::vector<double> &ruled, double columns, double pitch) {
    const int n = int(ruled.size());
    std::vector<bool> inside(ruled.size(), false);
    const int tallest = pitch > 0 ? int(std::lround(kPictureTallerThan * pitch)) : 8;
    const int margin = pitch > 0 ? int(std::lround(kPictureMargin * pitch)) : 4;
    for (int y = 0; y < n;) {
        if (ruled[size_t(y)] <= kPictureCover * columns) {
            ++y;
            continue;
        }
        int end = y;
        while (end < n && ruled[size_t(end)] > kPictureCover * columns)
            ++end;
        if (end - y >= std::max(tallest, 3)) {
            for (int at = std::max(0, y - margin); at < std::min(n, end + margin); ++at)
                inside[size_t(at)] = true;
        }
        y = end;
    }
    return inside;
}

} // namespace

std::vector<double> rowInk(const InkProfile &profile, double firstColumn, double lastColumn,
                           InkKind kind) {
    std::vector<double> rows(size_t(std::max(0, profile.height)), 0.0);
    if (profile.isEmpty())
        return rows;
    const double middle = (firstColumn + lastColumn) / 2;
    int first = int(std::ceil(firstColumn / profile.stripWidth - 0.5));
    int last = int(std::floor(lastColumn / profile.stripWidth - 0.5)); // strips whose middle is in
    if (first > last) // narrower than a strip: the strip under the middle
        first = last = int(middle / profile.stripWidth);
    first = std::max(first, 0);
    last = std::min(last, profile.strips - 1);
    for (int s = first; s <= last; ++s) {
        const double center = (s + 0.5) * profile.stripWidth;
        const int shift = int(std::lround(profile.slope * (center - middle)));
        const quint16 *counts = kind == InkKind::Ruled ? profile.ruledStrip(s) : profile.strip(s);
        const int from = std::max(0, -shift);
        const int to = std::min(profile.height, profile.height - shift);
        for (int y = from; y < to; ++y)
            rows[size_t(y)] += counts[y + shift];
    }
    return rows;
}

double dominantPitch(const std::vector<double> &ink) {
    const int n = int(ink.size());
    if (n < 16)
        return 0;
    double mean = 0;
    for (double v : ink)
        mean += v;
    mean /= n;
    std::vector<double> centred(ink.size());
    for (int y = 0; y < n; ++y)
        centred[size_t(y)] = ink[size_t(y)] - mean;
    const int longest = std::min(n / 3, kLongestPitch);
    std::vector<double> correlation(size_t(longest + 1), 0.0);
    for (int lag = 0; lag <= longest; ++lag) {
        double sum = 0;
        for (int y = 0; y + lag < n; ++y)
            sum += centred[size_t(y)] * centred[size_t(y + lag)];
        correlation[size_t(lag)] = sum / (n - lag);
    }
    if (correlation[0] <= 0)
        return 0;
    const std::vector<double> r = smoothed(correlation, 1.0);
    // Past the first dip (blank stretches keep the correlation above zero far beyond the
    // pitch), the highest peak; the first peak nearly as high wins (not a multiple of it).
    int dip = 1;
    while (dip + 1 <= longest &&
           !(r[size_t(dip)] <= r[size_t(dip - 1)] && r[size_t(dip)] < r[size_t(dip + 1)]))
        ++dip;
    std::vector<int> peaks;
    double highest = -1;
    for (int l = std::max(dip, 3); l < longest; ++l) {
        if (r[size_t(l)] > r[size_t(l - 1)] && r[size_t(l)] >= r[size_t(l + 1)]) {
            peaks.push_back(l);
            highest = std::max(highest, r[size_t(l)]);
        }
    }
    if (peaks.empty() || highest - r[size_t(dip)] < 0.05 * r[0])
        return 0;
    for (int l : peaks) {
        if (r[size_t(l)] >= 0.6 * highest)
            return l;
    }
    return 0;
}

namespace {

// The middle of a line's core: of the rows around its peak holding nearly its peak's ink, so
// that a heading, a line of capitals and a small note alike come to where a line lies; between
// samples where the ink crosses that level. from, to: the neighbouring lines' peaks.
double coreMiddle(const std::vector<double> &s, int peak, int from, int to) {
    const double level = kCoreInk * s[size_t(peak)];
    auto crossing = [&](int inside, int outside) {
        const double a = s[size_t(inside)], b = s[size_t(outside)];
        return inside + (outside - inside) * (a - level) / std::max(a - b, 1e-9);
    };
    int top = peak;
    while (top > from && s[size_t(top - 1)] >= level)
        --top;
    int bottom = peak;
    while (bottom < to && s[size_t(bottom + 1)] >= level)
        ++bottom;
    const double upper = top > from ? crossing(top, top - 1) : top;
    const double lower = bottom < to ? crossing(bottom, bottom + 1) : bottom;
    return (upper + lower) / 2;
}

// The text lines of a smoothed row profile: its humps, the strongest first, none closer than
// closest to a stronger one. pitch: for the pictures' margins, or 0.
std::vector<FoundLine> humps(const std::vector<double> &ink, const std::vector<double> &s,
                             double sigma, double columns, double closest, double pitch,
                             const std::vector<double> &ruled) {
    std::vector<FoundLine> lines;
    const int n = int(s.size());
    std::vector<int> peaks;
    for (int y = 1; y + 1 < n; ++y) {
        if (s[size_t(y)] > s[size_t(y - 1)] && s[size_t(y)] >= s[size_t(y + 1)])
            peaks.push_back(y);
    }
    // The strongest first; a weaker peak too close to a kept one belongs to the same line.
    std::sort(peaks.begin(), peaks.end(),
              [&](int a, int b) { return s[size_t(a)] > s[size_t(b)]; });
    std::vector<int> kept;
    for (int p : peaks) {
        const bool near =
            std::any_of(kept.begin(), kept.end(), [&](int k) { return std::abs(k - p) < closest; });
        if (!near)
            kept.push_back(p);
    }
    std::sort(kept.begin(), kept.end());
    if (kept.empty())
        return lines;

    std::vector<double> heights;
    for (int p : kept)
        heights.push_back(s[size_t(p)]);
    std::sort(heights.begin(), heights.end());
    const double strong = heights[size_t((heights.size() - 1) * 4 / 5)];
    const double leastInk = std::max({kLeastInkOfStrong * strong, 0.01 * columns, 1.0});

    const std::vector<bool> picture = ruled.size() == s.size() ? pictureRows(ruled, columns, pitch)
                                                               : std::vector<bool>(s.size(), false);
    for (size_t i = 0; i < kept.size(); ++i) {
        const int p = kept[i];
        const double height = s[size_t(p)];
        if (height < leastInk || height > kMostCover * columns || picture[size_t(p)])
            continue;
        const int reach = int(std::ceil(sigma));
        const double densest = *std::max_element(ink.begin() + std::max(0, p - reach),
                                                 ink.begin() + std::min(n, p + reach + 1));
        if (densest > kMostPeaked * height)
            continue;
        const int from = i > 0 ? kept[i - 1] : 0;
        const int to = i + 1 < kept.size() ? kept[i + 1] : n - 1;
        const double valleyAbove = *std::min_element(s.begin() + from, s.begin() + p + 1);
        const double valleyBelow = *std::min_element(s.begin() + p, s.begin() + to + 1);
        // Deep on one side at least; a short line beside a full one sinks little towards it.
        if (height - std::min(valleyAbove, valleyBelow) < kLeastProminence * height ||
            height - std::max(valleyAbove, valleyBelow) < kLeastDipBeside * height)
            continue;
        FoundLine line;
        line.ink = height;
        line.center = coreMiddle(s, p, from, to);
        lines.push_back(line);
    }
    return lines;
}

// How far the row profile's likeness to itself reaches: about a line's thickness, whatever the
// pitch, however uneven.
double strokeReach(const std::vector<double> &ink) {
    const int n = int(ink.size());
    double mean = 0;
    for (double v : ink)
        mean += v;
    mean /= n;
    auto correlation = [&](int lag) {
        double sum = 0;
        for (int y = 0; y + lag < n; ++y)
            sum += (ink[size_t(y)] - mean) * (ink[size_t(y + lag)] - mean);
        return sum / (n - lag);
    };
    const double whole = correlation(0);
    if (whole <= 0)
        return 0;
    const int longest = std::min(n / 3, kLongestPitch / 2);
    for (int lag = 1; lag <= longest; ++lag) {
        if (correlation(lag) <= 0.5 * whole)
            return lag;
    }
    return 0;
}

double medianGap(const std::vector<FoundLine> &lines) {
    std::vector<double> gaps;
    for (size_t i = 1; i < lines.size(); ++i)
        gaps.push_back(lines[i].center - lines[i - 1].center);
    if (gaps.empty())
        return 0;
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}

} // namespace

std::vector<FoundLine> findLines(const std::vector<double> &ink, double columns, double pitchHint,
                                 const std::vector<double> &ruled) {
    const int n = int(ink.size());
    if (n < 3 || columns <= 0)
        return {};
    // First the lines at the scale of their own thickness, for the pitch of these columns (a
    // column on screen may keep another pitch than the page; a register's rhythm is uneven);
    // then the lines at the scale of that pitch.
    double pitch = 0;
    if (const double reach = strokeReach(ink); reach > 0) {
        const double sigma = std::max(1.0, kSmoothingPerReach * reach);
        const std::vector<FoundLine> rough =
            humps(ink, smoothed(ink, sigma), sigma, columns, kClosestPerReach * reach, 0, ruled);
        if (rough.size() >= kLeastLinesForPitch)
            pitch = medianGap(rough);
    }
    if (pitch <= 0)
        pitch = pitchHint;
    const double sigma =
        pitch > 0 ? std::max(1.0, kSmoothingPerPitch * pitch) : kSmoothingUnknownPitch;
    const double closest = pitch > 0 ? kClosestLines * pitch : 4 * sigma;
    std::vector<FoundLine> lines =
        humps(ink, smoothed(ink, sigma), sigma, columns, closest, pitch, ruled);
    if (pitch <= 0 || lines.empty())
        return lines;
    // A short, faint line close above or below a full one melts into its flank at the pitch's
    // scale; finer, it stands alone: far enough from every line, deep on both sides.
    const double fineSigma = std::max(1.0, kSmoothingMelted * pitch);
    const std::vector<double> fine = smoothed(ink, fineSigma);
    std::vector<FoundLine> melted;
    for (const FoundLine &line : humps(ink, fine, fineSigma, columns, closest, pitch, ruled)) {
        const FoundLine *above = nullptr, *below = nullptr;
        for (const FoundLine &found : lines) {
            if (found.center < line.center)
                above = &found;
            else if (!below)
                below = &found;
        }
        if ((above && line.center - above->center < kMeltedApart * pitch) ||
            (below && below->center - line.center < kMeltedApart * pitch))
            continue;
        auto valleyTowards = [&](const FoundLine *other) {
            if (!other)
                return 0.0;
            const int a = int(std::lround(std::min(line.center, other->center)));
            const int b = int(std::lround(std::max(line.center, other->center)));
            return *std::min_element(fine.begin() + std::clamp(a, 0, n - 1),
                                     fine.begin() + std::clamp(b, 0, n - 1) + 1);
        };
        auto inkAt = [&](double y) {
            return fine[size_t(std::clamp(int(std::lround(y)), 0, n - 1))];
        };
        const double height = inkAt(line.center);
        // Not the tangle of descenders and ascenders between two lines: ink of a line's own.
        const double weakerBeside =
            std::min(above ? inkAt(above->center) : height, below ? inkAt(below->center) : height);
        if (height >= kMeltedInk * weakerBeside &&
            height - std::max(valleyTowards(above), valleyTowards(below)) >= kMeltedDip * height)
            melted.push_back(line);
    }
    if (melted.empty())
        return lines;
    lines.insert(lines.end(), melted.begin(), melted.end());
    std::sort(lines.begin(), lines.end(),
              [](const FoundLine &a, const FoundLine &b) { return a.center < b.center; });
    return lines;
}

StepPlan planLineStep(const std::vector<FoundLine> &lines, const StepRequest &request) {
    StepPlan plan;
    const int direction = request.direction < 0 ? -1 : 1;
    const double pitch = request.pitch;
    plan.distance = direction * pitch;
    double slot;
    if (request.slot) {
        slot = *request.slot;
    } else {
        // Whole above the pane: the middle of its core at least half a core's height above it.
        const FoundLine *current = nullptr;
        for (const FoundLine &line : lines) {
            if (line.center <= request.paneTop - kCoreHalfHeight * pitch)
                current = &line;
        }
        if (!current)
            return plan;
        slot = current->center;
    }
    plan.slot = slot;
    const FoundLine *target = nullptr;
    if (direction > 0) {
        for (const FoundLine &line : lines) {
            if (line.center > slot + kNextBeyond * pitch) {
                target = &line;
                break;
            }
        }
    } else {
        for (const FoundLine &line : lines) {
            if (line.center < slot - kNextBeyond * pitch)
                target = &line;
        }
    }
    if (target && std::abs(target->center - slot) <= kLongestStepInPitches * pitch) {
        plan.distance = target->center - slot;
        plan.onLine = true;
    }
    return plan;
}
