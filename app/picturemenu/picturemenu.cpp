/*
 * Turns groups of commands into a popup in one pass, relaying each action's trigger through the
 * event loop to the command's own function.
 */
#include "app/picturemenu/picturemenu.h"

#include <QMenu>
#include <QTimer>

QMenu *makePictureMenu(QWidget *parent, const QList<PictureCommandGroup> &groups) {
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->setAccessibleName(QStringLiteral("Команды изображения"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const PictureCommandGroup &group : groups) {
        if (group.isEmpty())
            continue;
        // Added before a group rather than after it, so empty groups leave no leading, doubled or
        // trailing line.
        if (!menu->actions().isEmpty())
            menu->addSeparator();
        for (const PictureCommand &command : group) {
            QAction *action = menu->addAction(command.text);
            // Shown in the menu and read by screen readers; effective only inside the open
            // menu, so that a key is never taken twice.
            action->setShortcut(command.key);
            action->setShortcutContext(Qt::WidgetShortcut);
            action->setShortcutVisibleInContextMenu(true);
            action->setEnabled(command.enabled);
            // Tests whether a state is given, not its value: a switch that is off still becomes
            // checkable.
            if (command.checked) {
                action->setCheckable(true);
                action->setChecked(*command.checked);
            }
            const std::function<void()> run = command.run;
            // The zero timer waits for the event loop; with the parent as context, the run is
            // dropped if the parent is gone.
            QObject::connect(action, &QAction::triggered, parent,
                             [parent, run] { QTimer::singleShot(0, parent, run); });
        }
    }
    return menu;
}
