#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace platform {

// The busy cursor for as long as a scope lasts (a load or an export); the message boxes show
// the normal cursor while they are open.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// The normal cursor for as long as a scope lasts, inside a busy one (a modal box).
class NormalCursor {
public:
    NormalCursor() : m_busy(QGuiApplication::overrideCursor() != nullptr) {
        if (m_busy)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursor() {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    NormalCursor(const NormalCursor &) = delete;
    NormalCursor &operator=(const NormalCursor &) = delete;

private:
    bool m_busy;
};

} // namespace platform
