/*
 * Ends the process at once while abandoned workers run.
 */
#include "app/prefetch/programend.h"

#include "app/prefetch/pageprefetcher.h"

#include <cstdio>
#include <cstdlib>

void endNowIfDecodesLeftRunning(int code) {
    if (PagePrefetcher::workersLeftRunning() > 0) {
        // _Exit may leave stdio buffers unwritten.
        std::fflush(nullptr);
        std::_Exit(code);
    }
}
