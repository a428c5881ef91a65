// The window's side of decoding pages ahead: when to ask, showing a page from what was decoded,
// and giving a page shown by its first frame its picture.
#include "app/prefetch/pageprefetcher.h"
#include "app/scanview/pagedecode.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/filestamp.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

// A page that stays this long is being read, not paged past: its neighbours are decoded then.
constexpr int kSettleMs = 300;

} // namespace

void TForm1::StartPrefetching() {
    // A neighbour is kept as its first frame only, a small part of its picture: two of them
    // cost little beside the page shown.
    Prefetch = std::make_unique<PagePrefetcher>([](const PrefetchItem &item,
                                                   const platform::BoxGeometry &geometry,
                                                   const platform::ReadProgress &progress) {
        platform::PreparedPicture picture = decodePageForBox(item.page.path, geometry, progress);
        if (item.form == PageForm::FirstFrame)
            return platform::PictureBox::firstFrameOf(std::move(picture));
        return picture;
    });
    Prefetch->setReadyCallback([this](const PrefetchItem &item) {
        if (item.form == PageForm::Picture)
            QMetaObject::invokeMethod(
                this, [this, path = item.page.path] { InstallShownPicture(path); },
                Qt::QueuedConnection);
    });
    PrefetchDelay = new QTimer(this);
    PrefetchDelay->setObjectName(QStringLiteral("PrefetchDelay"));
    PrefetchDelay->setSingleShot(true);
    PrefetchDelay->setInterval(kSettleMs);
    connect(PrefetchDelay, &QTimer::timeout, this, &TForm1::PrefetchNeighbours);
}

void TForm1::PageShown() {
    if (Prefetch)
        PrefetchDelay->start();
}

void TForm1::PrefetchNeighbours() {
    if (!Prefetch)
        return;
    // The next page first: it is the one usually wanted; then what zooming this page needs.
    QList<PrefetchItem> items;
    if (const QString next = NeighbourPagePath(1); !next.isEmpty())
        items << PrefetchItem{{next}, PageForm::FirstFrame};
    if (ui.Image1->showsFirstFrameOnly())
        items << PrefetchItem{{Workspace.ImageFileName}, PageForm::Picture};
    if (const QString previous = NeighbourPagePath(-1); !previous.isEmpty())
        items << PrefetchItem{{previous}, PageForm::FirstFrame};
    Prefetch->request(items, ui.Image1->boxGeometry());
}

bool TForm1::ShowPrefetchedPage(const QString &utf8Path) {
    if (!Prefetch)
        return false;
    const platform::BoxGeometry geometry = ui.Image1->boxGeometry();
    std::optional<platform::PreparedPicture> page =
        Prefetch->take({{utf8Path}, PageForm::FirstFrame}, geometry);
    // Nothing decoded ahead is of use on another page, and nothing may run beside a decode on
    // demand; the new page's neighbours are asked for once it stays.
    Prefetch->request({}, geometry);
    if (!page)
        return false;
    ui.Image1->setPrepared(std::move(*page));
    return true;
}

void TForm1::EnsureShownPicture() {
    if (!ui.Image1->showsFirstFrameOnly())
        return;
    const QString path = Workspace.ImageFileName;
    const platform::BoxGeometry geometry = ui.Image1->boxGeometry();
    std::optional<platform::PreparedPicture> picture;
    if (Prefetch)
        picture = Prefetch->take({{path}, PageForm::Picture}, geometry);
    if (!picture) {
        const platform::BusyCursor busy;
        QElapsedTimer took;
        took.start();
        picture = decodePageForBox(path, geometry);
        PageDecodedOnDemand(path, std::chrono::nanoseconds(took.nsecsElapsed()));
    }
    ui.Image1->setPrepared(std::move(*picture));
}

void TForm1::InstallShownPicture(const QString &utf8Path) {
    // Drawn the same at this zoom: nothing changes on screen, zooming and turning need no wait.
    if (!Prefetch || !ui.Image1->showsFirstFrameOnly() || Workspace.ImageFileName != utf8Path)
        return;
    if (std::optional<platform::PreparedPicture> picture =
            Prefetch->take({{utf8Path}, PageForm::Picture}, ui.Image1->boxGeometry()))
        ui.Image1->setPrepared(std::move(*picture));
}

void TForm1::PageDecodedOnDemand(const QString &utf8Path, std::chrono::nanoseconds took) {
    if (Prefetch)
        Prefetch->noteDecodeOnDemand(platform::fileStamp(utf8Path).size, took);
}
