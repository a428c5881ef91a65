// The table of commands: no key does two things or takes an editing key from the text fields,
// and the README names every key.
#include "app/commands/commandtable.h"
#include "app/oldletters/lettertable.h"
#include "support/testmain.h"

#include <QFile>
#include <QSet>

namespace {

// The modifiers that count when an editing key is compared with a command's key. Masking with them
// drops the keypad flag and the like, so a platform binding equals a combination built from the
// same four in keysNeverCollide.
constexpr Qt::KeyboardModifiers kCounted =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

// Reads the letter table from the Qt resources compiled into the program. A resource that cannot
// be opened yields an empty list rather than a failure, so a caller that depends on the letters
// has to check for that.
QList<OldLetterKey> shippedLetters() {
    QFile file(QStringLiteral(":/oldletters.txt"));
    return file.open(QIODevice::ReadOnly) ? parseLetterTable(file.readAll()).keys
                                          : QList<OldLetterKey>();
}

// What the pane and the separator field do with keys: their editing and moving keys as the
// platform binds them, and those they take whatever the platform says.
QSet<QKeyCombination> editingKeys() {
    using S = QKeySequence;
    const S::StandardKey standard[] = {S::Undo,
                                       S::Redo,
                                       S::Cut,
                                       S::Copy,
                                       S::Paste,
                                       S::SelectAll,
                                       S::Deselect,
                                       S::Delete,
                                       S::Backspace,
                                       S::DeleteStartOfWord,
                                       S::DeleteEndOfWord,
                                       S::DeleteEndOfLine,
                                       S::DeleteCompleteLine,
                                       S::InsertParagraphSeparator,
                                       S::InsertLineSeparator,
                                       S::MoveToNextChar,
                                       S::MoveToPreviousChar,
                                       S::MoveToNextWord,
                                       S::MoveToPreviousWord,
                                       S::MoveToNextLine,
                                       S::MoveToPreviousLine,
                                       S::MoveToNextPage,
                                       S::MoveToPreviousPage,
                                       S::MoveToStartOfLine,
                                       S::MoveToEndOfLine,
                                       S::MoveToStartOfBlock,
                                       S::MoveToEndOfBlock,
                                       S::MoveToStartOfDocument,
                                       S::MoveToEndOfDocument,
                                       S::SelectNextChar,
                                       S::SelectPreviousChar,
                                       S::SelectNextWord,
                                       S::SelectPreviousWord,
                                       S::SelectNextLine,
                                       S::SelectPreviousLine,
                                       S::SelectNextPage,
                                       S::SelectPreviousPage,
                                       S::SelectStartOfLine,
                                       S::SelectEndOfLine,
                                       S::SelectStartOfBlock,
                                       S::SelectEndOfBlock,
                                       S::SelectStartOfDocument,
                                       S::SelectEndOfDocument};
    QSet<QKeyCombination> keys;
    for (const S::StandardKey key : standard) {
        // A standard key may have several bindings on a platform, or none, and then it adds
        // nothing. Of a binding with several strokes only the first is kept, since that is the one
        // a command would take away.
        for (const QKeySequence &bound : QKeySequence::keyBindings(key))
            keys << QKeyCombination(bound[0].keyboardModifiers() & kCounted, bound[0].key());
    }
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    // Four sets of held modifiers times eleven keys gives 44 combinations. Alt is left out here,
    // which leaves Alt+Left free for pan.left even while the pane has the focus.
    for (const Qt::KeyboardModifiers held : {Qt::KeyboardModifiers(), shift, ctrl, ctrl | shift}) {
        for (const Qt::Key key :
             {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End,
              Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Insert})
            keys << QKeyCombination(held, key);
    }
    // These are reserved plain and with Shift only, so that Alt+Enter and Ctrl+Alt+Shift+Enter
    // stay free for the line commands.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab, Qt::Key_Backtab})
        keys << QKeyCombination(key) << QKeyCombination(shift, key);
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z, Qt::Key_Y})
        keys << QKeyCombination(ctrl, key);
    // Together with Ctrl+Y above, this reserves both usual redo keys, whichever of them the
    // platform binds.
    keys << QKeyCombination(ctrl | shift, Qt::Key_Z);
    return keys;
}

// Collects every command that would take the key, not just the first. commandForKey gives at most
// one command and so could not reveal a collision; here it shows as a list of two or more names.
QStringList namesAt(int key, Qt::KeyboardModifiers modifiers, KeyFocus focus) {
    QStringList names;
    for (const CommandSpec &spec : commandTable()) {
        if (spec.kind == CommandKind::Watches)
            continue; // the key goes on to the field
        for (const CommandKey &place : spec.keys) {
            if (keyMatches(place, key, modifiers, focus)) {
                names << QString::fromLatin1(spec.name);
                // A command counts once even when two of its places match the same press;
                // otherwise it would seem to collide with itself.
                break;
            }
        }
    }
    return names;
}

// A key as the README writes it: Ctrl+Alt+Shift+R, Alt+arrows, Ctrl+Plus.
QString readmeForm(int key, Qt::KeyboardModifiers held) {
    QString form;
    // The order of these pairs fixes the order in the text: Shift, Ctrl and Alt held with Key_R
    // always give Ctrl+Alt+Shift+R. The logo key has no entry and adds nothing.
    for (const auto &[modifier, name] :
         {std::pair{Qt::ControlModifier, "Ctrl+"}, std::pair{Qt::AltModifier, "Alt+"},
          std::pair{Qt::ShiftModifier, "Shift+"}}) {
        if (held & modifier)
            form += QLatin1String(name);
    }
    // Keys spelled as words. Several keys share one word, so Alt+Left and Alt+Up both become
    // Alt+arrows, and Return and the keypad's Enter both become Enter; the set in
    // readmeNamesEveryKey_data then keeps one form for them.
    const std::pair<int, const char *> named[] = {
        {Qt::Key_Left, "arrows"},  {Qt::Key_Right, "arrows"},      {Qt::Key_Up, "arrows"},
        {Qt::Key_Down, "arrows"},  {Qt::Key_PageDown, "PageDown"}, {Qt::Key_PageUp, "PageUp"},
        {Qt::Key_Return, "Enter"}, {Qt::Key_Enter, "Enter"},       {Qt::Key_Plus, "Plus"},
        {Qt::Key_Minus, "Minus"}};
    for (const auto &[namedKey, name] : named) {
        if (namedKey == key)
            return form + QLatin1String(name);
    }
    // Works because Qt's codes for Latin keys are the character codes of the capitals: Key_R is
    // 0x52, which is R. Keys without a character, such as the arrows or the function keys, have
    // codes too large for a QChar, so a command on such a key needs an entry in the table above.
    return form + QChar(key);
}

// The plus sign counts because it joins the parts of a key's name: a form found right after one is
// only the tail of a longer combination.
bool isNamePart(QChar c) {
    return c.isLetterOrNumber() || c == u'+';
}

// Named as a whole: Alt+Enter inside Ctrl+Alt+Enter, or Ctrl+S inside Ctrl+Shift+R, is not.
bool namesKey(const QString &text, const QString &form) {
    // A rejected hit must not end the search. In "Ctrl+Alt+Enter or Alt+Enter" the form Alt+Enter
    // is first found at 5, after a plus sign, and rejected; the search goes on from 6 and accepts
    // the one at 18.
    for (qsizetype at = text.indexOf(form); at >= 0; at = text.indexOf(form, at + 1)) {
        const qsizetype end = at + form.size();
        // The tests for the start and the end of the text come first, so that neither neighbour is
        // read outside it.
        if ((at == 0 || !isNamePart(text[at - 1])) &&
            (end == text.size() || !text[end].isLetterOrNumber()))
            return true;
    }
    return false;
}

} // namespace

// Three checks on the one command table: sample presses looked up through commandForKey, every
// modifier set tried through namesAt, and every declared key searched for in the README. Qt Test
// runs each test once for each row that the slot of the same name ending in _data adds.
class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    // The modifiers that may be held besides, the keypad's keys, and the text fields' own keys.
    void keysFindTheirCommand_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<KeyFocus>("focus");
        QTest::addColumn<QString>("command"); // empty: none takes the key
        // The flags are held as plain ints to fit the int column; the test turns them back into
        // Qt::KeyboardModifiers.
        const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier;
        const int meta = Qt::MetaModifier, keypad = Qt::KeypadModifier;
        const KeyFocus picture = KeyFocus::Elsewhere, pane = KeyFocus::Pane;
        const auto row = [](const char *name, int key, int modifiers, KeyFocus focus,
                            const char *command) {
            QTest::newRow(name) << key << modifiers << focus << QString::fromLatin1(command);
        };
        row("Ctrl+S", Qt::Key_S, ctrl, pane, "text.quicksave");
        // An extra logo key is tolerated here but not with Ctrl+L further down, so how strictly
        // held modifiers are matched differs between commands.
        row("Ctrl+S with the logo key", Qt::Key_S, ctrl | meta, picture, "text.quicksave");
        row("Ctrl+Shift+S is not the save", Qt::Key_S, ctrl | shift, picture, "");
        row("Ctrl+Alt+S is an old letter's", Qt::Key_S, ctrl | alt, pane, "");
        // On a US keyboard plus is Shift and the equals key, so the same physical key arrives as
        // Key_Equal without Shift and as Key_Plus with it. Both must zoom in.
        row("Ctrl+= zooms in", Qt::Key_Equal, ctrl, picture, "zoom.in");
        row("Ctrl+Shift+Plus zooms in", Qt::Key_Plus, ctrl | shift, pane, "zoom.in");
        row("keypad Ctrl+Minus", Qt::Key_Minus, ctrl | keypad, picture, "zoom.out");
        row("Alt+Shift+PageDown", Qt::Key_PageDown, alt | shift, pane, "page.next");
        row("Ctrl+PageDown is the pane's", Qt::Key_PageDown, ctrl, pane, "");
        // The keypad's Enter differs twice from the main one: it has its own key code, Key_Enter,
        // and carries the keypad modifier.
        row("keypad Alt+Enter", Qt::Key_Enter, alt | keypad, pane, "line.next");
        row("Alt+Shift+Enter", Qt::Key_Return, alt | shift, picture, "line.previous");
        row("Ctrl+Alt+Shift+Enter", Qt::Key_Return, ctrl | alt | shift, pane,
            "line.typewritermode");
        row("Enter types", Qt::Key_Return, 0, pane, "");
        row("Ctrl+Shift+R", Qt::Key_R, ctrl | shift, picture, "turn.counterclockwise");
        row("Alt+Left in the pane", Qt::Key_Left, alt, pane, "pan.left");
        row("Alt+Shift+Up", Qt::Key_Up, alt | shift, picture, "pan.fine.up");
        // The same press with three focuses: only away from the text fields does Ctrl+Right pan.
        row("Ctrl+Right on the picture", Qt::Key_Right, ctrl, picture, "pan.right");
        row("Ctrl+Right in the pane moves by a word", Qt::Key_Right, ctrl, pane, "");
        row("Ctrl+Right in the separator field", Qt::Key_Right, ctrl, KeyFocus::TextField, "");
        row("Ctrl+Alt+Left", Qt::Key_Left, ctrl | alt, picture, "");
        row("Ctrl+L", Qt::Key_L, ctrl, pane, "adjust.autolevels");
        row("keypad Ctrl+0", Qt::Key_0, ctrl | keypad, picture, "adjust.reset");
        row("Ctrl+L with the logo key", Qt::Key_L, ctrl | meta, picture, "");
        row("AltGr's group switch", Qt::Key_L, ctrl | int(Qt::GroupSwitchModifier), picture,
            "adjust.autolevels");
        row("Ctrl+Shift+' in the pane", Qt::Key_Apostrophe, ctrl | shift, pane, "records.ditto");
        row("Ctrl+' on the picture", Qt::Key_Apostrophe, ctrl, picture, "");
        row("Ctrl+Alt+' is an old letter's", Qt::Key_Apostrophe, ctrl | alt, pane, "");
    }

    void keysFindTheirCommand() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(KeyFocus, focus);
        QFETCH(QString, command);
        const std::optional<CommandId> found =
            commandForKey(key, Qt::KeyboardModifiers(modifiers), focus);
        // Stays empty when no command was found, which is what the rows with an empty command
        // expect. Comparing names instead of ids makes a failure readable.
        QString name;
        for (const CommandSpec &spec : commandTable()) {
            if (found && spec.id == *found)
                name = QString::fromLatin1(spec.name);
        }
        QCOMPARE(name, command);
    }

    void keysNeverCollide_data() {
        QTest::addColumn<KeyFocus>("focus");
        QTest::newRow("picture") << KeyFocus::Elsewhere;
        QTest::newRow("pane") << KeyFocus::Pane;
        QTest::newRow("separator field") << KeyFocus::TextField;
    }

    void keysNeverCollide() {
        QFETCH(KeyFocus, focus);
        const bool inText = focus != KeyFocus::Elsewhere;
        const QSet<QKeyCombination> editing = editingKeys();
        const QList<OldLetterKey> letters = shippedLetters();
        // With no letters the loop over them below would pass without checking anything.
        QVERIFY(!letters.isEmpty());
        // Bare key codes from the commands and the editing keys together. Each is then tried with
        // every modifier set, so overlaps that arise only from tolerated extra modifiers are found
        // too.
        QSet<int> keys;
        for (const CommandSpec &spec : commandTable()) {
            for (const CommandKey &place : spec.keys)
                keys << place.key;
        }
        for (const QKeyCombination &combination : editing)
            keys << combination.key();
        // Each number from 0 to 15 is one set of held modifiers, bit 0 being Ctrl and bit 3 the
        // logo key. For example, 5 has bits 0 and 2 set and means Ctrl+Shift.
        for (int modifierBits = 0; modifierBits < 16; ++modifierBits) {
            Qt::KeyboardModifiers modifiers;
            const Qt::KeyboardModifier each[] = {Qt::ControlModifier, Qt::AltModifier,
                                                 Qt::ShiftModifier, Qt::MetaModifier};
            for (int bit = 0; bit < 4; ++bit) {
                if (modifierBits & (1 << bit))
                    modifiers |= each[bit];
            }
            for (const int key : keys) {
                const QStringList names = namesAt(key, modifiers, focus);
                const QString pressed =
                    QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString() + ": " +
                    names.join(QStringLiteral(", "));
                QVERIFY2(names.size() <= 1, qPrintable(pressed));
                // In a text field an editing key must have no command at all, which is stricter
                // than the limit of one above.
                if (inText && editing.contains(QKeyCombination(modifiers, Qt::Key(key))))
                    QVERIFY2(names.isEmpty(), qPrintable(pressed));
            }
            // Wherever the user's table may put a letter, the old letters are declared.
            if (focus == KeyFocus::Pane &&
                (modifiers & ~Qt::ShiftModifier) == (Qt::ControlModifier | Qt::AltModifier)) {
                // Reached for two of the sixteen sets, Ctrl+Alt with and without Shift. The
                // comparison demands exactly this one name, so a letter's key that no command
                // declares fails as well as one that another command shares.
                for (const OldLetterKey &letter : letters) {
                    const QStringList names = namesAt(letter.latinKey, modifiers, focus);
                    QCOMPARE(names, QStringList{QStringLiteral("records.oldletter")});
                }
            }
        }
    }

    void readmeNamesEveryKey_data() {
        QTest::addColumn<QString>("form");
        QSet<QString> forms;
        for (const CommandSpec &spec : commandTable()) {
            if (spec.kind == CommandKind::Defers)
                continue; // its keys come from its own table, below
            // Places marked as aliases are left out, so the README need not mention them.
            for (const CommandKey &place : spec.keys) {
                if (!place.alias)
                    forms << readmeForm(place.key, place.held);
            }
        }
        for (const OldLetterKey &letter : shippedLetters())
            forms << readmeForm(letter.latinKey, Qt::ControlModifier | Qt::AltModifier);
        // A QSet has no fixed order; sorting gives the rows the same order on every run.
        QStringList sorted(forms.cbegin(), forms.cend());
        sorted.sort();
        for (const QString &form : sorted)
            QTest::newRow(qPrintable(form)) << form;
    }

    void readmeNamesEveryKey() {
        QFETCH(QString, form);
        // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
        QFile readme(QStringLiteral(QUILLORA_README));
        QVERIFY(readme.open(QIODevice::ReadOnly));
        // Markdown escapes the backtick of Ctrl+Alt+`.
        const QString text = QString::fromUtf8(readme.readAll()).replace(u"\\`"_qs, u"`"_qs);
        QVERIFY2(namesKey(text, form), qPrintable(form));
    }
};

QUILLORA_TEST_MAIN(CommandsTest)
#include "tst_commands.moc"
