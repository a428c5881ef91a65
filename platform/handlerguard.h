#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <new>

namespace platform {

// Shows the error box for a message that left a handler; Cancel ends the process at once, once
// what was registered to run before that has run.
void reportHandlerFailure(const QString &message);

// Work that must be done before the error box's Cancel ends the process (keeping a copy of the
// user's unsaved text), registered by its owner for the owner's lifetime. It must be bounded in
// time and must not throw.
void registerBeforeKill(const void *owner, std::function<void()> action);
void unregisterBeforeKill(const void *owner);

// Every handler runs inside this guard, so that no exception crosses Qt's event loop.
template <typename Handler> void runGuarded(Handler &&handler) {
    try {
        handler();
    } catch (const std::bad_alloc &) {
        reportHandlerFailure(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        reportHandlerFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        reportHandlerFailure(QStringLiteral("Unknown exception"));
    }
}

} // namespace platform
