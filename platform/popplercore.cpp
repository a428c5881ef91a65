#include "platform/popplercore.h"

#include "platform/picturememory.h"
#include "platform/textfiles.h"

#include <QFile>

#include <poppler/Stream.h>

#include <cstring>

namespace platform {

namespace {

// The file as poppler's own classes read it, through the program's own opening of it: a regular
// file only, and on Windows shared for writing, renaming and removal, which poppler's opening by
// name is not. The file's stamp tells a change, as for any page.
class OpenedFileStream final : public BaseStream {
public:
    OpenedFileStream(std::shared_ptr<QFile> file, Goffset start, bool limited, Goffset length,
                     Object &&dict)
        : BaseStream(std::move(dict), length), m_file(std::move(file)), m_start(start),
          m_limited(limited), m_bufferPos(start) {}

    BaseStream *copy() override {
        return new OpenedFileStream(m_file, m_start, m_limited, length, dict.copy());
    }
    Stream *makeSubStream(Goffset start, bool limited, Goffset subLength,
                          Object &&subDict) override {
        return new OpenedFileStream(m_file, start, limited, subLength, std::move(subDict));
    }
    // A stream read straight from the file: where it starts is a place in the file.
    StreamKind getKind() const override { return strFile; }
    void reset() override { moveTo(m_start); }
    int getChar() override { return available() ? (m_buffer[m_next++] & 0xff) : EOF; }
    int lookChar() override { return available() ? (m_buffer[m_next] & 0xff) : EOF; }
    int getUnfilteredChar() override { return getChar(); }
    void unfilteredReset() override { reset(); }
    Goffset getPos() override { return m_bufferPos + m_next; }
    void setPos(Goffset pos, int dir = 0) override {
        if (dir >= 0) {
            moveTo(pos);
        } else {
            const Goffset size = m_file->size();
            moveTo(size - std::min(pos, size));
        }
    }
    Goffset getStart() override { return m_start; }
    void moveStart(Goffset delta) override {
        m_start += delta;
        moveTo(m_start);
    }

private:
    bool hasGetChars() override { return true; }
    int getChars(int count, unsigned char *into) override {
        int done = 0;
        while (done < count && available()) {
            const int part = std::min(count - done, m_filled - m_next);
            std::memcpy(into + done, m_buffer + m_next, size_t(part));
            m_next += part;
            done += part;
        }
        return done;
    }

    void moveTo(Goffset pos) {
        m_bufferPos = pos;
        m_next = m_filled = 0;
    }
    // True when a character is at hand, reading the next part of the file when needed.
    bool available() {
        if (m_next < m_filled)
            return true;
        m_bufferPos += m_filled;
        m_next = m_filled = 0;
        qint64 want = kBufferSize;
        if (m_limited)
            want = std::min<qint64>(want, m_start + length - m_bufferPos);
        if (want <= 0 || !m_file->seek(m_bufferPos))
            return false;
        m_filled = int(std::max<qint64>(0, m_file->read(m_buffer, want)));
        return m_filled > 0;
    }

    static constexpr int kBufferSize = 4096;
    std::shared_ptr<QFile> m_file; // shared by the streams within it
    Goffset m_start;
    bool m_limited;
    Goffset m_bufferPos; // where m_buffer starts in the file
    char m_buffer[kBufferSize];
    int m_filled = 0;
    int m_next = 0;
};

} // namespace

std::unique_ptr<PDFDoc> openPopplerCoreDocument(const QString &utf8Path) {
    auto file = std::make_shared<QFile>();
    qint64 size = 0;
    if (!openRegularFile(ToSystemPath(utf8Path), *file, size))
        return nullptr;
    return std::make_unique<PDFDoc>(
        new OpenedFileStream(std::move(file), 0, false, size, Object(objNull)));
}

} // namespace platform
