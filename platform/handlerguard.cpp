#include "platform/handlerguard.h"

#include "platform/messagebox.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace platform {

namespace {

// UI thread only, as the box is.
std::vector<std::pair<const void *, std::function<void()>>> &beforeKill() {
    static std::vector<std::pair<const void *, std::function<void()>>> actions;
    return actions;
}

} // namespace

void registerBeforeKill(const void *owner, std::function<void()> action) {
    beforeKill().emplace_back(owner, std::move(action));
}

void unregisterBeforeKill(const void *owner) {
    std::erase_if(beforeKill(), [owner](const auto &entry) { return entry.first == owner; });
}

void reportHandlerFailure(const QString &message) {
    if (showErrorBox(message) != ErrorChoice::Kill)
        return;
    for (const auto &entry : beforeKill())
        entry.second();
    std::_Exit(1); // "kill the program": no cleanup, no further events
}

} // namespace platform
