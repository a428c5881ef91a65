#pragma once

#include "platform/fileerrors.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Reads an open file to its end, never holding more than maxBytes + 1: the file may grow or
// shrink while it is read. sizeWhenOpened is the first guess of its size. readSome(buffer, room)
// gives the bytes read, 0 at the end, and throws on failure; both systems' readers share this.
template <typename ReadSome>
QByteArray readWithin(qint64 sizeWhenOpened, qint64 maxBytes, const QString &tooLargeMessage,
                      ReadSome readSome) {
    if (sizeWhenOpened > maxBytes)
        throw PlatformError(tooLargeMessage);
    QByteArray content;
    content.resize(qsizetype(sizeWhenOpened));
    qint64 total = 0;
    for (;;) {
        if (total == content.size()) {
            if (content.size() >= maxBytes + 1)
                throw PlatformError(tooLargeMessage);
            content.resize(qsizetype(qMin<qint64>(maxBytes + 1, content.size() + 65536)));
        }
        const qint64 got = readSome(content.data() + total, content.size() - total);
        if (got == 0)
            break;
        total += got;
    }
    if (total > maxBytes)
        throw PlatformError(tooLargeMessage);
    content.resize(qsizetype(total));
    return content;
}

} // namespace platform
