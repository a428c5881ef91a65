/*
 * Lets a text pane take old letters from the keyboard. The constructor fills one LetterTable from
 * the resource built into the program and then from the user's file; after that
 * handleOldLetterKey() looks up each key event it is given and inserts the letter found. Trouble
 * with the user's file is gathered as text and shown later, from the event loop.
 */
#include "app/oldletters/oldletterkeys.h"
#include "platform/handlerguard.h"
#include "platform/memoedit.h"
#include "platform/messagebox.h"
#include "platform/pathform.h"
#include "platform/shortcutkey.h"
#include "platform/textfiles.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>

namespace {

// Far more than a table of keys needs: a larger file is not one.
constexpr qint64 kLargestUserTable = 64 * 1024;

// Problems in the shipped table are dropped here, and a resource that does not open gives no keys.
QList<OldLetterKey> shippedLetters() {
    QFile shipped(QStringLiteral(":/oldletters.txt"));
    if (!shipped.open(QIODevice::ReadOnly))
        return {};
    return parseLetterTable(shipped.readAll()).keys;
}

} // namespace

OldLetterKeys::OldLetterKeys(platform::MemoEdit &pane, const QString &configFolder) : m_pane(pane) {
    // The shipped keys go first, because add() lets later entries win.
    m_letters.add(shippedLetters());
    addUserTable(configFolder);
}

void OldLetterKeys::addUserTable(const QString &configFolder) {
    if (configFolder.isEmpty())
        return;
    const QString path =
        platform::systemPathForm(QDir(configFolder).filePath(QStringLiteral("oldletters.txt")));
    QString problems;
    try {
        const QByteArray systemPath = platform::ToSystemPath(path);
        // Having no table of one's own is no error: nothing is told.
        if (!platform::regularFileExists(systemPath))
            return;
        const QByteArray bytes = platform::readRegularFile(
            systemPath, kLargestUserTable, platform::FileErrorTexts::Stream, path,
            QStringLiteral("Файл слишком велик для таблицы старых букв"));
        const ParsedLetterTable table = parseLetterTable(bytes);
        // Good lines count even when others are malformed; if reading throws, this is not reached
        // and the shipped keys stay as they were.
        m_letters.add(table.keys);
        if (!table.problems.isEmpty())
            problems = tableProblemsText(path, table.problems);
    } catch (const std::exception &error) {
        problems = QStringLiteral("Таблица старых букв «%1» не прочитана: %2\nРаботают клавиши, "
                                  "заданные в программе.")
                       .arg(path, QString::fromUtf8(error.what()));
    }
    if (problems.isEmpty())
        return;
    // Told once the window is up, so the box has a window to belong to.
    QTimer::singleShot(
        0, this, [problems] { platform::runGuarded([&] { platform::ShowMessage(problems); }); });
}

bool OldLetterKeys::handleOldLetterKey(const QKeyEvent &event) {
    // By the key's place, as the other shortcuts: the same letter in every layout.
    const QString letter = m_letters.letterFor(platform::shortcutKey(event), event.modifiers());
    if (letter.isEmpty())
        return false;
    m_pane.insertPlainText(letter);
    return true;
}
