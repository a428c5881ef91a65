#pragma once

#include "app/pageviews/pageviewstore.h"

#include <QObject>
#include <QTimer>

#include <functional>

// What the window keeps of page views: the views, and a moment's delay after a change of the
// view before it is noted (never on the path of a drag or a zoom step). The page on screen and
// its key are pages/' (PageOnScreen).
struct PageViewState {
    static constexpr int kSettleMs = 2000;
    static inline const QString kSection = QStringLiteral("pageViews");

    PageViewStore store;
    QTimer settled; // single shot: the view has not changed for a moment
};

// Reports moves and size changes of a widget: the picture's drags, pans, steps and zooms.
class ViewChangeWatcher : public QObject {
public:
    ViewChangeWatcher(QObject *watched, std::function<void()> changed, QObject *parent)
        : QObject(parent), m_changed(std::move(changed)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_changed;
};
