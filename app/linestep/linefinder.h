#pragma once

#include "app/linestep/inkprofile.h"

#include <optional>
#include <vector>

// Finding the text lines in a page's ink profile and the step from one line to the next.
// Positions are in profile pixels (rows of the analysed picture), down is positive.

struct FoundLine {
    double center = 0; // the middle of its core, the band of its small letters
    double ink = 0;    // the smoothed ink there
};

enum class InkKind { Writing, Ruled };

// The ink of each row over the columns [firstColumn, lastColumn), every strip shifted by the
// page's skew so that a row is level at the middle of those columns.
std::vector<double> rowInk(const InkProfile &profile, double firstColumn, double lastColumn,
                           InkKind kind = InkKind::Writing);

// The text lines of a row profile, top to bottom, at the pitch of these rows' own lines.
// columns: how many columns were summed; pitchHint: the page's line pitch, or 0 when not known
// yet, for rows with too few lines to measure theirs; ruled: the rows' ink in long runs over the
// same columns (none when empty): no line is found inside a picture.
std::vector<FoundLine> findLines(const std::vector<double> &ink, double columns, double pitchHint,
                                 const std::vector<double> &ruled = {});

// The dominant distance between lines in a row profile, or 0 when it shows no rhythm.
double dominantPitch(const std::vector<double> &ink);

struct StepRequest {
    int direction = 1;          // 1: the next line comes up, -1: the previous one comes down
    double paneTop = 0;         // the text pane's top edge
    std::optional<double> slot; // where the last step put a line, while nothing else moved
    double pitch = 0;           // the page's median pitch, or the fallback step; above 0
};

struct StepPlan {
    double distance = 0;        // how far the picture moves up (negative: down)
    std::optional<double> slot; // the height lines are brought to (before the move)
    bool onLine = false;        // false: no line to step to, a fallback step
};

// The current line is the lowest whole line above the pane, unless a slot is given; the step
// brings the next (or previous) line to where it lies. Where none is found within two pitches,
// the step is one pitch; never more than two pitches.
StepPlan planLineStep(const std::vector<FoundLine> &lines, const StepRequest &request);
