#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void lowerThisThreadsPriority() {
    // On Linux the nice value belongs to the thread; the threads it starts inherit it.
    [[maybe_unused]] const int lowered = ::setpriority(PRIO_PROCESS, ::gettid(), 10);
}

} // namespace platform
