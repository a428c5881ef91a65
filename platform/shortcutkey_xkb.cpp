#include "platform/shortcutkey.h"

#include <string_view>

// The US layout by xkb keycode (evdev code + 8), as X11 and Wayland number the keys: four rows
// of the main block, each a run of consecutive keycodes. Letters as Qt names them (Key_Q is
// 'Q'); the other keys' Qt keys are their ASCII codes.

namespace platform {

namespace {

struct KeyRow {
    quint32 firstKeycode;
    std::string_view plain;
    std::string_view shifted;
};

constexpr KeyRow UsRows[] = {
    {10, "1234567890-=", "!@#$%^&*()_+"},
    {24, "QWERTYUIOP[]", "QWERTYUIOP{}"},
    {38, "ASDFGHJKL;'`", "ASDFGHJKL:\"~"},
    {51, "\\ZXCVBNM,./", "|ZXCVBNM<>?"},
};

} // namespace

int usKeyAtXkbKeycode(quint32 keycode, bool shift) {
    for (const KeyRow &row : UsRows) {
        if (keycode >= row.firstKeycode && keycode - row.firstKeycode < row.plain.size())
            return (shift ? row.shifted : row.plain)[keycode - row.firstKeycode];
    }
    return 0;
}

} // namespace platform
