#pragma once

#include <Qt>
#include <QtGlobal>

class QKeyEvent;

// Shortcuts by the key's place: people who type Cyrillic press Ctrl+S and Alt+<letter> on the
// same physical keys as everyone else, with the Russian layout active. Every shortcut of the
// window is matched on shortcutKey(), never on QKeyEvent::key() alone.

namespace platform {

// How a system numbers its physical keys in QKeyEvent's native fields.
enum class KeyCodes {
    None,       // nothing to go by: synthetic events, the offscreen platform
    Xkb,        // X11 and Wayland: nativeScanCode() is the xkb keycode (evdev code + 8)
    VirtualKey, // Windows: nativeVirtualKey() is the VK_ code, at the US key's place in
                // the Cyrillic layouts
};

// The key a shortcut is matched on. The event's own key when it is Latin (Latin-1) or no
// character at all (arrows, PageDown, F-keys…); for a character of another script, the key
// the US layout has on the same physical key: Alt+ы gives Qt::Key_S. With Shift, the US
// layout's shifted symbol (Shift+№ gives Key_NumberSign), as Qt gives for Ctrl on X11.
// A key with no US counterpart keeps its own key. Only what a shortcut sees changes: the
// event itself, and so what the text fields type, stays as it came.
int shortcutKey(const QKeyEvent &event);

// The same from an event's parts.
int shortcutKey(int key, Qt::KeyboardModifiers modifiers, KeyCodes codes, quint32 nativeCode);

// The key the US layout has at a physical key, Shift held or not; 0 for a key it does not
// have there. One table per way of numbering the keys.
int usKeyAtXkbKeycode(quint32 keycode, bool shift);    // shortcutkey_xkb.cpp
int usKeyAtVirtualKey(quint32 virtualKey, bool shift); // shortcutkey_win.cpp

} // namespace platform
