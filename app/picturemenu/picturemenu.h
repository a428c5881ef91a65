#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

// The menu a right-click on the picture opens: every picture command with its key, so that the
// commands of a window without a menu bar can be found.

struct PictureCommand {
    QString text;              // as the menu shows it
    QKeySequence key;          // the key that does the same, shown beside it; empty when none
    std::function<void()> run; // called once the menu has closed
    std::optional<bool> checked = std::nullopt; // a switch's state; none for a plain command
    bool enabled = true;
};
using PictureCommandGroup = QList<PictureCommand>; // parted from the next by a separator

// A menu of these commands, named PopupMenu1, deleted once closed. The keys are shown, not bound:
// the window's key handling does that whatever has the focus. A command runs after the menu
// has closed and given back the pointer and keyboard, so a dialog it opens gets them.
QMenu *makePictureMenu(QWidget *parent, const QList<PictureCommandGroup> &groups);
