/*
 * Finds the key a shortcut is matched on, replacing a non-Latin character by the US key at the
 * same physical place. The platform's name decides which native field of the event is read and
 * which table looks it up, so the two choices must agree.
 */
#include "platform/shortcutkey.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace platform {

namespace {

// What the platform plugin puts into the native fields.
KeyCodes systemKeyCodes() {
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("xcb") || name.startsWith(QLatin1String("wayland")))
        return KeyCodes::Xkb;
    if (name == QLatin1String("windows"))
        return KeyCodes::VirtualKey;
    return KeyCodes::None;
}

// A character beyond Latin-1: Cyrillic, Greek… Qt's keys for other keys start at Key_Escape.
bool isNonLatinCharacter(int key) {
    return key > 0xff && key < Qt::Key_Escape;
}

} // namespace

int shortcutKey(int key, Qt::KeyboardModifiers modifiers, KeyCodes codes, quint32 nativeCode) {
    // Returning early keeps other Latin layouts on their own letters rather than the US places.
    if (!isNonLatinCharacter(key))
        return key;
    const bool shift = modifiers & Qt::ShiftModifier;
    int latin = 0;
    switch (codes) {
    case KeyCodes::None:
        break;
    case KeyCodes::Xkb:
        latin = usKeyAtXkbKeycode(nativeCode, shift);
        break;
    case KeyCodes::VirtualKey:
        latin = usKeyAtVirtualKey(nativeCode, shift);
        break;
    }
    // The tables give 0 for a place they do not know, and None leaves it 0; the event's own key
    // then stands.
    return latin != 0 ? latin : key;
}

int shortcutKey(const QKeyEvent &event) {
    const KeyCodes codes = systemKeyCodes();
    const quint32 nativeCode =
        codes == KeyCodes::VirtualKey ? event.nativeVirtualKey() : event.nativeScanCode();
    return shortcutKey(event.key(), event.modifiers(), codes, nativeCode);
}

} // namespace platform
