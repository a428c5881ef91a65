#pragma once

#include "app/picturemenu/picturemenu.h"

#include <QPoint>

#include <functional>
#include <optional>

class QEvent;
class QObject;
class QWidget;

// When the picture's menu opens: a right-click on the picture, on the banner lying on it or on
// the bare window where the picture was dragged away, and the menu key where the focus has no
// menu of its own. The pane and the other controls keep their own menus.
class PictureMenuClicks {
public:
    // commands: what the menu lists, asked afresh each time it opens.
    PictureMenuClicks(QWidget &window, QWidget &picture, QWidget &banner,
                      std::function<QList<PictureCommandGroup>()> commands);

    // Seen by the window's event filter; true when the event was taken here.
    bool handleEvent(QObject *watched, QEvent *event);
    void popup(QPoint globalPosition); // the menu, now, at that place

private:
    bool onPicture(const QObject *watched, QPoint at) const;

    QWidget &m_window;
    QWidget &m_picture;
    QWidget &m_banner;
    std::function<QList<PictureCommandGroup>()> m_commands;
    std::optional<QPoint> m_press; // a right press on the picture; its release opens the menu
                                   // unless the mouse moved away
};
