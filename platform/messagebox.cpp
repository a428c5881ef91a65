/*
 * Builds the program's modal boxes and turns the button pressed into a plain return value. Each
 * box lives on the stack and runs through exec(), so the caller waits until the user has answered.
 * Every box names its escape button itself, which gives Esc and the close button a defined answer.
 * showErrorBox takes its wording from errorBoxText, and reportHandlerFailure ends the process when
 * the answer is Kill.
 */
#include "platform/messagebox.h"

#include "platform/busycursor.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

void ShowMessage(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ShowMessageBox"));
    // Without this Qt guesses the format, and a text that looks like HTML would be rendered as
    // markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    // Must stay in scope until exec() returns, so that it covers the whole time the box is open.
    NormalCursor normal;
    box.exec();
}

bool AskTwoChoices(QWidget *parent, const QString &text, const QString &defaultChoice,
                   const QString &otherChoice) {
    QMessageBox box(QMessageBox::Question, kApplicationTitle, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *first = box.addButton(defaultChoice, QMessageBox::AcceptRole);
    box.addButton(otherChoice, QMessageBox::DestructiveRole);
    box.setDefaultButton(first);
    box.setEscapeButton(first);
    NormalCursor normal;
    box.exec();
    // Esc and close count as a click on the escape button, which is first, so they give true as
    // well.
    return box.clickedButton() == first;
}

int AskChoices(QWidget *parent, const QString &text, const QStringList &choices, int defaultChoice,
               int escapeChoice) {
    QMessageBox box(QMessageBox::Warning, kApplicationTitle, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("QuestionBox"));
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton *> buttons;
    for (const QString &choice : choices)
        buttons.append(box.addButton(choice, QMessageBox::ActionRole));
    // value() gives null for an index outside the list, where operator[] would read out of bounds.
    box.setDefaultButton(buttons.value(defaultChoice));
    box.setEscapeButton(buttons.value(escapeChoice));
    NormalCursor normal;
    box.exec();
    // The index follows the order of choices: a click on the second button gives 1. A button not
    // in the list gives -1, which becomes escapeChoice.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return chosen < 0 ? escapeChoice : int(chosen);
}

QString errorBoxText(const QString &message) {
    // "Disk Full" becomes "Disk Full." while a message that already ends in a full stop keeps just
    // that one.
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Cancel to kill the program.");
}

ErrorChoice showErrorBox(const QString &message) {
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, errorBoxText(message),
                    QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    NormalCursor normal;
    // The close button ends the box without a button: count it as Cancel.
    return box.exec() == QMessageBox::Ok ? ErrorChoice::Ignore : ErrorChoice::Kill;
}

} // namespace platform
