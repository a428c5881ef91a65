#pragma once

#include "app/linestep/pageanalyser.h"

#include <QObject>
#include <QPoint>
#include <QSize>

#include <optional>

class QKeyEvent;
class QWidget;
class SettingsStore;
namespace platform {
class MemoEdit;
class PictureBox;
} // namespace platform

// The line step (Alt+Enter brings the next text line of the page to where the current one lies,
// Alt+Shift+Enter the previous one) and typewriter mode (Enter at the end of the pane's text
// also steps a line). Pages are analysed on a thread of its own, which stops with this.
class LineStep : public QObject {
public:
    // window: the picture is moved within it, and its focus says whether the pane is typed in.
    LineStep(platform::PictureBox &picture, platform::MemoEdit &pane, QWidget &window,
             SettingsStore &settings, QObject *parent = nullptr);

    void step(int direction); // 1: the next line, -1: the previous one
    void prepare();           // a page came up or turned: its profile is made ahead if in use
    void switchTypewriterMode();
    bool typewriter() const { return m_typewriter; }
    bool isTypewriterEnter(const QKeyEvent &event) const;

    // The line the last step brought to its slot, in the picture box's coordinates: its middle
    // and its pitch. None before a step, after a step that found no line, or once the page, its
    // turn or its zoom changed (a drag keeps it: the line moves with the picture).
    struct LineBand {
        double center = 0;
        double height = 0;
    };
    std::optional<LineBand> currentLine() const;

private:
    static inline const QString kSection = QStringLiteral("lineStep");

    // Everything a step's result depends on besides the page's ink: while it stays the same,
    // the next step brings its line to where the last one brought its line.
    struct View {
        qint64 page = 0; // the analysed picture's cache key: the page and its turn
        QPoint picture;
        QSize pictureSize;
        QPoint pane;
        QSize window;
        bool operator==(const View &) const = default;
    };

    void profileReady(); // a page's profile was made: the steps waiting for it are made
    void stepOn(const InkProfile &profile, const QImage &source, int direction);

    platform::PictureBox &m_picture;
    platform::MemoEdit &m_pane;
    QWidget &m_window;
    SettingsStore &m_settings;
    bool m_typewriter = false;      // Enter at the end of the pane's text also steps a line
    bool m_used = false;            // stepped in this run: profiles are made as pages come up
    qint64 m_waitingPage = 0;       // the page whose profile the steps below wait for
    int m_waitingSteps = 0;         // steps asked for before it was made: +1 down, -1 back
    std::optional<View> m_lastView; // as the last step left it…
    double m_slot = 0;              // …with its line brought to this height in the window
    struct LandedLine {
        qint64 page = 0;
        QSize pictureSize;
        LineBand band;
    };
    std::optional<LandedLine> m_landed; // the line the last step brought to the slot
    PageAnalyser m_analyser; // last: its thread stops before the state it reports to goes
};
