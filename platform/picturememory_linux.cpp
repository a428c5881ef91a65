#include "platform/picturememory.h"

#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

struct Mapping {
    void *address;
    size_t length;
};

void unmapPicture(void *info) {
    const auto *mapping = static_cast<Mapping *>(info);
    ::munmap(mapping->address, mapping->length);
    delete mapping;
}

} // namespace

qint64 availableMemory() {
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Decoding a large page into a fresh buffer of ordinary pages costs more in page faults than
// the decoding itself: the pixels live in transparent huge pages.
QImage largePictureBuffer(QSize size, QImage::Format format, qint64 bytes) {
    constexpr size_t hugePage = size_t(2) << 20;
    const size_t length = (size_t(bytes) + hugePage - 1) / hugePage * hugePage;
    // Map one huge page more and trim, so that the buffer starts on a huge-page boundary.
    void *mapped = ::mmap(nullptr, length + hugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return QImage();
    auto *start = static_cast<char *>(mapped);
    auto *aligned = reinterpret_cast<char *>((reinterpret_cast<quintptr>(start) + hugePage - 1) &
                                             ~quintptr(hugePage - 1));
    if (aligned > start)
        ::munmap(start, size_t(aligned - start));
    if (const size_t tail = size_t(start + length + hugePage - (aligned + length)); tail > 0)
        ::munmap(aligned + length, tail);
    ::madvise(aligned, length, MADV_HUGEPAGE);

    const qsizetype bytesPerLine = qsizetype(bytes / size.height());
    QImage picture(reinterpret_cast<uchar *>(aligned), size.width(), size.height(), bytesPerLine,
                   format, unmapPicture, new Mapping{aligned, length});
    if (picture.isNull())
        ::munmap(aligned, length);
    return picture;
}

// On a virtual machine the first touch of freshly mapped memory can cost as much as the
// decoding itself; populating on another thread lets the two overlap.
struct FaultInAhead::Worker {
    Worker(const uchar *start, qint64 length)
        : thread([this, start, length] { run(start, length); }) {}
    ~Worker() {
        stop = true;
        thread.join();
    }

    void run(const uchar *start, qint64 length) {
        constexpr qint64 chunk = qint64(32) << 20;
        // Populating changes no byte, so it may run beside the decoder's writes.
        for (qint64 offset = 0; offset < length && !stop; offset += chunk) {
            if (::madvise(const_cast<uchar *>(start) + offset, size_t(qMin(chunk, length - offset)),
                          MADV_POPULATE_WRITE) != 0)
                return; // an older kernel: the decoder faults the pages in itself
        }
    }

    std::atomic<bool> stop{false};
    std::thread thread; // last: it starts once the flag exists
};

FaultInAhead::FaultInAhead(const uchar *start, qint64 length)
    : m_worker(std::make_unique<Worker>(start, length)) {}

FaultInAhead::~FaultInAhead() = default;

void giveBackFreedMemory() {
    ::malloc_trim(0);
}

bool openRegularFile(const QByteArray &systemPath, QFile &file, qint64 &size) {
    if (systemPath.isEmpty() || systemPath.contains('\0'))
        return false;
    // Non-blocking, so that a FIFO cannot hold the window; fstat then refuses all but files.
    const int fd = ::open(systemPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    size = info.st_size;
    return true;
}

} // namespace platform
