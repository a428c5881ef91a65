#include "app/picturemenu/picturemenuclicks.h"
#include "platform/handlerguard.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

PictureMenuClicks::PictureMenuClicks(QWidget &window, QWidget &picture, QWidget &banner,
                                     std::function<QList<PictureCommandGroup>()> commands)
    : m_window(window), m_picture(picture), m_banner(banner), m_commands(std::move(commands)) {}

void PictureMenuClicks::popup(QPoint globalPosition) {
    makePictureMenu(&m_window, m_commands())->popup(globalPosition);
}

bool PictureMenuClicks::onPicture(const QObject *watched, QPoint at) const {
    return watched == &m_picture || watched == &m_banner ||
           (watched == &m_window && !m_window.childAt(at));
}

bool PictureMenuClicks::handleEvent(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ContextMenu: {
        const auto *request = static_cast<QContextMenuEvent *>(event);
        // A click's own request comes at the press on X11 but after the release on Windows: the
        // menu opens at the release whichever comes, and only for a click (below).
        if (request->reason() == QContextMenuEvent::Mouse)
            return onPicture(watched, request->pos());
        // The menu key: here when the focus is on the picture, the window or a control without
        // a menu of its own, which passes the request on to the window.
        if (watched != &m_picture && watched != &m_banner && watched != &m_window)
            return false;
        platform::runGuarded([&] { popup(request->globalPos()); });
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton && onPicture(watched, mouse->position().toPoint()))
            m_press = mouse->globalPosition().toPoint();
        return false; // the drag handlers see it as ever
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // A press that moves on is a drag, and a menu under it would take its release as a
        // choice.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_press || !watched->isWidgetType() ||
            static_cast<QWidget *>(watched)->window() != &m_window)
            return false;
        const QPoint at = mouse->globalPosition().toPoint();
        if ((at - *m_press).manhattanLength() > QApplication::startDragDistance()) {
            m_press.reset();
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   mouse->button() == Qt::RightButton) {
            m_press.reset();
            platform::runGuarded([&] { popup(at); });
        }
        return false; // the drag handlers see it as ever
    }
    default:
        return false;
    }
}
