#include "app/textpane/textcodec.h"

namespace {

// How ill-formed input is shown: one "?" for each ill-formed sequence (its longest valid-looking
// start, or one stray byte), or one mark for each of its bytes and for each NUL.
enum class IllFormed { Question, MarkEachByte };

// One pass over the bytes, writing UTF-16 straight into a buffer as long as the input (no
// input byte yields more than one UTF-16 unit, a four-byte sequence yields two). firstMark, when
// given, gets the position in the text of the first mark, or -1.
QString decode(QByteArrayView bytes, bool splitLines, IllFormed shown,
               qsizetype *firstMark = nullptr) {
    const bool eachByte = shown == IllFormed::MarkEachByte;
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    char16_t *const start = out;

    char16_t *marked = nullptr;
    const auto markBytes = [&](qsizetype count) {
        if (!marked)
            marked = out;
        for (qsizetype k = 0; k < count; ++k)
            *out++ = kInvalidByteMark;
    };

    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            ++i;
            if (lead > '\r') { // most of a text: neither NUL nor CR
                *out++ = lead;
            } else if (lead == 0 && eachByte) {
                if (!marked)
                    marked = out;
                *out++ = kNulMark;
            } else if (splitLines && lead == '\r') {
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
            // A stray continuation byte or a byte that never starts a sequence.
            if (eachByte)
                markBytes(1);
            else
                *out++ = u'?';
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
            // The bytes taken so far are ill-formed; the offending byte starts afresh.
            if (eachByte)
                markBytes(next - i);
            else
                *out++ = u'?';
            i = next;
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
    if (firstMark)
        *firstMark = marked ? marked - start : -1;
    return text;
}

} // namespace

QString decodeUtf8(QByteArrayView bytes) {
    return decode(bytes, false, IllFormed::Question);
}

DecodedTextFile decodeTextFile(QByteArrayView bytes) {
    DecodedTextFile decoded;
    qsizetype firstMark = -1;
    decoded.text = decode(bytes, true, IllFormed::MarkEachByte, &firstMark);
    if (firstMark >= 0)
        decoded.firstMarkedLine = QStringView(decoded.text).first(firstMark).count(u'\n') + 1;
    return decoded;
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
