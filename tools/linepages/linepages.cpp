/*
 * Paints pages of imitation handwriting and records, next to the pixels, where each line of words
 * was put. makePage takes its measures from styleFor, lays lines out from top to bottom and has
 * Writer draw them, keeping the extent that writeLine reports as the record for that line. Layout,
 * letters, pictures and grain draw from a single random generator, so an added, dropped or moved
 * draw changes what follows it on the page. Grain goes on last, once the painter has ended, and
 * linesJson then turns the records into JSON.
 */
#include "linepages.h"
#include "app/linestep/median.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace linepages {

namespace {

// Lengths are in pixels at scale 1; Writer and makePage multiply them by the page's scale. The
// noise is in grey levels and is not scaled.
struct Style {
    int pitchLow = 34;      // the distance between baselines, drawn for each line
    int pitchHigh = 52;     //
    // A placeholder: styleFor replaces it for each variation, mostly with a share of the mean
    // pitch.
    double xHeight = 13;    // of the small letters
    double ascender = 2.1;  // in x-heights above the baseline
    double descender = 1.0; // in x-heights below it
    double maxAngle = 0;    // degrees, each line its own
    QColor ink = QColor(35, 35, 70);
    QColor paper = QColor(238, 236, 228);
    int noise = 4; // paper grain, ± grey levels
};

// The switch sets the pitches first, since the letters' height is worked out from them afterwards.
// Touching shows how the numbers combine: a mean pitch of 37 gives an x-height of 11.84, and 2.5 +
// 1.6 x-heights make 48.5 pixels from ascender to descender, more than the widest pitch of 40, so
// neighbouring lines run into each other.
Style styleFor(Variation variation, bool descenders) {
    Style style;
    switch (variation) {
    case Variation::Irregular:
        break;
    case Variation::Slant:
        style.pitchLow = 40;
        style.pitchHigh = 48;
        style.maxAngle = 1.5;
        break;
    case Variation::Touching:
        style.pitchLow = 34;
        style.pitchHigh = 40;
        style.ascender = 2.5;
        style.descender = 1.6;
        break;
    case Variation::Faded:
        style.pitchLow = 36;
        style.pitchHigh = 50;
        style.ink = QColor(170, 170, 170);
        style.paper = QColor(200, 200, 200);
        style.noise = 3;
        break;
    case Variation::Table:
        style.pitchLow = 40;
        style.pitchHigh = 48;
        break;
    case Variation::Blanks:
        style.pitchLow = 38;
        style.pitchHigh = 48;
        break;
    case Variation::Small:
        break;
    case Variation::Register:
        style.ascender = 2.0;
        style.descender = 0.9;
        break;
    case Variation::Sizes:
    case Variation::Blocks:
    case Variation::Ruled:
        style.pitchLow = 38;
        style.pitchHigh = 48;
        break;
    case Variation::Columns: // each column its own pitch; this is the left one's
        style.pitchLow = 32;
        style.pitchHigh = 38;
        break;
    case Variation::Skewed:
        style.pitchLow = 38;
        style.pitchHigh = 50;
        break;
    }
    // Has to follow the switch, as it uses the final pitches. Irregular: 0.32 * (34 + 52) / 2 =
    // 13.76 pixels.
    style.xHeight = 0.32 * (style.pitchLow + style.pitchHigh) / 2.0;
    if (variation == Variation::Small) { // ascenders to descenders: 18 pixels
        style.xHeight = 6.5;
        style.ascender = 1.9;
        style.descender = 0.9;
    } else if (variation == Variation::Register) {
        style.xHeight = 0.24 * (style.pitchLow + style.pitchHigh) / 2.0;
    }
    // Zero also tells addLetter to draw no descending letters; their share goes to the arches.
    if (!descenders)
        style.descender = 0;
    return style;
}

// How one line is written, against the page's usual hand.
struct LineLook {
    // Scales the pen's width, the words and the gaps too, since writeLine derives them from the
    // letters' height.
    double size = 1;       // the letters' height, times the usual
    bool capitals = false; // all capitals: strokes from the baseline to the capitals' height
    // In pixels of the finished page, the scale already included, so writeLine uses it as it is.
    double block = 0;      // the width of a solid printed block among the words, or none
};

// Holds references, so the painter, the style and the generator must outlive it. It sets the
// painter's pen and brush and does not put the caller's back: whoever draws between lines must set
// their own.
class Writer {
public:
    Writer(QPainter &painter, const Style &style, double scale, std::mt19937 &random)
        : m_painter(painter), m_style(style), m_scale(scale), m_random(random) {}

    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }
    bool chance(double p) { return uniform(0, 1) < p; }

    // The height of a line's core: its small letters, or its capitals.
    double coreHeight(const LineLook &look) const {
        // With an x-height of 13.76 at scale 1, a usual line has a core of 13.76 and a line of
        // capitals 0.8 * 2.1 * 13.76, about 23.1.
        const double h = m_style.xHeight * m_scale * look.size;
        return look.capitals ? kCapitals * m_style.ascender * h : h;
    }

    // Writes words along a baseline from x0 to at most x1; returns where the ink ended.
    double writeLine(double x0, double x1, double y0, double slope, const LineLook &look = {}) {
        // Words are added until the next one would pass x1. When none fits, the result is x0
        // itself, which callers take to mean that nothing was written.
        const double h = m_style.xHeight * m_scale * look.size;
        // A slow wave of under one pixel at scale 1, new for each line. It bends the ink but is
        // not in the recorded line, which holds just the straight baseline.
        const double wobble = uniform(0.3, 0.8) * m_scale;
        const double wave = uniform(150, 400) * m_scale;
        const double phase = uniform(0, 2 * std::numbers::pi);
        auto baseline = [&](double x) {
            return y0 + slope * (x - x0) +
                   wobble * std::sin(x / wave * 2 * std::numbers::pi + phase);
        };
        QPen pen(m_style.ink, std::max(1.6, h * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        m_painter.setPen(pen);
        m_painter.setBrush(Qt::NoBrush);
        double x = x0;
        // Moves with words and blocks but not with the gap after them, so the recorded line stops
        // at its last ink.
        double end = x0;
        // A printed block stands in the line where it fits, from the baseline to the capitals.
        double blockAt = look.block > 0 ? uniform(x0, std::max(x0, x1 - look.block)) : -1;
        while (true) {
            // The block waits for the first break between words that lies within h of its chosen
            // place, so it never cuts through a word. Setting blockAt to -1 afterwards keeps it to
            // one block a line.
            if (blockAt >= 0 && x >= blockAt - h) {
                const double top = -kCapitals * m_style.ascender * h;
                QPolygonF box;
                // Each corner takes the baseline at its own x, so the block tilts with the line.
                // The top is negative because y grows downwards.
                for (const QPointF &p : {QPointF(x, 0), QPointF(x + look.block, 0),
                                         QPointF(x + look.block, top), QPointF(x, top)})
                    box << QPointF(p.x(), baseline(p.x()) + p.y());
                m_painter.setPen(Qt::NoPen);
                m_painter.setBrush(kPrintInk);
                m_painter.drawPolygon(box);
                // The word paths need the pen back, and without NoBrush they would be filled as
                // shapes.
                m_painter.setPen(pen);
                m_painter.setBrush(Qt::NoBrush);
                x += look.block;
                end = x;
                x += uniform(0.6, 1.3) * h;
                blockAt = -1;
                continue;
            }
            // Truncation gives 2 to 8 letters.
            const int letters = int(uniform(2, 9));
            // An estimate, made before the letters draw their real widths: four letters count as 3
            // h. If the word does not fit, the line ends there, and no shorter word is tried.
            const double wordWidth = letters * 0.75 * h;
            if (x + wordWidth > x1)
                break;
            // The whole word's points are gathered before drawing, so its letters join into one
            // stroke and the curve can look ahead to the next point.
            std::vector<QPointF> points;
            for (int i = 0; i < letters; ++i) {
                if (look.capitals)
                    addCapital(points, x, h);
                else
                    addLetter(points, x, h);
            }
            QPainterPath path;
            // Points are held upright, with y relative to the baseline. A point 10 above it moves
            // 2.2 to the right. The lean must match the one in smoothTo, or the first point would
            // not lie on the curve that follows.
            for (size_t i = 0; i < points.size(); ++i) {
                // Letters lean right, as most hands do; then onto the (slanted) baseline.
                const QPointF p(points[i].x() - points[i].y() * 0.22,
                                baseline(points[i].x()) + points[i].y());
                if (i == 0)
                    path.moveTo(p);
                else
                    smoothTo(path, points, i, baseline);
            }
            m_painter.drawPath(path);
            end = x;
            x += uniform(0.6, 1.3) * h;
        }
        return end;
    }

private:
    // Capitals stand this part of the ascenders' height.
    static constexpr double kCapitals = 0.8;
    inline static const QColor kPrintInk = QColor(20, 20, 25);

    // Key points of one capital (N, M, A, W alike: strokes up and down its whole height).
    void addCapital(std::vector<QPointF> &points, double &x, double h) {
        // Five points, alternating between the baseline and the capitals' height. The extra 0.15 h
        // after the letter is bridged by the stroke, as the word is one path.
        const double w = uniform(0.75, 1.1) * h;
        const double cap = kCapitals * m_style.ascender * h;
        const double j = 0.05 * h;
        auto jitter = [&] { return uniform(-j, j); };
        points.push_back({x, jitter()});
        points.push_back({x + 0.1 * w, -cap + jitter()});
        points.push_back({x + 0.55 * w, jitter()});
        points.push_back({x + 0.8 * w, -cap + jitter()});
        points.push_back({x + w, jitter()});
        x += w + 0.15 * h;
    }

    // Key points of one letter, relative to the baseline (up is negative), advancing x.
    void addLetter(std::vector<QPointF> &points, double &x, double h) {
        const double w = uniform(0.55, 0.9) * h;
        const double j = 0.07 * h;
        auto jitter = [&] { return uniform(-j, j); };
        // One draw picks the shape: 18% ascending, 15% descending, 33% arches and 34% round.
        // Without descenders the second test fails and its 15% falls through to the arches, making
        // 48%.
        const double kind = uniform(0, 1);
        const double asc = m_style.ascender * h, desc = m_style.descender * h;
        if (kind < 0.18) { // l, b, h, k: a loop up to the ascender line
            points.push_back({x, jitter()});
            points.push_back({x + 0.45 * w, -asc + jitter()});
            points.push_back({x + 0.6 * w, -asc * 0.85 + jitter()});
            points.push_back({x + 0.35 * w, -0.3 * h + jitter()});
            points.push_back({x + w, jitter()});
        } else if (kind < 0.33 && desc > 0) { // g, y, p: a loop down to the descender line
            points.push_back({x, -h + jitter()});
            points.push_back({x + 0.5 * w, jitter()});
            points.push_back({x + 0.45 * w, desc + jitter()});
            points.push_back({x + 0.15 * w, desc * 0.75 + jitter()});
            points.push_back({x + 0.7 * w, 0.1 * h + jitter()});
            points.push_back({x + w, -0.1 * h + jitter()});
        } else if (kind < 0.66) { // n, m, u: arches
            points.push_back({x, jitter()});
            points.push_back({x + 0.25 * w, -h + jitter()});
            points.push_back({x + 0.5 * w, jitter()});
            points.push_back({x + 0.75 * w, -h + jitter()});
            points.push_back({x + w, jitter()});
        } else { // o, a, e: a round body
            points.push_back({x + 0.1 * w, -0.3 * h + jitter()});
            points.push_back({x + 0.5 * w, -h + jitter()});
            points.push_back({x + 0.9 * w, -0.5 * h + jitter()});
            points.push_back({x + 0.5 * w, jitter()});
            points.push_back({x + 0.15 * w, -0.45 * h + jitter()});
            points.push_back({x + w, jitter()});
        }
        x += w;
    }

    // A Catmull-Rom curve through the key points: smooth, as a pen moves.
    template <typename Baseline>
    void smoothTo(QPainterPath &path, const std::vector<QPointF> &points, size_t i,
                  Baseline baseline) {
        // Past the last point the index stays on it, so the curve can end without a following
        // neighbour.
        auto at = [&](size_t k) {
            const QPointF &p = points[std::min(k, points.size() - 1)];
            return QPointF(p.x() - p.y() * 0.22, baseline(p.x()) + p.y());
        };
        // The curve runs from point i - 1 to point i, so i must be at least 1; the caller handles
        // 0 with moveTo. The test for i - 2 keeps the unsigned index from wrapping below zero.
        const QPointF p0 = at(i >= 2 ? i - 2 : 0), p1 = at(i - 1), p2 = at(i), p3 = at(i + 1);
        // Catmull-Rom's tangent at p1 is (p2 - p0) / 2, and a cubic Bézier's control point lies a
        // third of the tangent away, hence the division by 6.
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }

    QPainter &m_painter;
    const Style &m_style;
    double m_scale;
    std::mt19937 &m_random;
};

// A photograph-like block: a shaded ground with blobs, far denser than writing.
void drawPicture(QPainter &painter, const QRect &box, std::mt19937 &random) {
    // Drawn separately for red, green and blue, so the result is a muted colour rather than a true
    // grey.
    std::uniform_int_distribution<int> grey(40, 190);
    QLinearGradient ground(box.topLeft(), box.bottomRight());
    ground.setColorAt(0, QColor::fromRgb(grey(random), grey(random), grey(random)));
    ground.setColorAt(1, QColor::fromRgb(grey(random), grey(random), grey(random)));
    painter.fillRect(box, ground);
    painter.setPen(Qt::NoPen);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromRgb(grey(random), grey(random), grey(random)));
        // Blobs take 10 to 40% of the box's width and 10 to 50% of its height. Their offset is
        // drawn from the space left over, so they stay inside the box: in a width of 200, a blob
        // of 80 starts 0 to 120 from the left.
        const double w = box.width() * (0.1 + 0.3 * unit(random));
        const double h = box.height() * (0.1 + 0.4 * unit(random));
        painter.drawEllipse(QRectF(box.left() + unit(random) * (box.width() - w),
                                   box.top() + unit(random) * (box.height() - h), w, h));
    }
}

// Shifts the three channels of a pixel by the same amount, which changes its brightness and mostly
// keeps its hue; the clamp stops values wrapping at 0 and 255. The image must have 32-bit pixels,
// since rows are read as QRgb.
void addGrain(QImage &image, int noise, std::mt19937 &random) {
    if (noise <= 0)
        return;
    std::uniform_int_distribution<int> grain(-noise, noise);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = grain(random);
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
}

} // namespace

// variationFromName searches this list, so a new variation has to be added here before its name
// can be found.
const std::vector<Variation> &allVariations() {
    static const std::vector<Variation> all{
        Variation::Irregular, Variation::Slant,  Variation::Touching, Variation::Faded,
        Variation::Table,     Variation::Blanks, Variation::Small,    Variation::Register,
        Variation::Sizes,     Variation::Blocks, Variation::Ruled,    Variation::Columns,
        Variation::Skewed};
    return all;
}

// Has no default case: a value without a case here gives a null string.
QString variationName(Variation variation) {
    switch (variation) {
    case Variation::Irregular:
        return QStringLiteral("irregular");
    case Variation::Slant:
        return QStringLiteral("slant");
    case Variation::Touching:
        return QStringLiteral("touching");
    case Variation::Faded:
        return QStringLiteral("faded");
    case Variation::Table:
        return QStringLiteral("table");
    case Variation::Blanks:
        return QStringLiteral("blanks");
    case Variation::Small:
        return QStringLiteral("small");
    case Variation::Register:
        return QStringLiteral("register");
    case Variation::Sizes:
        return QStringLiteral("sizes");
    case Variation::Blocks:
        return QStringLiteral("blocks");
    case Variation::Ruled:
        return QStringLiteral("ruled");
    case Variation::Columns:
        return QStringLiteral("columns");
    case Variation::Skewed:
        return QStringLiteral("skewed");
    }
    return QString();
}

// Compares exactly, case included. When no name matches, *variation keeps its earlier value, so
// callers must look at the result first.
bool variationFromName(const QString &name, Variation *variation) {
    for (Variation v : allVariations()) {
        if (variationName(v) == name) {
            *variation = v;
            return true;
        }
    }
    return false;
}

Page makePage(const PageSpec &spec) {
    // Each variation gets its own random sequence for the same seed. Changing an enumerator's
    // value therefore changes the pages made for it.
    std::mt19937 random(spec.seed * 7919u + quint32(spec.variation));
    const Style style = styleFor(spec.variation, spec.descenders);
    const double s = spec.scale;
    const int width = int(std::lround(spec.width * s)), height = int(std::lround(spec.height * s));
    Page page;
    // addGrain relies on this 32-bit format. The fill must come before any drawing, as a new
    // QImage's pixels are uninitialised.
    page.image = QImage(width, height, QImage::Format_RGB32);
    page.image.fill(style.paper);
    QPainter painter(&page.image);
    painter.setRenderHint(QPainter::Antialiasing);
    Writer writer(painter, style, s, random);
    auto pitch = [&] { return writer.uniform(style.pitchLow, style.pitchHigh + 1e-9) * s; };
    const double left = 24 * s, right = width - 20 * s;
    const double bottomLimit = height - 40 * s;

    auto writeAt = [&](double x0, double x1, double y, double slope, const LineLook &look = {},
                       size_t column = 0) {
        // A line too short for one word is not recorded, so the records match the ink. y0 is the
        // baseline's height at x0, and the slope counts from there.
        const double end = writer.writeLine(x0, x1, y, slope, look);
        if (end > x0)
            page.lines.push_back({x0, end, y, slope, writer.coreHeight(look), column});
    };
    // One column over the full width, unless the Columns branch replaces it.
    page.columns = {{0, double(width)}};

    if (spec.variation == Variation::Table) {
        const double row = pitch();
        const double top = 60 * s;
        // Holds the x of the vertical rules, so there is one cell fewer than entries.
        std::vector<double> columns{left - 8 * s};
        // Steps on until less than 120 is left, then the right edge is closed if need be. On a
        // page 1000 wide at scale 1 the margin is at 980: a step to 1050 is cut to 980, while one
        // to 900 ends the loop and a last rule is added at 980.
        for (double x = left - 8 * s; x < right - 120 * s;) {
            x += writer.uniform(140, 300) * s;
            columns.push_back(std::min(x, right));
        }
        if (columns.back() < right)
            columns.push_back(right);
        const int rows = int((bottomLimit - top) / row);
        // The grid is drawn in full before any words, because writing changes the painter's pen.
        painter.setPen(QPen(QColor(70, 70, 70), std::max(1.0, s)));
        for (int r = 0; r <= rows; ++r)
            painter.drawLine(QPointF(columns.front(), top + r * row),
                             QPointF(columns.back(), top + r * row));
        for (double x : columns)
            painter.drawLine(QPointF(x, top), QPointF(x, top + rows * row));
        for (int r = 0; r < rows; ++r) {
            if (writer.chance(0.05))
                continue; // a row left empty
            // The baseline sits 28% of a row above its lower rule, give or take 2. With top 60 and
            // rows of 44, the first is at 60 + 44 - 12.3 = 91.7.
            const double y = top + (r + 1) * row - 0.28 * row + writer.uniform(-2, 2) * s;
            double first = -1, last = -1;
            for (size_t c = 0; c + 1 < columns.size(); ++c) {
                if (writer.chance(0.15))
                    continue;
                const double x0 = columns[c] + writer.uniform(6, 20) * s;
                // Called directly rather than through writeAt: a row of cells is to be recorded as
                // one line, from its first written cell to its last.
                const double end = writer.writeLine(x0, columns[c + 1] - 6 * s, y, 0);
                if (end <= x0)
                    continue;
                if (first < 0)
                    first = x0;
                last = end;
            }
            // Still negative when each cell was skipped or too narrow for a word; such a row
            // leaves no record.
            if (first >= 0)
                page.lines.push_back({first, last, y, 0, writer.coreHeight({})});
        }
    } else if (spec.variation == Variation::Columns) {
        // Two hands side by side: the right column's lines further apart than the left's.
        const double middle = width / 2.0, gutter = 30 * s;
        // Must agree with the column index given to writeAt below.
        page.columns = {{0, middle}, {middle, double(width)}};
        for (size_t c = 0; c < 2; ++c) {
            const double from = c == 0 ? left : middle + gutter / 2;
            const double to = c == 0 ? middle - gutter / 2 : right;
            // The letters keep one size in both columns, as the style's x-height comes from the
            // left pitches; just the spacing differs.
            const double low = c == 0 ? style.pitchLow : 46, high = c == 0 ? style.pitchHigh : 56;
            // A separate random start for each column, so their baselines do not line up across
            // the page.
            double y = 70 * s + style.ascender * style.xHeight * s + writer.uniform(0, 20) * s;
            while (y < bottomLimit) {
                const double x0 = from + writer.uniform(0, 10) * s;
                const double x1 =
                    writer.chance(0.2) ? from + writer.uniform(0.4, 0.9) * (to - from) : to;
                writeAt(x0, x1, y, 0, {}, c);
                y += writer.uniform(low, high + 1e-9) * s;
            }
        }
    } else {
        // A tilted page: every line at the page's skew, give or take a little.
        double pageSlope = 0;
        if (spec.variation == Variation::Skewed) {
            const double degrees = writer.uniform(2, 3) * (writer.chance(0.5) ? 1 : -1);
            // Stored as a slope, not in degrees. Positive means falling to the right, as y grows
            // downwards: 2.5 degrees gives 0.044.
            pageSlope = std::tan(degrees * std::numbers::pi / 180);
            page.skew = pageSlope;
        }
        // How far a full line rises or falls over its length. A rising page starts lower by this
        // much and a falling one stops earlier, so the far ends of lines stay within the page too.
        const double drift = std::abs(pageSlope) * (right - left);
        const double usualPitch = (style.pitchLow + style.pitchHigh) / 2.0 * s;
        // Room above the first line for its ascenders, a heading's too.
        const double room = spec.variation == Variation::Sizes ? 2 : 1;
        double y = 70 * s + room * style.ascender * style.xHeight * s + (pageSlope < 0 ? drift : 0);
        const double bottom = bottomLimit - (pageSlope > 0 ? drift : 0);
        int untilBreak = int(writer.uniform(3, 8));
        int entryLeft = 0; // lines left in a register's entry
        // Until a picture has been drawn, the draws that would give a blank stretch give a picture
        // instead.
        bool pictureDue = true;
        // How the next line looks: in a page of many sizes, notes, headings and capitals.
        auto nextLook = [&] {
            // Draws random numbers just for Sizes and Blocks; other variations get the usual look
            // and their sequence is left alone. For Sizes, 12% are notes, 12% headings, 12%
            // capitals and the rest usual.
            LineLook look;
            if (spec.variation == Variation::Sizes) {
                const double r = writer.uniform(0, 1);
                if (r < 0.12)
                    look.size = writer.uniform(0.5, 0.7);
                else if (r < 0.24)
                    look.size = writer.uniform(1.7, 2.0);
                else if (r < 0.36)
                    look.capitals = true;
            } else if (spec.variation == Variation::Blocks && writer.chance(0.4)) {
                look.block = writer.uniform(0.06, 1 / 6.0) * width;
            }
            return look;
        };
        const double rulePitch = spec.variation == Variation::Ruled
                                     ? writer.uniform(style.pitchLow, style.pitchHigh) * s
                                     : 0;
        // Sets its pen on each call, since the writer leaves its own behind.
        auto drawRule = [&](double at) {
            painter.setPen(QPen(QColor(95, 100, 125), std::max(1.0, 1.2 * s)));
            painter.drawLine(QPointF(left - 8 * s, at), QPointF(right, at));
        };
        if (spec.variation == Variation::Ruled)
            drawRule(y - rulePitch + writer.uniform(1, 3) * s);
        // Chosen before the loop because the spacing on a page of many sizes depends on both the
        // current line and the next.
        LineLook look = nextLook();
        while (y < bottom) {
            const double angle =
                writer.uniform(-style.maxAngle, style.maxAngle) * std::numbers::pi / 180;
            // On a skewed page lines differ from the page's slope by at most 0.005; elsewhere each
            // takes its own angle, which is zero unless the style allows more.
            const double slope =
                pageSlope + (pageSlope != 0 ? writer.uniform(-0.005, 0.005) : std::tan(angle));
            // Most lines run to the margin; a paragraph's last line may stop early.
            const double x0 = left + writer.uniform(0, 16) * s;
            const double x1 = writer.chance(0.2) ? writer.uniform(0.35, 0.9) * right : right;
            if (spec.variation == Variation::Ruled) {
                // Drawn before the words, so that the ink lies over the rule.
                drawRule(y + writer.uniform(1, 3) * s);
                if (!writer.chance(0.08)) // a rule left empty
                    writeAt(x0, x1, y, 0);
                // The same step for each rule, whether or not words were written on it.
                y += rulePitch;
                continue;
            }
            writeAt(x0, x1, y, slope, look);
            if (spec.variation == Variation::Register) {
                // Close within an entry of one to three lines, far between entries.
                if (entryLeft <= 0)
                    entryLeft = std::array{1, 1, 1, 2, 3}[size_t(writer.uniform(0, 4.999))];
                // Counts down before testing: an entry of three takes two close steps, then a wide
                // one. At a usual pitch of 43 these are about 26 to 32 and 43 to 69.
                y += --entryLeft > 0 ? writer.uniform(0.6, 0.75) * usualPitch
                                     : writer.uniform(1.0, 1.6) * usualPitch;
                continue;
            }
            if (spec.variation == Variation::Sizes) {
                // Room for both lines' letters; a little more around a heading.
                const LineLook next = nextLook();
                const double sizes = (look.size + next.size) / 2;
                // A heading of size 1.8 beside a usual line averages 1.4, and with the 1.15 the
                // step is 1.61 pitches. The floor of 0.6 keeps two small notes from crowding.
                y += pitch() * std::max(0.6, sizes) *
                     (std::max(look.size, next.size) > 1.5 ? 1.15 : 1);
                look = next;
                continue;
            }
            look = nextLook();
            y += pitch();
            // Counts down just for Blanks, which gets a break after each 3 to 7 lines.
            if (spec.variation != Variation::Blanks || --untilBreak > 0)
                continue;
            untilBreak = int(writer.uniform(3, 8));
            const double p = style.pitchHigh * s;
            const double gap = writer.uniform(0, 1);
            if (gap < 0.4) {
                y += writer.uniform(0.3, 0.7) * p; // a paragraph apart
            } else if (gap < 0.7 && !pictureDue) {
                y += writer.uniform(2.5, 5) * p; // a blank stretch
            } else {
                const double h = writer.uniform(3.5, 7) * p;
                const double w = writer.uniform(0.45, 0.9) * (right - left);
                // y is already the next line's baseline, so the box starts a little above it. Its
                // left edge is drawn from the width left over, which keeps it between the margins.
                const QRect box(int(left + writer.uniform(0, right - left - w)), int(y - 0.3 * p),
                                int(w), int(h));
                // Without room for the picture and two pitches below it, the page ends here rather
                // than going on with more lines.
                if (box.bottom() + 2 * p > bottomLimit)
                    break;
                drawPicture(painter, box, random);
                page.pictures.push_back(box);
                // Puts the next baseline about 0.9 p below the box, which leaves room for
                // ascenders.
                y += h + 0.6 * p;
                pictureDue = false;
            }
        }
    }
    // The painter must let go of the image before addGrain writes to its rows directly.
    painter.end();
    addGrain(page.image, style.noise, random);

    std::vector<double> pitches;
    // Steps from one column to the next are left out, as the jump back to the top is no pitch.
    // Gaps around blanks, pictures and empty rows do count; the median keeps a few of them from
    // swaying the result.
    for (size_t i = 1; i < page.lines.size(); ++i) {
        if (page.lines[i].column == page.lines[i - 1].column)
            pitches.push_back(page.lines[i].y0 - page.lines[i - 1].y0);
    }
    page.medianPitch = medianOf(pitches);
    return page;
}

// Writes the lines and the median pitch; the page's skew, column bounds and pictures are not
// included.
QByteArray linesJson(const Page &page) {
    QJsonArray lines;
    for (const TextLine &line : page.lines)
        lines.append(QJsonObject{{"x0", line.x0},
                                 {"x1", line.x1},
                                 {"y0", line.y0},
                                 {"slope", line.slope},
                                 {"core", line.core},
                                 {"column", int(line.column)}});
    return QJsonDocument(QJsonObject{{"lines", lines}, {"medianPitch", page.medianPitch}})
        .toJson(QJsonDocument::Compact);
}

} // namespace linepages
