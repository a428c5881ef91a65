#include "app/prefetch/decodeahead.h"

#include "app/pages/pagecounts.h"
#include "app/pages/paging.h"
#include "app/pages/preparedpage.h"
#include "app/prefetch/pageprefetcher.h"

#include "platform/busycursor.h"
#include "platform/filestamp.h"
#include "platform/picturebox.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

namespace {

// A page that stays this long is being read, not paged past: its neighbours are decoded then.
constexpr int kSettleMs = 300;
// Where a page turned to shows its top, as paging puts it.
constexpr int kNewPageTop = 0;

} // namespace

DecodeAhead::DecodeAhead(platform::PictureBox &box, const Paging &pages,
                         WholePictureAsks wholePicture)
    : m_box(box), m_pages(pages), m_wholePicture(std::move(wholePicture)),
      m_delay(new QTimer(this)) {
    m_delay->setObjectName(QStringLiteral("PrefetchDelay"));
    m_delay->setSingleShot(true);
    m_delay->setInterval(kSettleMs);
    connect(m_delay, &QTimer::timeout, this, &DecodeAhead::prefetchNeighbours);
    start();
}

DecodeAhead::~DecodeAhead() = default;

void DecodeAhead::start() {
    // A neighbour is kept as its first frame only, a small part of its picture: two of them
    // cost little beside the page shown.
    // The worker notes the counts it finds: turning to a page decoded ahead counts nothing.
    m_prefetch = std::make_unique<PagePrefetcher>(
        [counts = m_pages.pageCounts()](const PrefetchItem &item, const ViewFrame &frame,
                                        const platform::ReadProgress &progress) {
            PreparedPage page =
                preparePage(decodeCountedPage(*counts, item.page, frame, progress), frame);
            if (item.form == PageForm::FirstFrame)
                return firstFrameOf(std::move(page));
            return page;
        });
    m_prefetch->setReadyCallback([this](const PrefetchItem &item) {
        // On the worker's thread; this outlives the worker (it stops with the prefetcher).
        if (item.form == PageForm::Picture)
            QMetaObject::invokeMethod(
                this, [this, page = item.page] { installShownPicture(page); },
                Qt::QueuedConnection);
    });
}

void DecodeAhead::stop() {
    m_prefetch.reset();
}

int DecodeAhead::settleMs() const {
    return m_delay->interval();
}

bool DecodeAhead::settling() const {
    return m_delay->isActive();
}

void DecodeAhead::pageShown() {
    if (m_prefetch)
        m_delay->start();
}

void DecodeAhead::prefetchNeighbours() {
    if (!m_prefetch)
        return;
    // The next page first: it is the one usually wanted; then what zooming this page needs.
    const PageOnScreen &onScreen = m_pages.onScreen();
    QList<PrefetchItem> items;
    if (const std::optional<PageRef> next = m_pages.neighbourPage(1))
        items << PrefetchItem{*next, PageForm::FirstFrame};
    if (m_box.showsFirstFrameOnly() && onScreen.isFile())
        items << PrefetchItem{onScreen.page(), PageForm::Picture};
    if (const std::optional<PageRef> previous = m_pages.neighbourPage(-1))
        items << PrefetchItem{*previous, PageForm::FirstFrame};
    // The neighbours show from their top; the shown page's picture serves wherever it stands.
    m_prefetch->request(items, pageFrameOf(m_box, kNewPageTop));
}

void DecodeAhead::noteInput(const QEvent *event) {
    if (!m_prefetch)
        return;
    // What makes the window work at once: a key, a click, a drag, the wheel. A pointer that
    // only passes over the window does not.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        m_prefetch->noteInput();
        break;
    case QEvent::MouseMove:
        if (static_cast<const QMouseEvent *>(event)->buttons() != Qt::NoButton)
            m_prefetch->noteInput();
        break;
    default:
        break;
    }
}

std::optional<int> DecodeAhead::showPrefetchedPage(const PageRef &page, int boxTop) {
    if (!m_prefetch)
        return std::nullopt;
    const ViewFrame frame = pageFrameOf(m_box, boxTop);
    std::optional<PreparedPage> prepared = m_prefetch->take({page, PageForm::FirstFrame}, frame);
    // Nothing decoded ahead is of use on another page, and nothing may run beside a decode on
    // demand; the new page's neighbours are asked for once it stays.
    m_prefetch->request({}, frame);
    if (!prepared)
        return std::nullopt;
    return showPreparedPage(m_box, std::move(*prepared));
}

void DecodeAhead::ensureShownPicture() {
    const PageOnScreen &onScreen = m_pages.onScreen();
    if (!m_box.showsFirstFrameOnly() || !onScreen.isFile())
        return;
    const PageRef page = onScreen.page();
    const ViewFrame frame = pageFrameOf(m_box, m_box.y());
    // A large page's picture is not waited for: its frame is drawn scaled meanwhile, and the
    // worker's decode installs it (askForShownPicture, installShownPicture).
    const bool waits = m_prefetch && m_wholePicture.waits(m_box.pictureSize());
    std::optional<PreparedPage> prepared;
    if (m_prefetch)
        prepared = m_prefetch->take({page, PageForm::Picture}, frame, !waits);
    if (!prepared && waits)
        return;
    if (!prepared) {
        const platform::BusyCursor busy;
        QElapsedTimer took;
        took.start();
        prepared = preparePage(decodeCountedPage(*m_pages.pageCounts(), page, frame), frame);
        pageDecodedOnDemand(page, std::chrono::nanoseconds(took.nsecsElapsed()));
    }
    showPreparedPage(m_box, std::move(*prepared));
}

void DecodeAhead::installShownPicture(const PageRef &page) {
    // Drawn the same at this zoom: nothing changes on screen, and a zoom or turn needs no wait.
    if (!m_prefetch || !m_box.showsFirstFrameOnly() || !m_pages.onScreen().is(page))
        return;
    if (std::optional<PreparedPage> prepared =
            m_prefetch->take({page, PageForm::Picture}, pageFrameOf(m_box, m_box.y()))) {
        showPreparedPage(m_box, std::move(*prepared));
        m_wholePicture.prepare(); // zoomed or turned while it was decoded: what that now needs
    }
}

void DecodeAhead::askForShownPicture() {
    // At once, for the size and turn now drawn, rather than once the page has stayed.
    if (m_prefetch && m_box.showsFirstFrameOnly() && m_pages.onScreen().isFile())
        prefetchNeighbours();
}

void DecodeAhead::pageDecodedOnDemand(const PageRef &page, std::chrono::nanoseconds took) {
    if (m_prefetch)
        m_prefetch->noteDecodeOnDemand(platform::fileStamp(page.path).size, took);
}
