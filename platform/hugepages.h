#pragma once

namespace platform {

// Page faults on fresh memory dominate the big operations (a 20 MB text taken out of the pane,
// a decoded page picture): backing the allocator's large blocks with transparent huge pages
// makes them several times cheaper. glibc reads that setting only at process start, so this
// restarts the process once with it set. Call first thing in main(); returns if not needed.
void preferTransparentHugePages(char *argv[]);

} // namespace platform
