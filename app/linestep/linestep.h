#pragma once

#include "app/linestep/pageanalyser.h"

#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>

// What the window keeps for the line step (Alt+Enter) and typewriter mode.
struct LineStepState {
    static inline const QString kSection = QStringLiteral("lineStep");

    explicit LineStepState(std::function<void()> profileReady)
        : analyser(std::move(profileReady)) {}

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

    PageAnalyser analyser;
    bool typewriter = false;      // Enter at the end of the pane's text also steps a line
    bool used = false;            // stepped in this run: profiles are made as pages come up
    qint64 waitingPage = 0;       // the page whose profile the steps below wait for
    int waitingSteps = 0;         // steps asked for before it was made: +1 down, -1 back
    std::optional<View> lastView; // as the last step left it…
    double slot = 0;              // …with its line brought to this height in the window
};
