// The text file loader on any bytes: bytes to the pane's text and back to bytes.
#include "app/textpane/textcodec.h"
#include "propertycheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Every CR is followed by LF and every LF follows a CR: the line breaks the program writes.
bool onlyCrLfBreaks(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            return false;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool validUtf8 = bytes.isValidUtf8();

    // The plain decoder: never longer than the input, and Qt's own decoder agrees on valid
    // UTF-8 (where no replacement policy comes into play), but for the byte-order mark, which
    // Qt drops and the program keeps.
    const QString plain = decodeUtf8(bytes);
    check(plain.size() <= bytes.size());
    if (validUtf8) {
        const bool bom = bytes.startsWith("\xEF\xBB\xBF");
        check((bom ? plain.mid(1) : plain) == QString::fromUtf8(bytes));
        check(plain.toUtf8() == bytes);
    }

    const DecodedTextFile decoded = decodeTextFile(bytes);
    const QString &text = decoded.text;
    check(text.size() <= bytes.size());
    check(!text.contains(QChar(u'\r')) && !text.contains(QChar(u'\0')));
    // Marked exactly when the file is not plain UTF-8 text, on a line the text has.
    check((decoded.firstMarkedLine == 0) == (validUtf8 && !bytes.contains('\0')));
    check(decoded.firstMarkedLine <= text.count(u'\n') + 1);
    // Whatever was loaded is saved as valid UTF-8 with CR LF breaks, marks and all, and loads
    // back the same, as plain text.
    const QByteArray saved = encodeTextFile(text);
    check(saved.isValidUtf8() && onlyCrLfBreaks(saved));
    const DecodedTextFile reloaded = decodeTextFile(saved);
    check(reloaded.text == text && reloaded.firstMarkedLine == 0);
    // A file the program could have written comes back byte for byte.
    if (validUtf8 && !bytes.contains('\0') && onlyCrLfBreaks(bytes))
        check(saved == bytes);
    return 0;
}
