#include "platform/bannerlabel.h"

#include <QPainter>
#include <QRegularExpression>

namespace platform {

BannerLabel::BannerLabel(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BannerLabel::setCaption(const QString &caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void BannerLabel::setColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QStringList BannerLabel::captionLines(const QString &caption) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return caption.split(lineBreak);
}

void BannerLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_color);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int baseline = metrics.ascent();
    for (const QString &line : captionLines(m_caption)) {
        if (baseline - metrics.ascent() >= height())
            break;
        painter.drawText(0, baseline, line);
        baseline += metrics.height();
    }
}

} // namespace platform
