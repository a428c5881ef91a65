#pragma once

#include <QColor>
#include <QWidget>

namespace platform {

// An opaque label whose caption is drawn literally: every CR LF (or lone CR or LF) starts a
// line, lines run from the top-left corner and are cut at the edges; "&" is no mnemonic.
class BannerLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    explicit BannerLabel(QWidget *parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    static QStringList captionLines(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
    QColor m_color = Qt::white;
};

} // namespace platform
