#include "app/commands/commands.h"
#include "app/picturemenu/picturemenu.h"
#include "app/unit1.h"
#include "platform/handlerguard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

// The picture's menu in the window: when a right-click opens it. What it lists, the table of
// commands says (commands/).

void TForm1::Image1ContextPopup(QPoint globalPosition) {
    makePictureMenu(this, Actions->pictureMenu())->popup(globalPosition);
}

bool TForm1::HandlePictureMenuEvent(QObject *watched, QEvent *event) {
    // On the picture, the banner lying on it, or the bare window where the picture was dragged
    // away; the pane and the other controls keep their own menus.
    const auto onPicture = [&](QPoint at) {
        return watched == ui.Image1 || watched == ui.Label1 || (watched == this && !childAt(at));
    };
    switch (event->type()) {
    case QEvent::ContextMenu: {
        const auto *request = static_cast<QContextMenuEvent *>(event);
        // A click's own request comes at the press on X11 but after the release on Windows: the
        // menu opens at the release whichever comes, and only for a click (below).
        if (request->reason() == QContextMenuEvent::Mouse)
            return onPicture(request->pos());
        // The menu key: here when the focus is on the picture, the window or a control without
        // a menu of its own, which passes the request on to the window.
        if (watched != ui.Image1 && watched != ui.Label1 && watched != this)
            return false;
        platform::runGuarded([&] { Image1ContextPopup(request->globalPos()); });
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && onPicture(mouse->position().toPoint()))
            PictureMenuPress = mouse->globalPosition().toPoint();
        return false; // the drag handlers see it as ever
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // A press that moves on is a drag, and a menu under it would take its release as a
        // choice.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!PictureMenuPress || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != this)
            return false;
        const QPoint at = mouse->globalPosition().toPoint();
        if ((at - *PictureMenuPress).manhattanLength() > QApplication::startDragDistance()) {
            PictureMenuPress.reset();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   mouse->button() == Qt::RightButton) {
            PictureMenuPress.reset();
            platform::runGuarded([&] { Image1ContextPopup(at); });
        }
        return false; // the drag handlers see it as ever
    }
    default:
        return false;
    }
}
