#include "platform/shortcutkey.h"

// The US layout by Windows virtual-key code. The Cyrillic layouts give the letter and
// punctuation keys the US key's VK_ code, so the code names the place. Plain data: built and
// tested on every system.

namespace platform {

namespace {

struct OemKey {
    quint32 virtualKey;
    char plain;
    char shifted;
};

// VK_OEM_1 … VK_OEM_7 and the four named ones, at their US places.
constexpr OemKey UsOemKeys[] = {
    {0xBA, ';', ':'},  {0xBB, '=', '+'}, {0xBC, ',', '<'},  {0xBD, '-', '_'},
    {0xBE, '.', '>'},  {0xBF, '/', '?'}, {0xC0, '`', '~'},  {0xDB, '[', '{'},
    {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
};

constexpr char ShiftedDigits[] = ")!@#$%^&*("; // Shift+0 … Shift+9

} // namespace

int usKeyAtVirtualKey(quint32 virtualKey, bool shift) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') // VK_A … VK_Z are the capital letters' codes
        return int(virtualKey);
    if (virtualKey >= '0' && virtualKey <= '9')
        return shift ? ShiftedDigits[virtualKey - '0'] : int(virtualKey);
    for (const OemKey &key : UsOemKeys) {
        if (key.virtualKey == virtualKey)
            return shift ? key.shifted : key.plain;
    }
    return 0;
}

} // namespace platform
