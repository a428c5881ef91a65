// The window's side of decoding the neighbouring pages ahead: when to ask, and showing a page
// from what was decoded.
#include "app/prefetch/pageprefetcher.h"
#include "app/scanview/pagedecode.h"
#include "app/unit1.h"

#include "platform/filestamp.h"

#include <QTimer>

namespace {

// A page that stays this long is being read, not paged past: its neighbours are decoded then.
constexpr int kSettleMs = 300;

} // namespace

void TForm1::StartPrefetching() {
    Prefetch = std::make_unique<PagePrefetcher>([](const PageKey &page,
                                                   const platform::BoxGeometry &geometry,
                                                   const platform::ReadProgress &progress) {
        return decodePageForBox(page.path, geometry, progress);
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
    // The next page first: it is the one usually wanted.
    QList<PageKey> pages;
    for (const int step : {1, -1}) {
        if (const QString path = NeighbourPagePath(step); !path.isEmpty())
            pages << PageKey{path, 0};
    }
    Prefetch->request(pages, ui.Image1->boxGeometry());
}

bool TForm1::ShowPrefetchedPage(const QString &utf8Path) {
    if (!Prefetch)
        return false;
    std::optional<platform::PreparedPicture> page =
        Prefetch->take({utf8Path, 0}, ui.Image1->boxGeometry());
    if (!page)
        return false;
    ui.Image1->setPrepared(std::move(*page));
    return true;
}

void TForm1::PageDecodedOnDemand(const QString &utf8Path, std::chrono::nanoseconds took) {
    if (Prefetch)
        Prefetch->noteDecodeOnDemand(platform::fileStamp(utf8Path).size, took);
}
