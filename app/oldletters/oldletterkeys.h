#pragma once

#include "app/oldletters/lettertable.h"

#include <QObject>
#include <QString>

class QKeyEvent;
namespace platform {
class MemoEdit;
}

// The old letters typed into the pane with Ctrl+Alt and a key of the letter block: the shipped
// keys, extended by the user's table in the config folder. A table that cannot be read, or has
// malformed lines, is told in a box once the window is up.
class OldLetterKeys : public QObject {
    Q_OBJECT

public:
    // configFolder: where the user's oldletters.txt may lie; empty for the shipped keys alone.
    OldLetterKeys(platform::MemoEdit &pane, const QString &configFolder);

    bool handleOldLetterKey(const QKeyEvent &event); // true when the key typed an old letter

private:
    void addUserTable(const QString &configFolder);

    platform::MemoEdit &m_pane;
    LetterTable m_letters; // the keys in force
};
