/*
 * Remembers the one file whose text the pane shows with marks, so a save can tell whether it would
 * put them over that file's bytes. Opening or restoring a text sets or clears the path, and
 * writing over that same file clears it. The functions at the end only build messages.
 */
#include "app/textpane/markedsource.h"

#include "app/textpane/textcodec.h"

#include <QFileInfo>

namespace {

// The same file under another spelling of its path (a link, "..", a doubled slash) counts too.
bool sameFile(const QString &a, const QString &b) {
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    // A missing file has an empty canonical path; without the first check, two different missing
    // files would count as one.
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

void MarkedSource::opened(const QString &path, bool marked) {
    m_path = marked ? path : QString();
}

void MarkedSource::restored(const QString &path, const QString &text) {
    // isMarked runs before opened replaces m_path, so a file already marked stays marked even if
    // the copy has lost its marks.
    opened(path, isMarked(path) || text.contains(kNulMark) || text.contains(kInvalidByteMark));
}

void MarkedSource::overwritten(const QString &path) {
    // After a save under another name the path stays, as the marked file still holds its own
    // bytes.
    if (isMarked(path))
        m_path.clear();
}

bool MarkedSource::isMarked(const QString &path) const {
    return !m_path.isEmpty() && sameFile(m_path, path);
}

QString markedTextNotice(const QString &path, qsizetype line) {
    return QStringLiteral(
               "Файл \"%1\" — не простой текст в UTF-8: в нём есть байты NUL или байты, которые "
               "не складываются в буквы UTF-8, первые — в строке %2. Из файла ничего не потеряно: "
               "NUL показан знаком \u2400, каждый такой байт — знаком \uFFFD. Быстрое "
               "сохранение в этот файл отключено, чтобы знаки не заменили его байты; сохраните "
               "текст под другим именем.")
        .arg(path)
        .arg(line);
}

QString markedQuickSaveRefusal(const QString &path) {
    return QStringLiteral(
               "Текст не сохранён в \"%1\": этот файл открыт со знаками \u2400 и \uFFFD на месте "
               "байтов, которые не являются текстом UTF-8, и сохранение заменило бы эти байты "
               "знаками. Сохраните текст под другим именем кнопкой «Сохранить текст».")
        .arg(path);
}

QString markedOverwriteQuestion(const QString &path) {
    return QStringLiteral("Файл \"%1\" открыт со знаками \u2400 и \uFFFD на месте байтов, "
                          "которые не являются текстом UTF-8. Записать текст поверх этого "
                          "файла? Эти байты будут заменены знаками.")
        .arg(path);
}
