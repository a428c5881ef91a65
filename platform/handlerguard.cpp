#include "platform/handlerguard.h"

#include "platform/messagebox.h"

#include <cstdlib>

namespace platform {

void reportHandlerFailure(const QString &message) {
    if (showErrorBox(message) == ErrorChoice::Kill)
        std::_Exit(1); // "kill the program": no cleanup, no further events
}

} // namespace platform
