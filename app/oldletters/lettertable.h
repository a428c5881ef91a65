#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <Qt>

// The old letters (ѣ, і, ѳ, ѵ…) typed with Ctrl+Alt and a key of the letter block: Ctrl+Alt+key
// types the small letter, Ctrl+Alt+Shift+key the capital. A table line names the key by the
// Russian letter on it, or by the Latin one on the same key: the keys are physical, so they type
// the same letter whichever layout is active.
//
// Table format (UTF-8, one key a line; blank lines and lines starting with # are skipped):
//     key small [capital]
// separated by spaces or tabs; a letter is the character itself or its code as U+0483.

struct OldLetterKey {
    int latinKey = 0; // the key's Qt::Key in the US layout (Qt::Key_M for ь)
    QString small;
    QString capital; // the small letter again when the line gives none
    int line = 0;    // one-based line of the table that named it
};

struct TableProblem {
    int line = 0; // one-based
    QString what;
};

struct ParsedLetterTable {
    QList<OldLetterKey> keys;
    QList<TableProblem> problems; // each malformed line, skipped; the others still count
};

ParsedLetterTable parseLetterTable(QByteArrayView bytes);

// The US-layout Qt::Key of the physical key behind a key event's key(): a Latin key as it is,
// its shifted symbol (~ for `), or the Cyrillic letter the Russian layout has on that key (Qt
// reports letters as capitals); 0 for keys outside the letter block.
int letterBlockKey(int reportedKey);

// The keys in force: the shipped table, extended by the user's.
class LetterTable {
public:
    // A key already present takes the later table's letters.
    void add(const QList<OldLetterKey> &keys);
    // What a key press types: empty unless it is Ctrl+Alt(+Shift) with a key of the table.
    QString letterFor(int reportedKey, Qt::KeyboardModifiers modifiers) const;
    const QList<OldLetterKey> &keys() const { return m_keys; }

private:
    QList<OldLetterKey> m_keys;
};

// The box for a table with malformed lines: the file, each line and what is wrong with it.
QString tableProblemsText(const QString &fileName, const QList<TableProblem> &problems);
