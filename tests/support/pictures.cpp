#include "support/pictures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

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
    exif[4 + 6 + 8 + 2 + 9] = char(orientation); // the tag's value, big-endian 16 bits
    return jpeg.left(2) + exif + jpeg.mid(2);
}

QImage markedPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const int side = qMin(size.width(), size.height()) / 4;
    QPainter(&picture).fillRect(0, 0, side, side, Qt::red);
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

bool nearColour(QColor actual, QColor expected) {
    return qAbs(actual.red() - expected.red()) < 48 &&
           qAbs(actual.green() - expected.green()) < 48 &&
           qAbs(actual.blue() - expected.blue()) < 48;
}

} // namespace testsupport
