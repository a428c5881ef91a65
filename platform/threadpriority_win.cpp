/*
 * Lowers the calling thread's priority through Win32.
 */
#include "platform/threadpriority.h"

#include <windows.h>

namespace platform {

// Threads started from this one don't inherit the level.
void lowerThisThreadsPriority() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

} // namespace platform
