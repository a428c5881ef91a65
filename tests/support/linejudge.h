#pragma once

#include "linepages.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace testsupport {

// Judges line steps on a generated page against the lines it knows it has: after each step,
// the next line must lie within the tolerance of where the current one lay before. Across a
// blank stretch or a picture, the steps must each be shorter than the longest allowed, until
// the next line lands where the last one lay.
class LineStepJudge {
public:
    static constexpr double kTolerance = 4.0;

    // pitch: the page's median pitch on screen; a gap beyond nearly two of them may be crossed
    // in several steps.
    LineStepJudge(size_t firstLine, double pitch) : m_current(firstLine), m_pitch(pitch) {}

    // The lines' heights on screen before and after one step.
    void judge(const std::vector<double> &before, const std::vector<double> &after);
    bool finished(size_t lines) const { return m_current + 1 >= lines; }

    int steps() const { return m_steps; }
    int good() const { return m_good; }
    int crossingSteps() const { return m_crossing; } // steps over blank stretches, not judged
    const QStringList &failures() const { return m_failures; }

private:
    size_t m_current;
    double m_pitch;
    bool m_inGap = false; // crossing a blank stretch
    double m_slot = 0;    // where the current line lay when the step (or crossing) began
    int m_steps = 0;
    int m_good = 0;
    int m_crossing = 0;
    QStringList m_failures;
};

// Where each line of one of the page's columns lies on screen: the middle of its core at the
// middle of its part within the columns [left, right) of the page (on a tilted page, carried
// along the tilt to the middle of those columns, where every line is measured alike), for a
// page drawn at scale with its top at top.
std::vector<double> linesOnScreen(const linepages::Page &page, double top, double scale,
                                  double left, double right, size_t column = 0);

} // namespace testsupport
