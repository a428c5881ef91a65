#pragma once

#include <QImage>
#include <QSize>

#include <memory>

class QFile;

namespace platform {

// What the picture loader needs from the system beyond Qt: memory figures, a buffer suited to a
// large picture, and a file that is surely a regular file. Each system has its own file.

// Memory the system can give without swapping, or -1 where it does not say.
qint64 availableMemory();

// An empty picture for a decoder to fill, in memory suited to a large picture (transparent huge
// pages where the system has them). A null picture when the memory cannot be had.
QImage largePictureBuffer(QSize size, QImage::Format format, qint64 bytes);

// Touches a fresh picture's pages on another thread while the decoder fills it from the top,
// where the first touch of fresh memory is dear; stops and waits when destroyed.
class FaultInAhead {
public:
    FaultInAhead(const uchar *start, qint64 length);
    ~FaultInAhead();
    FaultInAhead(const FaultInAhead &) = delete;
    FaultInAhead &operator=(const FaultInAhead &) = delete;

private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

// Hands memory freed by this process back to the system where the allocator keeps it for
// reuse: a worker's decode leaves buffers as large as a page behind, which would otherwise stay
// counted against the program for as long as it runs.
void giveBackFreedMemory();

// Opens a regular file for reading without ever blocking (a FIFO, a pipe) or reading a device;
// false for anything else. `size` is the file's size when it was opened.
bool openRegularFile(const QByteArray &systemPath, QFile &file, qint64 &size);

} // namespace platform
