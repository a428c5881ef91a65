#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <Qt>

#include <optional>

// The one table of the window's commands beyond its buttons and handlers: what each does, the
// keys that run it and, where the picture's menu lists it, its label there. Nothing else
// declares a key: the key dispatch and the picture's menu are both made from this table.

enum class CommandId {
    OpenPicture,
    NextPage,
    PreviousPage,
    TurnClockwise,
    TurnCounterClockwise,
    ZoomIn,
    ZoomOut,
    FitWidth,
    FitHeight,
    AutoLevels,
    Invert,
    Grey,
    MoreContrast,
    LessContrast,
    Lighter,
    Darker,
    LighterMidtones,
    DarkerMidtones,
    ResetAdjustments,
    NextLine,
    PreviousLine,
    TypewriterMode,
    ReadingRuler,
    QuickSave,
    PanLeft,
    PanRight,
    PanUp,
    PanDown,
    FinePanLeft,
    FinePanRight,
    FinePanUp,
    FinePanDown,
    Ditto,
    TypewriterEnter,
    OldLetter,
};

// What has the keyboard focus when a key is pressed.
enum class KeyFocus {
    Elsewhere, // the picture, a button, the window itself
    Pane,      // the text pane
    TextField, // another text field (the separator field)
};

// Where a key does its command.
enum class KeyPlace {
    Anywhere,
    OutsideTextFields, // not in the pane nor a text field: there the key keeps its editing work
    InPane,            // only while the pane has the focus
};

// A key by its place (platform::shortcutKey()'s value, so that any layout gives the same
// command) with exactly the modifiers `held` of Ctrl, Alt, Shift and Meta, save those in
// `free`, which may be held as well. The keypad and group-switch modifiers never count.
struct CommandKey {
    int key = 0;
    Qt::KeyboardModifiers held;
    Qt::KeyboardModifiers free = {};
    KeyPlace where = KeyPlace::Anywhere;
    bool alias = false; // another key for the same (=, the keypad's Enter): neither shown nor
                        // listed in the README
};

// How a command takes its key.
enum class CommandKind {
    Takes,   // the key runs the command and goes no further
    Watches, // the key goes on as always (typing); the command looks at it on its way
    Defers,  // its owner tells from the key press whether it is one of its own (the old
             // letters' user-editable table); the keys below are where it may lie
};

// The picture's menu parts its groups by separators.
enum class MenuGroup { None, Pages, View, Adjustments, LineStep };

struct CommandSpec {
    CommandId id;
    const char *name;       // stable, for messages and settings
    QString label;          // as the picture's menu lists it; empty when it does not
    QList<CommandKey> keys; // the first one not an alias is the one the menu shows
    CommandKind kind = CommandKind::Takes;
    MenuGroup group = MenuGroup::None;
};

// Every command, in the picture's menu order; a key press goes to the first that matches.
const QList<CommandSpec> &commandTable();

bool keyMatches(const CommandKey &commandKey, int key, Qt::KeyboardModifiers modifiers,
                KeyFocus focus);
bool placeFits(KeyPlace where, KeyFocus focus);

// The command that takes a key press, if one does (kind Takes).
std::optional<CommandId> commandForKey(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus);

// The key the picture's menu shows beside the command; empty when it has none.
QKeySequence shownKey(const CommandSpec &spec);
