/*
 * Turns the text of a letter table into key entries and finds the letter a key press types.
 * parseLetterTable() cuts the bytes into lines and makes of each one a key, a problem or nothing;
 * LetterTable::add() merges the keys it is given, and letterFor() searches them. A name in a table
 * and the code of a key event both pass through letterBlockKey(), so they meet on the same
 * US-layout key. Problems gather beside the keys, and tableProblemsText() words them for the user.
 */
#include "app/oldletters/lettertable.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <optional>

namespace {

// One key seen three ways; letterBlockKey() takes any of them and answers with latin. On Latin
// letter keys shifted equals latin, as Qt gives a letter one code with or without Shift.
struct LetterBlockKey {
    char16_t cyrillic; // small letter of the Russian layout on the key
    int latin;         // the key's Qt::Key in the US layout
    int shifted;       // what the US layout gives with Shift there
};

// The Russian (ЙЦУКЕН) layout over the US one.
constexpr std::array<LetterBlockKey, 33> kLetterBlock{{
    {u'ё', Qt::Key_QuoteLeft, Qt::Key_AsciiTilde},
    {u'й', Qt::Key_Q, Qt::Key_Q},
    {u'ц', Qt::Key_W, Qt::Key_W},
    {u'у', Qt::Key_E, Qt::Key_E},
    {u'к', Qt::Key_R, Qt::Key_R},
    {u'е', Qt::Key_T, Qt::Key_T},
    {u'н', Qt::Key_Y, Qt::Key_Y},
    {u'г', Qt::Key_U, Qt::Key_U},
    {u'ш', Qt::Key_I, Qt::Key_I},
    {u'щ', Qt::Key_O, Qt::Key_O},
    {u'з', Qt::Key_P, Qt::Key_P},
    {u'х', Qt::Key_BracketLeft, Qt::Key_BraceLeft},
    {u'ъ', Qt::Key_BracketRight, Qt::Key_BraceRight},
    {u'ф', Qt::Key_A, Qt::Key_A},
    {u'ы', Qt::Key_S, Qt::Key_S},
    {u'в', Qt::Key_D, Qt::Key_D},
    {u'а', Qt::Key_F, Qt::Key_F},
    {u'п', Qt::Key_G, Qt::Key_G},
    {u'р', Qt::Key_H, Qt::Key_H},
    {u'о', Qt::Key_J, Qt::Key_J},
    {u'л', Qt::Key_K, Qt::Key_K},
    {u'д', Qt::Key_L, Qt::Key_L},
    {u'ж', Qt::Key_Semicolon, Qt::Key_Colon},
    {u'э', Qt::Key_Apostrophe, Qt::Key_QuoteDbl},
    {u'я', Qt::Key_Z, Qt::Key_Z},
    {u'ч', Qt::Key_X, Qt::Key_X},
    {u'с', Qt::Key_C, Qt::Key_C},
    {u'м', Qt::Key_V, Qt::Key_V},
    {u'и', Qt::Key_B, Qt::Key_B},
    {u'т', Qt::Key_N, Qt::Key_N},
    {u'ь', Qt::Key_M, Qt::Key_M},
    {u'б', Qt::Key_Comma, Qt::Key_Less},
    {u'ю', Qt::Key_Period, Qt::Key_Greater},
}};

// The key a table line names: one character of the letter block, of either layout.
int namedKey(const QString &name) {
    // Capitals, because Qt::Key_A to Qt::Key_Z are the codes of the capital letters: "m" becomes
    // M, which is Qt::Key_M, and "ь" becomes Ь, found in the block under the same key.
    return name.size() == 1 ? letterBlockKey(name.front().toUpper().unicode()) : 0;
}

bool isLetterText(const QString &text) {
    return !text.isEmpty() && std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.isSpace();
    });
}

// A letter as the table writes it: U+XXXX, or the text itself.
std::optional<QString> letterOf(const QString &token) {
    if (token.startsWith(QLatin1String("U+"), Qt::CaseInsensitive) && token.size() > 2) {
        bool ok = false;
        const uint code = token.mid(2).toUInt(&ok, 16);
        // Eight characters are U+ and six hex digits, enough for 10FFFF; a surrogate is half a
        // character and no letter. U+0463 gives 0x463, which is ѣ.
        if (!ok || token.size() > 8 || code > 0x10FFFF || QChar::isSurrogate(code))
            return std::nullopt;
        const QString letter = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        return isLetterText(letter) ? std::optional(letter) : std::nullopt;
    }
    return isLetterText(token) ? std::optional(token) : std::nullopt;
}

// Split by spaces and tabs without a pattern per line: a junk file has tens of thousands.
QStringList tokensOf(const QString &line) {
    QStringList tokens;
    qsizetype start = -1;
    // Runs one step past the end, where the end itself counts as a separator and closes the last
    // token.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool separator = i == line.size() || line[i] == u' ' || line[i] == u'\t';
        if (separator && start >= 0) {
            tokens.append(line.sliced(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return tokens;
}

// A token as the box names it; a long run of junk is cut, so that the box fits on the screen.
QString quoted(const QString &text) {
    constexpr qsizetype kLongestShown = 40;
    if (text.size() <= kLongestShown)
        return QStringLiteral("«%1»").arg(text);
    return QStringLiteral("«%1…»").arg(text.first(kLongestShown));
}

// "строка", "строки" or "строк", as Russian counts them.
QString linesWord(qsizetype count) {
    const qsizetype lastTwo = count % 100;
    const qsizetype last = count % 10;
    // 21 takes the first form but 11 does not; 3 takes the second but 13 does not.
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("строка");
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("строки");
    return QStringLiteral("строк");
}

} // namespace

int letterBlockKey(int reportedKey) {
    if (reportedKey >= Qt::Key_A && reportedKey <= Qt::Key_Z)
        return reportedKey;
    // Comma, < and Б all lead to Qt::Key_Comma. The Cyrillic letter is raised to a capital first
    // because the rows hold small ones.
    for (const LetterBlockKey &key : kLetterBlock) {
        if (reportedKey == key.latin || reportedKey == key.shifted ||
            reportedKey == QChar(key.cyrillic).toUpper().unicode())
            return key.latin;
    }
    return 0;
}

// Checks run from the key to the letters and the first failure ends the line, so a line adds at
// most one problem or one key.
ParsedLetterTable parseLetterTable(QByteArrayView bytes) {
    ParsedLetterTable table;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QList<int> lineOfKey; // parallel to table.keys
    int lineNumber = 0;
    // Empty input still makes one pass, as a blank line. A line break at the very end opens no
    // further line.
    for (QByteArrayView rest = bytes; !rest.isEmpty() || lineNumber == 0;) {
        ++lineNumber;
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != '\n' && rest[end] != '\r')
            ++end;
        const QByteArrayView raw = rest.first(end);
        rest = rest.sliced(end);
        // CR LF is one break, so that the lines of a Windows file are not counted twice.
        if (rest.startsWith("\r\n"))
            rest = rest.sliced(2);
        else if (!rest.isEmpty())
            rest = rest.sliced(1);

        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion to QString does the decoding, so hasError() means something only after
        // it. Being stateless, the decoder also reports a character cut off at the line's end.
        const QString line = decoder.decode(raw);
        const auto problem = [&](const QString &what) {
            table.problems.append({lineNumber, what});
        };
        if (decoder.hasError()) {
            problem(QStringLiteral("не текст UTF-8"));
            continue;
        }
        const QStringList tokens = tokensOf(line);
        if (tokens.isEmpty() || tokens.front().startsWith(QLatin1Char('#')))
            continue;
        const int key = namedKey(tokens[0]);
        if (!key) {
            problem(QStringLiteral("%1 — не клавиша: нужна буква русской раскладки или латинская "
                                   "буква той же клавиши")
                        .arg(quoted(tokens[0])));
            continue;
        }
        if (tokens.size() < 2) {
            problem(QStringLiteral("после клавиши %1 нет буквы").arg(quoted(tokens[0])));
            continue;
        }
        if (tokens.size() > 3) {
            problem(QStringLiteral("лишнее в конце: %1").arg(quoted(tokens.mid(3).join(' '))));
            continue;
        }
        const std::optional<QString> small = letterOf(tokens[1]);
        const std::optional<QString> capital =
            tokens.size() > 2 ? letterOf(tokens[2]) : std::optional(small.value_or(QString()));
        // Without a third token capital always holds a value, so tokens[2] is read only where it
        // exists.
        if (!small || !capital) {
            problem(QStringLiteral("%1 — не буква и не код вида U+0463")
                        .arg(quoted(small ? tokens[2] : tokens[1])));
            continue;
        }
        if (const qsizetype before = lineOfKey.indexOf(key); before >= 0) {
            problem(QStringLiteral("клавиша %1 уже названа в строке %2")
                        .arg(quoted(tokens[0]))
                        .arg(table.keys[before].line));
            continue;
        }
        lineOfKey.append(key);
        table.keys.append({key, *small, *capital, lineNumber});
    }
    return table;
}

void LetterTable::add(const QList<OldLetterKey> &keys) {
    for (const OldLetterKey &key : keys) {
        const auto same = std::find_if(m_keys.begin(), m_keys.end(), [&](const OldLetterKey &k) {
            return k.latinKey == key.latinKey;
        });
        // The entry is replaced whole: a later line without a capital loses the earlier capital
        // too.
        if (same != m_keys.end())
            *same = key;
        else
            m_keys.append(key);
    }
}

QString LetterTable::letterFor(int reportedKey, Qt::KeyboardModifiers modifiers) const {
    // Ctrl+Alt, which Windows also reports for AltGr; some systems report AltGr as a group switch.
    const Qt::KeyboardModifiers chord = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool ctrlAlt = chord == (Qt::ControlModifier | Qt::AltModifier);
    // Ctrl or Alt may be held along with AltGr; Meta may not.
    const bool altGr = (chord & Qt::GroupSwitchModifier) && !(chord & Qt::MetaModifier);
    if (!ctrlAlt && !altGr)
        return QString();
    const int key = letterBlockKey(reportedKey);
    for (const OldLetterKey &entry : m_keys) {
        // Key 0 must match nothing, not even an entry left at its default latinKey.
        if (key && entry.latinKey == key)
            return (modifiers & Qt::ShiftModifier) ? entry.capital : entry.small;
    }
    return QString();
}

QString tableProblemsText(const QString &fileName, const QList<TableProblem> &problems) {
    // A box of every line of a junk file would be taller than any screen and slow to lay out.
    constexpr qsizetype kLinesNamed = 10;
    QStringList lines{QStringLiteral("В таблице старых букв «%1» есть ошибки:").arg(fileName)};
    for (const TableProblem &problem : problems.first(qMin(problems.size(), kLinesNamed)))
        lines << QStringLiteral("строка %1: %2;").arg(problem.line).arg(problem.what);
    // Thirteen problems name ten lines and count 3 more.
    if (const qsizetype more = problems.size() - kLinesNamed; more > 0)
        lines << QStringLiteral("…и ещё %1 %2;").arg(more).arg(linesWord(more));
    // Swaps the last semicolon for a full stop; with no problems it would cut the heading's colon
    // instead.
    lines.last().chop(1);
    lines.last() += QLatin1Char('.');
    lines << QStringLiteral("Эти строки пропущены, остальные клавиши работают.");
    return lines.join(QLatin1Char('\n'));
}
