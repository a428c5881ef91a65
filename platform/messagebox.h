#pragma once

#include <QString>

namespace platform {

// The application title: the caption of every message and error box.
inline const QString kApplicationTitle = QStringLiteral("Quillora");

// The simple modal notice: no icon, one "&OK" button; Enter, Esc and close all dismiss it.
void ShowMessage(const QString &text);

// What the error box shows for an exception's message.
QString errorBoxText(const QString &message);

enum class ErrorChoice { Ignore, Kill };
// The modal error box with OK (go on) and Cancel (end the program); Esc and close mean Cancel.
ErrorChoice showErrorBox(const QString &message);

} // namespace platform
