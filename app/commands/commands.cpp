/*
 * Runs commands from key presses and builds the picture's menu, both by walking the command table
 * and looking up what the window bound to each id. For keys, table order is precedence: the walk
 * ends at the first command that takes the press. A command without a binding is passed over in
 * both.
 */
#include "app/commands/commands.h"

#include "platform/handlerguard.h"
#include "platform/shortcutkey.h"

#include <QKeyEvent>

#include <algorithm>

void Commands::bind(CommandId id, std::function<void()> run, std::function<bool()> checked,
                    std::function<bool()> enabled) {
    // Replaces the id's whole entry, so an id has either run or onKey, not both. Which one is used
    // follows from the command's kind: Takes needs run, the other two need onKey, and a mismatch
    // is never called by a key.
    m_bindings[id] = Binding{std::move(run), nullptr, std::move(checked), std::move(enabled)};
}

void Commands::bindKeyHandler(CommandId id, std::function<bool(const QKeyEvent &)> onKey) {
    m_bindings[id] = Binding{nullptr, std::move(onKey), nullptr, nullptr};
}

const Commands::Binding *Commands::binding(CommandId id) const {
    const auto found = m_bindings.find(id);
    return found != m_bindings.end() ? &found->second : nullptr;
}

bool Commands::handleKey(const QKeyEvent &event, KeyFocus focus) const {
    // By the key's place, so that the commands work with a Cyrillic layout active too.
    const int key = platform::shortcutKey(event);
    const auto matches = [&](const CommandSpec &spec) {
        return std::any_of(spec.keys.cbegin(), spec.keys.cend(), [&](const CommandKey &place) {
            return keyMatches(place, key, event.modifiers(), focus);
        });
    };
    for (const CommandSpec &spec : commandTable()) {
        const Binding *bound = binding(spec.id);
        if (!bound)
            continue;
        switch (spec.kind) {
        case CommandKind::Takes:
            // Only the menu asks enabled; a key runs the command whatever it would say.
            if (bound->run && matches(spec)) {
                platform::runGuarded(bound->run);
                return true;
            }
            break;
        case CommandKind::Watches:
            // The handler's answer is dropped and the walk goes on, so a later command may still
            // take the same press.
            if (bound->onKey && matches(spec))
                platform::runGuarded([&] { bound->onKey(event); });
            break;
        case CommandKind::Defers: {
            // Only the focus is tested, not the key: whether the key is its own is for the handler
            // to tell.
            const bool mayFire =
                std::any_of(spec.keys.cbegin(), spec.keys.cend(),
                            [&](const CommandKey &place) { return placeFits(place.where, focus); });
            // Stays false if onKey throws before it answers, so the press is not counted as taken.
            bool taken = false;
            if (bound->onKey && mayFire)
                platform::runGuarded([&] { taken = bound->onKey(event); });
            if (taken)
                return true;
            break;
        }
        }
    }
    return false;
}

QList<PictureCommandGroup> Commands::pictureMenu() const {
    QList<PictureCommandGroup> groups;
    MenuGroup group = MenuGroup::None;
    for (const CommandSpec &spec : commandTable()) {
        const Binding *bound = binding(spec.id);
        if (spec.label.isEmpty() || !bound || !bound->run)
            continue;
        // A group starts wherever the table's group changes, so commands of one group must stand
        // together or the menu would split them.
        if (groups.isEmpty() || spec.group != group)
            groups << PictureCommandGroup();
        group = spec.group;
        // A copy, so the menu entry does not depend on the binding staying in the map. The check
        // mark and enabled state below are read now, once; a later change needs a new menu.
        const std::function<void()> run = bound->run;
        groups.last() << PictureCommand{
            spec.label, shownKey(spec), [run] { platform::runGuarded(run); },
            bound->checked ? std::optional<bool>(bound->checked()) : std::nullopt,
            bound->enabled ? bound->enabled() : true};
    }
    return groups;
}
