#pragma once

#include "app/adjustments/adjustments.h"
#include "app/pageviews/pageviewstore.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class PageOnScreen;
class QScrollBar;
class SettingsStore;
namespace platform {
class PictureBox;
}

// Every page's view as it was left (zoom, position, turn, adjustments), kept in the settings.
// A change of the view is noted a moment later (never on the path of a drag or a zoom step),
// and at once when the page is left. The page on screen and its key are pages/' to say.
class PageViews : public QObject {
public:
    // The picture's adjustments, which are the adjustments' own: asked for and set through these.
    struct Adjustments {
        std::function<PictureAdjustments()> current;
        std::function<void(const PictureAdjustments &)> set;
    };

    // zoom: the slider whose value is the picture's zoom.
    PageViews(platform::PictureBox &picture, QScrollBar &zoom, SettingsStore &settings,
              const PageOnScreen &onScreen, Adjustments adjustments, QObject *parent = nullptr);

    void changed();  // the view of the page on screen changed: noted a moment later
    void remember(); // the page on screen as it is now
    std::optional<PageView> remembered(const PageKey &page) const;
    void show(const PageView &view); // onto the page just put on screen
    PageView current() const;
    void forgetAll(); // for this run: every page comes up as a new one (kept views stay on disk)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override; // the picture's moves and sizes

private:
    static constexpr int kSettleMs = 2000;
    static inline const QString kSection = QStringLiteral("pageViews");

    platform::PictureBox &m_picture;
    QScrollBar &m_zoom;
    SettingsStore &m_settings;
    const PageOnScreen &m_onScreen;
    Adjustments m_adjustments;
    PageViewStore m_store;
    QTimer m_settled; // single shot: the view has not changed for a moment
};
