#include "platform/pdfscan.h"

namespace platform {

std::optional<ScannedPage> scannedPageOf(const QString &, int) {
    return std::nullopt; // this build shows no PDF
}

} // namespace platform
