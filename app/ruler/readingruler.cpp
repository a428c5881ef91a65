/*
 * Keeps a tinted band over the current line by recomputing its rectangle on demand rather than
 * storing it as the truth. Moves and resizes of the picture, its parent or the pane reach the
 * event filter, which invalidates the old and new places; painting then asks for the band afresh.
 * The on/off state is read from the settings once, at construction, and written back at each
 * switch.
 */
#include "app/ruler/readingruler.h"

#include "app/linestep/linestep.h"
#include "app/ruler/rulerband.h"
#include "app/settings/settingsstore.h"
#include "platform/memoedit.h"
#include "platform/picturebox.h"

#include <QEvent>
#include <QJsonObject>
#include <QPaintEvent>
#include <QPainter>

class ReadingRuler::Overlay : public QWidget {
public:
    Overlay(ReadingRuler &ruler, QWidget *parent) : QWidget(parent), m_ruler(ruler) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        const QRect band = m_ruler.band() & event->rect();
        if (band.isEmpty())
            return;
        QPainter painter(this);
        painter.fillRect(band, rulerTint(m_ruler.m_negative && m_ruler.m_negative()));
    }

private:
    ReadingRuler &m_ruler;
};

ReadingRuler::ReadingRuler(platform::PictureBox &picture, platform::MemoEdit &pane, LineStep &lines,
                           SettingsStore &settings, std::function<bool()> negative, QObject *parent)
    : QObject(parent), m_picture(picture), m_pane(pane), m_lines(lines), m_settings(settings),
      m_negative(std::move(negative)) {
    m_on = settings.section(kSection).toObject().value(QStringLiteral("on")).toBool();
    QWidget *area = picture.parentWidget();
    m_overlay = std::make_unique<Overlay>(*this, area);
    m_overlay->setGeometry(area->rect());
    // Just above the picture: the band tints the page, not the banner or the buttons.
    m_overlay->stackUnder(&picture);
    // The first call only brings the two next to each other; this one puts the picture directly
    // beneath the overlay.
    picture.stackUnder(m_overlay.get());
    m_overlay->setVisible(m_on);
    area->installEventFilter(this);
    picture.installEventFilter(this);
    pane.installEventFilter(this);
}

// Defined here because unique_ptr needs the complete Overlay type to delete it.
ReadingRuler::~ReadingRuler() = default;

void ReadingRuler::switchOnOff() {
    m_on = !m_on;
    m_settings.setSection(kSection, QJsonObject{{QStringLiteral("on"), m_on}});
    m_overlay->setVisible(m_on);
    follow();
}

QRect ReadingRuler::band() const {
    if (!m_on)
        return QRect();
    const QWidget &area = *m_picture.parentWidget();
    const auto line = m_lines.currentLine();
    // The line's centre is relative to the picture, so the picture's y is added: at y -300, centre
    // 500 and height 40 give a band from 180 to 220.
    return rulerBand(
        area.width(), m_pane.y(), area.height(),
        line ? std::optional<RulerLine>(RulerLine{m_picture.y() + line->center, line->height})
             : std::nullopt);
}

bool ReadingRuler::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize) {
        if (watched == m_picture.parentWidget() && type == QEvent::Resize)
            m_overlay->setGeometry(m_picture.parentWidget()->rect());
        follow();
    }
    // False lets the watched widget still handle its own event.
    return false;
}

void ReadingRuler::follow() {
    const QRect now = band();
    if (now == m_drawn)
        return;
    // After switching off, the new band is empty, so only the old place is invalidated.
    m_overlay->update(m_drawn);
    m_overlay->update(now);
    m_drawn = now;
}
