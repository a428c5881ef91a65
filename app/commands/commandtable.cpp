/*
 * Holds the command table and the rules for matching a key press against it. The table is built at
 * first use: the fixed commands first, then the old letters' entry, whose keys are worked out from
 * what the others leave unused. Dispatch and lookup share keyMatches(), which compares key,
 * modifiers and focus, so a change there alters every command that is matched by key. The order of
 * the entries matters twice, for the menu and for which command gets a key first.
 */
#include "app/commands/commandtable.h"

#include "app/oldletters/lettertable.h"

namespace {

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kMeta = Qt::MetaModifier;
// The modifiers a key's match looks at; the keypad's and a group switch never change it.
constexpr Qt::KeyboardModifiers kCounted = kCtrl | kAlt | kShift | kMeta;

// The window's gestures come as they always have, with the logo key held or not.
CommandKey gesture(int key, Qt::KeyboardModifiers held, Qt::KeyboardModifiers free = {},
                   KeyPlace where = KeyPlace::Anywhere) {
    // Meta goes among the free modifiers, which the match ignores. It must therefore not be in
    // held too: a modifier in both could never match.
    return CommandKey{key, held, free | kMeta, where};
}

CommandKey alias(CommandKey key) {
    key.alias = true;
    return key;
}

QList<CommandKey> enterKeys(Qt::KeyboardModifiers held, Qt::KeyboardModifiers free = {}) {
    // Qt gives the keypad's Enter a key code of its own, so each Enter command needs both entries;
    // as an alias, the second is not shown in the menu.
    return {gesture(Qt::Key_Return, held, free), alias(gesture(Qt::Key_Enter, held, free))};
}

// Alt pans wherever the focus is; Ctrl too, except in a text field, where it moves by words.
QList<CommandKey> panKeys(int key, Qt::KeyboardModifiers fine) {
    // Shift, when asked for, is in held and not in free, which keeps the plain and fine pans
    // apart: Alt+Shift+Left matches only the fine one. In a text field Ctrl+Left fits neither
    // entry and is left to the field. Ctrl+Alt+Left matches neither anywhere.
    return {gesture(key, kAlt | fine), gesture(key, kCtrl | fine, {}, KeyPlace::OutsideTextFields)};
}

// Built without gesture(), so no further modifier is free: Ctrl+Shift+L or the logo key with
// Ctrl+L does not switch auto levels.
CommandKey adjustment(int key) {
    return CommandKey{key, kCtrl};
}

// Ctrl+Alt with every key of the letter block that no other command holds with Ctrl+Alt (the
// fits, the reading ruler): whichever the user's table gives a letter.
QList<CommandKey> oldLetterPlaces(const QList<CommandSpec> &others) {
    // Looks through the commands already in the table, so one added after the old letters would
    // not have its keys kept clear.
    const auto heldByAnother = [&others](int key) {
        for (const CommandSpec &spec : others) {
            for (const CommandKey &place : spec.keys) {
                // Shift is left out of the comparison because the old letters accept it as free: a
                // command on Ctrl+Alt+Shift and a key would clash as much as one on Ctrl+Alt. This
                // keeps out W, H and R, held by the fits and the ruler.
                if (place.key == key && (place.held & ~kShift) == (kCtrl | kAlt))
                    return true;
            }
        }
        return false;
    };
    QList<CommandKey> keys;
    // The printable ASCII codes after the space, which Qt's key codes share; Enter, the arrows and
    // other special keys lie far above. A code that letterBlockKey() turns into another is
    // skipped.
    for (int key = 0x21; key <= 0x7e; ++key) {
        if (letterBlockKey(key) == key && !heldByAnother(key))
            keys << CommandKey{key, kCtrl | kAlt, kShift, KeyPlace::InPane};
    }
    return keys;
}

QList<CommandSpec> makeTable() {
    using C = CommandId;
    using G = MenuGroup;
    // The name is kept as a bare pointer, so it must be a literal or live as long as the table;
    // the label is copied, read as UTF-8.
    const auto takes = [](C id, const char *name, const char *label, QList<CommandKey> keys,
                          G group = G::None) {
        return CommandSpec{
            id, name, QString::fromUtf8(label), std::move(keys), CommandKind::Takes, group};
    };
    // Shift is free only where no other command needs it. Alt+Shift+PageDown still goes to the
    // next page, but Ctrl+R leaves Shift out of free, since with Shift it turns the other way;
    // free there, the clockwise turn, standing first, would take both.
    QList<CommandSpec> table{
        takes(C::OpenPicture, "picture.open", "Открыть фото", {}, G::Pages),
        takes(C::NextPage, "page.next", "Следующая страница",
              {gesture(Qt::Key_PageDown, kAlt, kShift)}, G::Pages),
        takes(C::PreviousPage, "page.previous", "Предыдущая страница",
              {gesture(Qt::Key_PageUp, kAlt, kShift)}, G::Pages),
        takes(C::TurnClockwise, "turn.clockwise", "Повернуть по часовой стрелке",
              {gesture(Qt::Key_R, kCtrl)}, G::View),
        takes(C::TurnCounterClockwise, "turn.counterclockwise", "Повернуть против часовой стрелки",
              {gesture(Qt::Key_R, kCtrl | kShift)}, G::View),
        takes(C::ZoomIn, "zoom.in", "Крупнее",
              {gesture(Qt::Key_Plus, kCtrl, kShift), alias(gesture(Qt::Key_Equal, kCtrl, kShift))},
              G::View),
        takes(C::ZoomOut, "zoom.out", "Мельче", {gesture(Qt::Key_Minus, kCtrl, kShift)}, G::View),
        takes(C::FitWidth, "zoom.fitwidth", "По ширине", {gesture(Qt::Key_W, kCtrl | kAlt)},
              G::View),
        takes(C::FitHeight, "zoom.fitheight", "По высоте", {gesture(Qt::Key_H, kCtrl | kAlt)},
              G::View),
        takes(C::AutoLevels, "adjust.autolevels", "Автоуровни", {adjustment(Qt::Key_L)},
              G::Adjustments),
        takes(C::Invert, "adjust.invert", "Негатив", {adjustment(Qt::Key_I)}, G::Adjustments),
        takes(C::Grey, "adjust.grey", "Оттенки серого", {adjustment(Qt::Key_G)}, G::Adjustments),
        takes(C::MoreContrast, "adjust.morecontrast", "Контраст больше",
              {adjustment(Qt::Key_BracketRight)}, G::Adjustments),
        takes(C::LessContrast, "adjust.lesscontrast", "Контраст меньше",
              {adjustment(Qt::Key_BracketLeft)}, G::Adjustments),
        takes(C::Lighter, "adjust.lighter", "Светлее", {adjustment(Qt::Key_Period)},
              G::Adjustments),
        takes(C::Darker, "adjust.darker", "Темнее", {adjustment(Qt::Key_Comma)}, G::Adjustments),
        takes(C::LighterMidtones, "adjust.lightermidtones", "Полутона светлее (гамма)",
              {adjustment(Qt::Key_9)}, G::Adjustments),
        takes(C::DarkerMidtones, "adjust.darkermidtones", "Полутона темнее (гамма)",
              {adjustment(Qt::Key_8)}, G::Adjustments),
        takes(C::ResetAdjustments, "adjust.reset", "Сбросить настройки изображения",
              {adjustment(Qt::Key_0)}, G::Adjustments),
        takes(C::NextLine, "line.next", "Следующая строка", enterKeys(kAlt), G::LineStep),
        takes(C::PreviousLine, "line.previous", "Предыдущая строка", enterKeys(kAlt | kShift),
              G::LineStep),
        takes(C::TypewriterMode, "line.typewritermode", "Режим пишущей машинки",
              enterKeys(kCtrl | kAlt, kShift), G::LineStep),
        takes(C::ReadingRuler, "line.readingruler", "Линейка для чтения",
              {gesture(Qt::Key_R, kCtrl | kAlt)}, G::LineStep),
        // Saves as a double-click on the pane does.
        takes(C::QuickSave, "text.quicksave", "", {gesture(Qt::Key_S, kCtrl)}),
        takes(C::PanLeft, "pan.left", "", panKeys(Qt::Key_Left, {})),
        takes(C::PanRight, "pan.right", "", panKeys(Qt::Key_Right, {})),
        takes(C::PanUp, "pan.up", "", panKeys(Qt::Key_Up, {})),
        takes(C::PanDown, "pan.down", "", panKeys(Qt::Key_Down, {})),
        takes(C::FinePanLeft, "pan.fine.left", "", panKeys(Qt::Key_Left, kShift)),
        takes(C::FinePanRight, "pan.fine.right", "", panKeys(Qt::Key_Right, kShift)),
        takes(C::FinePanUp, "pan.fine.up", "", panKeys(Qt::Key_Up, kShift)),
        takes(C::FinePanDown, "pan.fine.down", "", panKeys(Qt::Key_Down, kShift)),
        // The field of the line above; Shift may be what makes the apostrophe in some layouts.
        takes(C::Ditto, "records.ditto", "",
              {CommandKey{Qt::Key_Apostrophe, kCtrl, kShift, KeyPlace::InPane}}),
        // In typewriter mode an Enter at the end of the pane's text also steps the line.
        CommandSpec{C::TypewriterEnter,
                    "line.typewriterenter",
                    QString(),
                    {CommandKey{Qt::Key_Return, {}, {}, KeyPlace::InPane},
                     CommandKey{Qt::Key_Enter, {}, {}, KeyPlace::InPane, true}},
                    CommandKind::Watches},
    };
    // Asked last: its keys are the user's to choose.
    table << CommandSpec{C::OldLetter, "records.oldletter", QString(), oldLetterPlaces(table),
                         CommandKind::Defers};
    return table;
}

} // namespace

const QList<CommandSpec> &commandTable() {
    // Built once, at the first call, and constant from then on, so references to its entries stay
    // valid while the program runs.
    static const QList<CommandSpec> table = makeTable();
    return table;
}

bool placeFits(KeyPlace where, KeyFocus focus) {
    switch (where) {
    case KeyPlace::Anywhere:
        return true;
    case KeyPlace::OutsideTextFields:
        return focus == KeyFocus::Elsewhere;
    case KeyPlace::InPane:
        return focus == KeyFocus::Pane;
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when a new place has no case.
    return false;
}

bool keyMatches(const CommandKey &commandKey, int key, Qt::KeyboardModifiers modifiers,
                KeyFocus focus) {
    // Uncounted modifiers and the free ones are dropped from the press, and what is left must
    // equal held exactly. For zooming in, held is Ctrl and free is Shift and Meta: Ctrl+Shift+Plus
    // leaves Ctrl and matches, while Ctrl+Alt+Plus leaves Ctrl and Alt and does not.
    return commandKey.key == key && (modifiers & kCounted & ~commandKey.free) == commandKey.held &&
           placeFits(commandKey.where, focus);
}

// Goes by the table alone and knows nothing of bindings, so it can name a command that
// Commands::handleKey() would pass over as unbound.
std::optional<CommandId> commandForKey(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus) {
    for (const CommandSpec &spec : commandTable()) {
        // The other kinds may let the key go on, so they do not count as taking it: a plain Enter
        // in the pane gives no command here.
        if (spec.kind != CommandKind::Takes)
            continue;
        for (const CommandKey &commandKey : spec.keys) {
            if (keyMatches(commandKey, key, modifiers, focus))
                return spec.id;
        }
    }
    return std::nullopt;
}

QKeySequence shownKey(const CommandSpec &spec) {
    for (const CommandKey &key : spec.keys) {
        // Only held is shown, not what is free: the next page reads Alt+PageDown although Shift
        // may be down too.
        if (!key.alias)
            return QKeySequence(QKeyCombination(key.held, Qt::Key(key.key)));
    }
    // No keys at all, as for opening a picture, or aliases only.
    return QKeySequence();
}
