#pragma once

namespace platform {

// Puts the calling thread below the window's thread: work done beside the window (a recovery
// copy, pages decoded ahead) must never take a core from the typing.
void lowerThisThreadsPriority();

} // namespace platform
