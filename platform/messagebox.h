#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

// The application title: the caption of every message and error box.
inline const QString kApplicationTitle = QStringLiteral("Quillora");

// The simple modal notice: no icon, one "&OK" button; Enter, Esc and close all dismiss it.
void ShowMessage(const QString &text);

// A question with two choices over a parent window; true for the first, which is the default
// (Enter) and also what Esc and the close button choose.
bool AskTwoChoices(QWidget *parent, const QString &text, const QString &defaultChoice,
                   const QString &otherChoice);

// A question with several choices, the first button first; the index of the one chosen. Enter
// takes defaultChoice; Esc and the close button take escapeChoice.
int AskChoices(QWidget *parent, const QString &text, const QStringList &choices, int defaultChoice,
               int escapeChoice);

// What the error box shows for an exception's message.
QString errorBoxText(const QString &message);

enum class ErrorChoice { Ignore, Kill };
// The modal error box with OK (go on) and Cancel (end the program); Esc and close mean Cancel.
ErrorChoice showErrorBox(const QString &message);

} // namespace platform
