#pragma once

#include "app/commands/commandtable.h"
#include "app/picturemenu/picturemenu.h"

#include <functional>
#include <map>

class QKeyEvent;

// The table's commands bound to what does them: the window binds each once, and the key
// presses and the picture's menu come here.
class Commands {
public:
    // A command that takes its key (and runs from the menu). checked: a switch's state, for its
    // check mark; enabled: when the menu offers it, always if empty.
    void bind(CommandId id, std::function<void()> run, std::function<bool()> checked = {},
              std::function<bool()> enabled = {});
    // A command that watches or is deferred to: true when it took the key press.
    void bindKeyHandler(CommandId id, std::function<bool(const QKeyEvent &)> onKey);

    // A key press that reached the window first: true when a command took it. Each command
    // runs inside the handler guard.
    bool handleKey(const QKeyEvent &event, KeyFocus focus) const;

    // The picture's menu: the table's labelled commands in its order and groups.
    QList<PictureCommandGroup> pictureMenu() const;

private:
    struct Binding {
        std::function<void()> run;
        std::function<bool(const QKeyEvent &)> onKey;
        std::function<bool()> checked;
        std::function<bool()> enabled;
    };
    const Binding *binding(CommandId id) const;
    std::map<CommandId, Binding> m_bindings;
};
