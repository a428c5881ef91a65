/*
 * Builds test pictures and their file bytes in memory, with content that a check can predict.
 * markedPicture and markerCorner must agree on the marker's size and colour, since one draws what
 * the other probes; nearColour absorbs what compression changes. The TIFF is laid out by hand,
 * while Qt writes the PDF and the encoded pictures.
 */
#include "support/pictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QtEndian>

namespace testsupport {

QByteArray encoded(const QImage &picture, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        qFatal("cannot encode %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QByteArray withOrientationTag(const QByteArray &jpeg, int orientation) {
    QByteArray exif = QByteArray::fromHex("ffe10022"
                                          "457869660000"
                                          "4d4d002a00000008"
                                          "0001"
                                          "011200030000000100000000"
                                          "00000000");
    // Index 29 is the low byte; the high one stays zero, enough for 1 to 8.
    exif[4 + 6 + 8 + 2 + 9] = char(orientation); // the tag's value, big-endian 16 bits
    return jpeg.left(2) + exif + jpeg.mid(2);
}

QImage markedPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // An 80 by 40 picture gets a 10-pixel marker, which markerCorner probes 4 pixels in; a shorter
    // side below 4 leaves no marker.
    const int side = qMin(size.width(), size.height()) / 4;
    QPainter(&picture).fillRect(0, 0, side, side, Qt::red);
    return picture;
}

QImage noisePicture(QSize size, quint32 seed) {
    QImage picture(size, QImage::Format_RGB32);
    // The upper 24 bits of each state become the colour, as the low bits of such a sequence repeat
    // soonest.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, 0xff000000u | ((seed = seed * 1664525u + 1013904223u) >> 8));
    return picture;
}

QString markerCorner(const QImage &picture) {
    // Probed well inside the marker's square, clear of JPEG's blurred edges.
    const int inset = qMin(picture.width(), picture.height()) / 10;
    const int right = picture.width() - 1 - inset, bottom = picture.height() - 1 - inset;
    const struct {
        const char *name;
        QPoint at;
    } corners[] = {{"top-left", {inset, inset}},
                   {"top-right", {right, inset}},
                   {"bottom-left", {inset, bottom}},
                   {"bottom-right", {right, bottom}}};
    QString found = QStringLiteral("none");
    int red = 0;
    for (const auto &corner : corners) {
        if (nearColour(picture.pixelColor(corner.at), Qt::red)) {
            found = QLatin1String(corner.name);
            ++red;
        }
    }
    return red == 1 ? found : QStringLiteral("none");
}

QByteArray multiPageTiff(const QList<QImage> &pages) {
    QByteArray tiff("II*\0", 4);
    const auto u16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        tiff.append(bytes, 2);
    };
    const auto u32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        tiff.append(bytes, 4);
    };
    const auto patch32 = [&](qsizetype at, quint32 value) {
        qToLittleEndian(value, tiff.data() + at);
    };
    // Each link starts as zero and is patched once the next directory's place is known; the last
    // stays zero, which ends the chain. It is kept as an index because appending may move the
    // buffer.
    qsizetype nextIfdLink = tiff.size();
    u32(0);
    for (const QImage &page : pages) {
        const QImage rgb = page.convertToFormat(QImage::Format_RGB888);
        const quint32 strip = quint32(tiff.size());
        // Copied row by row, because QImage pads rows to four bytes and the strip has no padding.
        for (int y = 0; y < rgb.height(); ++y)
            tiff.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
        const quint32 stripBytes = quint32(tiff.size()) - strip;
        if (tiff.size() % 2) // the values that follow start at even offsets
            tiff.append('\0');
        const quint32 bitsAt = quint32(tiff.size());
        u16(8), u16(8), u16(8);
        // For a first page of 3 by 3: pixels at 8, 27 bytes and one of padding, bit depths at 36,
        // directory at 42, its link at 164.
        patch32(nextIfdLink, quint32(tiff.size()));
        const struct {
            quint16 tag, type;
            quint32 count, value;
        } entries[] = {{256, 4, 1, quint32(rgb.width())},
                       {257, 4, 1, quint32(rgb.height())},
                       {258, 3, 3, bitsAt},
                       {259, 3, 1, 1},
                       {262, 3, 1, 2},
                       {273, 4, 1, strip},
                       {277, 3, 1, 3},
                       {278, 4, 1, quint32(rgb.height())},
                       {279, 4, 1, stripBytes},
                       {284, 3, 1, 1}};
        u16(quint16(std::size(entries)));
        for (const auto &entry : entries) {
            u16(entry.tag), u16(entry.type), u32(entry.count);
            // A lone short sits in the first two bytes of the value field; the three bit depths
            // need six bytes, so their entry holds an offset instead.
            if (entry.type == 3 && entry.count == 1)
                u16(quint16(entry.value)), u16(0);
            else
                u32(entry.value);
        }
        nextIfdLink = tiff.size();
        u32(0);
    }
    return tiff;
}

QByteArray pdfOfPictures(const QList<QImage> &pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch a painter unit is one point, so a 200 by 100 picture needs a page of 200
    // by 100 points.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // Set before begin or newPage, because it applies to the page started next.
        writer.setPageSize(QPageSize(QSizeF(pages[i].size()), QPageSize::Point));
        if (i == 0)
            painter.begin(&writer);
        else
            writer.newPage();
        painter.drawImage(QRect(QPoint(0, 0), pages[i].size()), pages[i]);
    }
    // Ending the painter writes the rest of the PDF, so it must precede returning the bytes.
    painter.end();
    return bytes;
}

bool nearColour(QColor actual, QColor expected) {
    return qAbs(actual.red() - expected.red()) < 48 &&
           qAbs(actual.green() - expected.green()) < 48 &&
           qAbs(actual.blue() - expected.blue()) < 48;
}

} // namespace testsupport
