#include "app/textpane/textcodec.h"

namespace {

enum class CutShortAtEnd { Drop, Mark };

// One pass over the bytes, writing UTF-16 straight into a buffer as long as the input (no
// input byte yields more than one UTF-16 unit, a four-byte sequence yields two).
QString decode(QByteArrayView bytes, bool splitLines, CutShortAtEnd cutShort) {
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const start = out;

    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            ++i;
            if (splitLines && lead == '\r') {
                *out++ = u'\n';
                if (i < size && in[i] == '\n')
                    ++i;
            } else {
                *out++ = lead;
            }
            continue;
        }
        // The length of the sequence and the range its second byte must lie in, which also
        // rules out overlong forms, surrogates and code points above U+10FFFF.
        int following = 0;
        unsigned char low = 0x80, high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            following = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            following = 3;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            *out++ = u'?'; // a stray continuation byte or a byte that never starts a sequence
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        bool complete = true;
        for (int k = 0; k < following; ++k, ++next) {
            if (next == size) {
                complete = false;
                break;
            }
            const unsigned char byte = in[next];
            if (byte < low || byte > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (byte & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!complete) {
            if (next < size || cutShort == CutShortAtEnd::Mark)
                *out++ = u'?';
            i = next; // the bytes taken so far make one "?"; the offending byte starts afresh
            continue;
        }
        if (code >= 0x10000) {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        } else {
            *out++ = char16_t(code);
        }
        i = next;
    }
    text.truncate(out - start);
    return text;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes) {
    return decode(bytes, false, CutShortAtEnd::Mark);
}

QString decodeTextFile(QByteArrayView bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    if (nul < 0)
        return decode(bytes, true, CutShortAtEnd::Drop);
    // The NUL byte cuts a sequence short: that is an ill-formed one, not the end of the file.
    return decode(bytes.first(nul), true, CutShortAtEnd::Mark);
}

QByteArray encodeTextFile(const QString &paneText) {
    const QByteArray utf8 = paneText.toUtf8();
    const qsizetype breaks = utf8.count('\n');
    if (breaks == 0)
        return utf8;
    QByteArray bytes(utf8.size() + breaks, Qt::Uninitialized);
    char *out = bytes.data();
    for (const char c : utf8) {
        if (c == '\n')
            *out++ = '\r';
        *out++ = c;
    }
    return bytes;
}
