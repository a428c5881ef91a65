#pragma once

#include "app/linestep/inkprofile.h"
#include "linepages.h"

#include <QStringList>

#include <vector>

// The line step walked down a generated page with the finder alone, as the window would step it
// with the page drawn at its own size, and judged against the lines the page knows it has.
namespace linepages {

struct WalkResult {
    int lines = 0;    // written lines, in every column
    int missed = 0;   // written lines the finder found no line for
    int split = 0;    // found lines more than one for a written line
    int steps = 0;    // steps judged (not those across a blank stretch)
    int good = 0;     // of them, those that brought the next line within 4 pixels of the slot
    int skipped = 0;  // lines a step went past
    int crossing = 0; // steps across a blank stretch, not judged
    std::vector<double> stepMs; // what each step cost, given the profile
    QStringList failures;

    void add(const WalkResult &other);
};

// Walks every column of the page from its first line to its last, one step a line. profile: the
// page's ink profile, made from page.image; drawn: screen pixels per page pixel, for what counts
// as close on screen.
WalkResult walkPage(const Page &page, const InkProfile &profile, double drawn = 1);

} // namespace linepages
