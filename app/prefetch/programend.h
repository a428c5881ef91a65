#pragma once

// Called once the window is gone. A page decode left to finish on its own after the window
// closed (one that cannot be stopped) may still use the libraries' static state, which a normal
// exit tears down: then the program ends here with this code, without that tear-down, which has
// nothing left to keep (files are written and closed as they are saved). Otherwise it returns.
void endNowIfDecodesLeftRunning(int code);
