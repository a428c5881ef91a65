/*
 * Carries text between disk and pane: a file's bytes are decoded on reading, and the pane's text
 * is encoded before saving.
 */
#include "app/textpane/textfile.h"

#include "app/textpane/textcodec.h"
#include "platform/textfiles.h"

DecodedTextFile readTextFile(const QString &utf8Path) {
    // The 512 is written out by hand, so it must change together with kMaxTextFileBytes.
    const QString tooLarge =
        QStringLiteral("Файл \"%1\" слишком велик: открываются тексты не больше 512 МБ")
            .arg(utf8Path);
    return decodeTextFile(
        platform::readRegularFile(platform::ToSystemPath(utf8Path), kMaxTextFileBytes,
                                  platform::FileErrorTexts::Stream, utf8Path, tooLarge));
}

void writeTextFile(const QString &utf8Path, const QString &paneText) {
    // Breaks become CR LF whatever the file had: "a\nb" is written as four bytes.
    platform::saveWholeFile(platform::ToSystemPath(utf8Path), encodeTextFile(paneText),
                            platform::FileErrorTexts::Stream, utf8Path);
}
