#pragma once

#include <QString>
#include <exception>
#include <new>

namespace platform {

// Shows the error box for a message that left a handler; Cancel ends the process at once.
void reportHandlerFailure(const QString &message);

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
