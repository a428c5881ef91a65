#include "app/pageviews/pageviews.h"
#include "app/pages/pageonscreen.h"
#include "app/settings/settingsstore.h"
#include "platform/picturebox.h"

#include <QEvent>
#include <QScrollBar>

PageViews::PageViews(platform::PictureBox &picture, QScrollBar &zoom, SettingsStore &settings,
                     const PageOnScreen &onScreen, Adjustments adjustments, QObject *parent)
    : QObject(parent), m_picture(picture), m_zoom(zoom), m_settings(settings), m_onScreen(onScreen),
      m_adjustments(std::move(adjustments)),
      m_store(PageViewStore::fromJson(settings.section(kSection))) {
    m_settled.setSingleShot(true);
    m_settled.setInterval(kSettleMs);
    // Noted a moment after the last change as well as when the page is left, so that a crash
    // loses no more than that moment.
    connect(&m_settled, &QTimer::timeout, this, [this] { remember(); });
    // The picture's drags, pans, steps and zooms move it or change its size.
    picture.installEventFilter(this);
}

bool PageViews::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        changed();
    return QObject::eventFilter(watched, event);
}

void PageViews::changed() {
    if (m_onScreen.viewKey().isValid())
        m_settled.start();
}

PageView PageViews::current() const {
    PageView view;
    view.zoom = m_zoom.value();
    view.position = m_picture.pos();
    view.quarterTurns = m_picture.quarterTurns();
    view.adjustments = adjustmentsToJson(m_adjustments.current());
    return view;
}

void PageViews::remember() {
    m_settled.stop();
    if (!m_onScreen.viewKey().isValid())
        return;
    // Also unchanged: it becomes the newest, the last to be forgotten.
    m_store.remember(m_onScreen.viewKey(), current());
    m_settings.setSection(kSection, m_store.toJson(), PageViewStore::jsonMerge());
}

std::optional<PageView> PageViews::remembered(const PageKey &page) const {
    return m_store.find(page);
}

void PageViews::show(const PageView &view) {
    // Turned before the zoom, so the zoom decodes (or turns) the whole picture only if needed.
    m_picture.setQuarterTurns(view.quarterTurns);
    m_zoom.setValue(view.zoom);
    m_picture.move(view.position);
    // A view kept before the page's adjustments were part of it leaves the current ones.
    if (view.adjustments.isObject())
        m_adjustments.set(adjustmentsFromJson(view.adjustments));
}

void PageViews::forgetAll() {
    m_store = PageViewStore();
}
