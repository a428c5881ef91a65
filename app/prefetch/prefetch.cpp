// The window's side of decoding pages ahead: when to ask, showing a page from what was decoded,
// and giving a page shown by its first frame its picture.
#include "app/pages/pagecounts.h"
#include "app/pages/preparedpage.h"
#include "app/prefetch/pageprefetcher.h"
#include "app/unit1.h"

#include "platform/busycursor.h"
#include "platform/filestamp.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

namespace {

// A page that stays this long is being read, not paged past: its neighbours are decoded then.
constexpr int kSettleMs = 300;
// Where a page turned to shows its top, as ShowNeighbourPage puts it.
constexpr int kNewPageTop = 0;

} // namespace

void TForm1::StartPrefetching() {
    // A neighbour is kept as its first frame only, a small part of its picture: two of them
    // cost little beside the page shown.
    // The worker notes the counts it finds: turning to a page decoded ahead counts nothing.
    Prefetch = std::make_unique<PagePrefetcher>(
        [counts = FilePageCounts](const PrefetchItem &item, const ViewFrame &frame,
                                  const platform::ReadProgress &progress) {
            PreparedPage page =
                preparePage(decodeCountedPage(*counts, item.page, frame, progress), frame);
            if (item.form == PageForm::FirstFrame)
                return firstFrameOf(std::move(page));
            return page;
        });
    Prefetch->setReadyCallback([this](const PrefetchItem &item) {
        if (item.form == PageForm::Picture)
            QMetaObject::invokeMethod(
                this, [this, page = item.page] { InstallShownPicture(page); },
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
    if (const std::optional<PageRef> next = NeighbourPage(1))
        items << PrefetchItem{*next, PageForm::FirstFrame};
    if (ui.Image1->showsFirstFrameOnly() && OnScreen.isFile())
        items << PrefetchItem{OnScreen.page(), PageForm::Picture};
    if (const std::optional<PageRef> previous = NeighbourPage(-1))
        items << PrefetchItem{*previous, PageForm::FirstFrame};
    // The neighbours show from their top; the shown page's picture serves wherever it stands.
    Prefetch->request(items, PageFrame(kNewPageTop));
}

void TForm1::NoteInputForPrefetch(const QEvent *event) {
    if (!Prefetch)
        return;
    // What makes the window work at once: a key, a click, a drag, the wheel. A pointer that
    // only passes over the window does not.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        Prefetch->noteInput();
        break;
    case QEvent::MouseMove:
        if (static_cast<const QMouseEvent *>(event)->buttons() != Qt::NoButton)
            Prefetch->noteInput();
        break;
    default:
        break;
    }
}

std::optional<int> TForm1::ShowPrefetchedPage(const PageRef &page, int boxTop) {
    if (!Prefetch)
        return std::nullopt;
    const ViewFrame frame = PageFrame(boxTop);
    std::optional<PreparedPage> prepared = Prefetch->take({page, PageForm::FirstFrame}, frame);
    // Nothing decoded ahead is of use on another page, and nothing may run beside a decode on
    // demand; the new page's neighbours are asked for once it stays.
    Prefetch->request({}, frame);
    if (!prepared)
        return std::nullopt;
    return ShowPreparedPage(std::move(*prepared));
}

void TForm1::EnsureShownPicture() {
    if (!ui.Image1->showsFirstFrameOnly() || !OnScreen.isFile())
        return;
    const PageRef page = OnScreen.page();
    const ViewFrame frame = PageFrame(ui.Image1->y());
    // A large page's picture is not waited for: its frame is drawn scaled meanwhile, and the
    // worker's decode installs it (AskForShownPicture, InstallShownPicture).
    const bool waits = Prefetch && WholePictureWaits(ui.Image1->pictureSize());
    std::optional<PreparedPage> prepared;
    if (Prefetch)
        prepared = Prefetch->take({page, PageForm::Picture}, frame, !waits);
    if (!prepared && waits)
        return;
    if (!prepared) {
        const platform::BusyCursor busy;
        QElapsedTimer took;
        took.start();
        prepared = preparePage(decodeCountedPage(*FilePageCounts, page, frame), frame);
        PageDecodedOnDemand(page, std::chrono::nanoseconds(took.nsecsElapsed()));
    }
    ShowPreparedPage(std::move(*prepared));
}

void TForm1::InstallShownPicture(const PageRef &page) {
    // Drawn the same at this zoom: nothing changes on screen, and a zoom or turn needs no wait.
    if (!Prefetch || !ui.Image1->showsFirstFrameOnly() || !OnScreen.is(page))
        return;
    if (std::optional<PreparedPage> prepared =
            Prefetch->take({page, PageForm::Picture}, PageFrame(ui.Image1->y()))) {
        ShowPreparedPage(std::move(*prepared));
        PrepareWholePicture(); // zoomed or turned while it was decoded: what that now needs
    }
}

void TForm1::AskForShownPicture() {
    // At once, for the size and turn now drawn, rather than once the page has stayed.
    if (Prefetch && ui.Image1->showsFirstFrameOnly() && OnScreen.isFile())
        PrefetchNeighbours();
}

void TForm1::PageDecodedOnDemand(const PageRef &page, std::chrono::nanoseconds took) {
    if (Prefetch)
        Prefetch->noteDecodeOnDemand(platform::fileStamp(page.path).size, took);
}
