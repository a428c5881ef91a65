#include "app/pageviews/pageviews.h"
#include "app/adjustments/adjustments.h"
#include "app/pages/paging.h"
#include "app/settings/settingsstore.h"
#include "app/unit1.h"

#include <QEvent>

bool ViewChangeWatcher::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        m_changed();
    return QObject::eventFilter(watched, event);
}

void TForm1::StartPageViews() {
    PageViews = std::make_unique<PageViewState>();
    PageViews->store = PageViewStore::fromJson(Settings->section(PageViewState::kSection));
    PageViews->settled.setSingleShot(true);
    PageViews->settled.setInterval(PageViewState::kSettleMs);
    // Noted a moment after the last change as well as when the page is left, so that a crash
    // loses no more than that moment.
    connect(&PageViews->settled, &QTimer::timeout, this, [this] { RememberPageView(); });
    new ViewChangeWatcher(
        ui.Image1, [this] { PageViewChanged(); }, this);
}

void TForm1::PageViewChanged() {
    if (PageViews && Pages->onScreen().viewKey().isValid())
        PageViews->settled.start();
}

PageView TForm1::CurrentPageView() const {
    PageView view;
    view.zoom = ui.ScrollBar1->value();
    view.position = ui.Image1->pos();
    view.quarterTurns = ui.Image1->quarterTurns();
    view.adjustments = PageAdjustments();
    return view;
}

void TForm1::RememberPageView() {
    PageViews->settled.stop();
    if (!Pages->onScreen().viewKey().isValid())
        return;
    // Also unchanged: it becomes the newest, the last to be forgotten.
    PageViews->store.remember(Pages->onScreen().viewKey(), CurrentPageView());
    Settings->setSection(PageViewState::kSection, PageViews->store.toJson(),
                         PageViewStore::jsonMerge());
}

std::optional<PageView> TForm1::RememberedPageView(const PageKey &page) const {
    return PageViews->store.find(page);
}

void TForm1::ShowPageView(const PageView &view) {
    // Turned before the zoom, so the zoom decodes (or turns) the whole picture only if needed.
    ui.Image1->setQuarterTurns(view.quarterTurns);
    ui.ScrollBar1->setValue(view.zoom);
    ui.Image1->move(view.position);
    ApplyPageAdjustments(view.adjustments);
}

QJsonValue TForm1::PageAdjustments() const {
    return adjustmentsToJson(Adjustments);
}

void TForm1::ApplyPageAdjustments(const QJsonValue &adjustments) {
    // A view kept before the page's adjustments were part of it leaves the current ones.
    if (adjustments.isObject())
        SetAdjustments(adjustmentsFromJson(adjustments));
}
