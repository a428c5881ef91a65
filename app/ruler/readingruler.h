#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class LineStep;
class QWidget;
class SettingsStore;
namespace platform {
class MemoEdit;
class PictureBox;
} // namespace platform

// The reading ruler (Ctrl+Alt+R): a translucent band across the picture area over the current
// line, so that the eye keeps to its row on a wide page. It is drawn by a transparent widget
// above the picture and below the pane, which repaints only where the picture does.
class ReadingRuler : public QObject {
public:
    // negative: whether the page is shown inverted, where the band takes the inverse tint.
    ReadingRuler(platform::PictureBox &picture, platform::MemoEdit &pane, LineStep &lines,
                 SettingsStore &settings, std::function<bool()> negative,
                 QObject *parent = nullptr);
    ~ReadingRuler() override;

    bool isOn() const { return m_on; }
    void switchOnOff();
    // Where the band lies in the picture's parent; empty while the ruler is off.
    QRect band() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static inline const QString kSection = QStringLiteral("readingRuler");
    class Overlay;

    void follow(); // the band is redrawn where it was and where it now lies

    platform::PictureBox &m_picture;
    platform::MemoEdit &m_pane;
    LineStep &m_lines;
    SettingsStore &m_settings;
    std::function<bool()> m_negative;
    bool m_on = false;
    QRect m_drawn; // where the band was last drawn
    std::unique_ptr<Overlay> m_overlay;
};
