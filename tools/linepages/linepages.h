#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

// Handwriting-like pages of text lines, made for testing how the picture steps from line to
// line: every page knows where each of its lines lies.
namespace linepages {

// The kinds of page a transcriber meets that make finding lines hard.
enum class Variation {
    Irregular, // the pitch varies from line to line, 34 to 52 pixels
    Slant,     // every line at its own angle within ±1.5°
    Touching,  // long descenders reach into the ascenders of the line below
    Faded,     // ink 170 on paper 200
    Table,     // written into the rows of a printed table grid
    Blanks,    // paragraphs apart, blank stretches and pictures between them
    Small,     // lines 18 pixels tall at a pitch of 34 to 52
    Register,  // entries of one to three lines: 0.6 of the median pitch within, 1.6 between
    Sizes,     // lines from half to twice the usual height: notes, headings, capitals
    Blocks,    // solid printed blocks in the lines, as wide as a sixth of the page
    Ruled,     // written on the rules of lined paper, a rule under every line
    Columns,   // two columns side by side, each at its own pitch
    Skewed,    // the whole page tilted by 2 to 3 degrees
};

const std::vector<Variation> &allVariations();
QString variationName(Variation variation);
bool variationFromName(const QString &name, Variation *variation);

// One written line: its baseline runs from (x0, y0) to x1 at the given slope.
struct TextLine {
    double x0 = 0;
    double x1 = 0;
    double y0 = 0;
    double slope = 0;  // rows per column
    double core = 0;   // the height of its small letters (of its capitals in a line of them)
    size_t column = 0; // which of the page's columns it is written in
    double baselineAt(double x) const { return y0 + slope * (x - x0); }
    double coreMiddleAt(double x) const { return baselineAt(x) - core / 2; }
};

// A column of writing: the page's columns [left, right) it takes.
struct Column {
    double left = 0;
    double right = 0;
};

struct Page {
    QImage image;                // RGB32
    std::vector<TextLine> lines; // top to bottom within each column
    std::vector<QRect> pictures; // the picture blocks of a Blanks page
    std::vector<Column> columns; // one, or two side by side
    double skew = 0;             // of the whole page, rows per column: each line's slope holds it
    double medianPitch = 0;      // of the baselines within each column, in pixels
};

struct PageSpec {
    Variation variation = Variation::Irregular;
    quint32 seed = 1;
    int width = 680;
    int height = 1800;
    double scale = 1.0;     // every length multiplied, as a scan at a higher resolution
    bool descenders = true; // false: no stroke goes below its baseline
};

Page makePage(const PageSpec &spec);

// The lines as JSON, for scripts: {"lines": [{"x0", "x1", "y0", "slope"}…], "medianPitch"}.
QByteArray linesJson(const Page &page);

} // namespace linepages
