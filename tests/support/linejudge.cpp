/*
 * Follows one current line down a column and checks, step by step, that the next line lands where
 * that one lay. linesOnScreen turns a page into heights; judge compares two such lists, so index k
 * must mean the same line in both. The current line, its slot and the counts carry over from call
 * to call.
 */
#include "support/linejudge.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

// A gap this many pitches wide may hold no line within a step's reach.
constexpr double kGapInPitches = 1.9;
// The longest step allowed: two pitches, and what measuring the pitch may miss.
constexpr double kLongestStepInPitches = 2.1;

} // namespace

void LineStepJudge::judge(const std::vector<double> &before, const std::vector<double> &after) {
    const size_t k = m_current;
    if (k + 1 >= before.size())
        return;
    if (!m_inGap)
        m_slot = before[k];
    const double moved = before[k] - after[k];
    const double next = after[k + 1] - m_slot;
    // With a pitch of 20, lines at 100 and 170 make a gap (70 > 38). A step of 40 leaves the next
    // line at 130, still crossing; a further 30 brings it to 100, a good landing. The slot stays
    // 100 throughout.
    const bool gap = before[k + 1] - before[k] > kGapInPitches * m_pitch || m_inGap;
    if (gap) {
        if (moved <= 0 || moved > kLongestStepInPitches * m_pitch + 1)
            m_failures << QStringLiteral("line %1: a step of %2 px across a blank stretch")
                              .arg(k)
                              .arg(moved);
        if (std::abs(next) <= kTolerance) {
            ++m_steps;
            ++m_good;
            m_current = k + 1;
            m_inGap = false;
        } else if (next < -kTolerance) {
            ++m_steps;
            m_failures << QStringLiteral("line %1: the line after the blank stretch is %2 px off")
                              .arg(k + 1)
                              .arg(next, 0, 'f', 1);
            m_current = k + 1;
            m_inGap = false;
        } else {
            ++m_crossing;
            m_inGap = true;
        }
        return;
    }
    ++m_steps;
    // Which line now lies nearest to where the current one lay.
    size_t nearest = 0;
    for (size_t i = 1; i < after.size(); ++i) {
        if (std::abs(after[i] - m_slot) < std::abs(after[nearest] - m_slot))
            nearest = i;
    }
    const double off = after[nearest] - m_slot;
    if (nearest == k + 1 && std::abs(off) <= kTolerance) {
        ++m_good;
    } else {
        m_failures << QStringLiteral("line %1: the step brought line %2 there, %3 px off")
                          .arg(k)
                          .arg(nearest)
                          .arg(off, 0, 'f', 1);
    }
    // At least k + 1, so a step that went nowhere fails once and judging still moves on.
    m_current = std::max(nearest, k + 1);
}

std::vector<double> linesOnScreen(const linepages::Page &page, double top, double scale,
                                  double left, double right, size_t column) {
    std::vector<double> heights;
    for (const linepages::TextLine &line : page.lines) {
        if (line.column != column)
            continue;
        const double from = std::max(line.x0, left), to = std::min(line.x1, right);
        const double x = from < to ? (from + to) / 2 : (line.x0 + line.x1) / 2;
        // With skew 0.01, columns 0 to 1000 and a line from 100 to 300, x is 200 and the carry is
        // 3.
        const double y = line.coreMiddleAt(x) + page.skew * ((left + right) / 2 - x);
        heights.push_back(top + y * scale);
    }
    return heights;
}

} // namespace testsupport
