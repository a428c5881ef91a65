#include "platform/bannerlabel.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QRegularExpression>

namespace platform {

namespace {

// What assistive tools read: a static text whose name is the caption as shown, "&" included.
// The fixed accessible description says what the banner is.
class BannerAccessible : public QAccessibleWidget {
public:
    explicit BannerAccessible(BannerLabel *banner)
        : QAccessibleWidget(banner, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<const BannerLabel *>(widget())->caption();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *bannerAccessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String(BannerLabel::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new BannerAccessible(static_cast<BannerLabel *>(object));
    return nullptr;
}

} // namespace

BannerLabel::BannerLabel(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(bannerAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

void BannerLabel::setCaption(const QString &caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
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

namespace {

// How much of a line to lay out: a head that already reaches past the right edge. A resume file
// can name a path of megabytes, and laying that out whole on every flash tick took seconds and
// hundreds of megabytes; what lies beyond the edge is cut off anyway.
qsizetype visibleLength(const QString &line, const QFontMetrics &metrics, int width) {
    const qsizetype margin = 16; // a few characters more, so that no cluster is split at the edge
    for (qsizetype length = qMax<qsizetype>(width, margin); length + margin < line.size();
         length *= 2) {
        qsizetype head = length + margin;
        if (line.at(head - 1).isHighSurrogate())
            ++head;
        if (metrics.horizontalAdvance(line, int(head)) > width)
            return head;
    }
    return line.size();
}

} // namespace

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
        const qsizetype length = visibleLength(line, metrics, width());
        painter.drawText(0, baseline, length == line.size() ? line : line.left(length));
        baseline += metrics.height();
    }
}

} // namespace platform
