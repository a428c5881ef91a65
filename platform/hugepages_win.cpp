#include "platform/hugepages.h"

namespace platform {

// The C runtime here has no tunables and large pages need a privilege: nothing to prefer.
void preferTransparentHugePages(char *[]) {}

} // namespace platform
