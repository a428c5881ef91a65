#include "app/prefetch/pageprefetcher.h"

#include "platform/threadpriority.h"

#include <algorithm>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// While pages are held, the free memory is looked at this often.
constexpr auto kMemoryLookInterval = 1s;
// A take-over is weighed again this often while it is waited for, in case the worker stalls.
constexpr auto kTakeOverLookInterval = 10ms;

} // namespace

PagePrefetcher::PagePrefetcher(Decode decode, FreeMemory freeMemory)
    : m_decode(std::move(decode)), m_freeMemory(std::move(freeMemory)),
      m_thread([this] { run(); }) {}

PagePrefetcher::~PagePrefetcher() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_inFlight)
            m_inFlight->cancelled = true;
    }
    m_wake.notify_all();
    m_done.notify_all();
    m_thread.join();
}

void PagePrefetcher::request(const QList<PageKey> &pages, const platform::BoxGeometry &geometry) {
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = pages;
        m_geometry = geometry;
        ++m_generation;
        m_starved = false;
        std::erase_if(m_held, [&](const Held &held) { return !wanted(held.page, held.geometry); });
        if (m_inFlight && !wanted(m_inFlight->page, m_inFlight->geometry))
            m_inFlight->cancelled = true;
    }
    m_wake.notify_all();
}

std::optional<platform::PreparedPicture>
PagePrefetcher::take(const PageKey &page, const platform::BoxGeometry &geometry) {
    std::unique_lock lock(m_mutex);
    // Only this page can still be of use; nothing more is decoded until the next request.
    m_wanted.clear();
    ++m_generation;
    std::erase_if(m_held, [&](const Held &held) {
        return !(held.page == page && held.geometry == geometry);
    });
    if (m_inFlight && !m_inFlight->cancelled) {
        if (m_inFlight->page == page && m_inFlight->geometry == geometry &&
            restSoonerThanAnew(*m_inFlight)) {
            waitForInFlight(lock, page, geometry);
        } else {
            m_inFlight->cancelled = true;
        }
    }
    std::optional<platform::PreparedPicture> taken;
    if (Held *held = heldFor(page); held && held->geometry == geometry && held->picture &&
                                    held->stamp == platform::fileStamp(page.path))
        taken = std::move(held->picture);
    m_held.clear();
    if (taken)
        ++m_served;
    lock.unlock();
    m_wake.notify_all();
    return taken;
}

void PagePrefetcher::noteDecodeOnDemand(qint64 fileBytes, std::chrono::nanoseconds took) {
    if (fileBytes <= 0)
        return;
    const double pace = double(took.count()) / double(fileBytes);
    const std::lock_guard lock(m_mutex);
    // The recent past counts most: the machine's load changes.
    m_onDemandNsPerByte = m_onDemandNsPerByte > 0 ? (m_onDemandNsPerByte + pace) / 2 : pace;
}

void PagePrefetcher::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock,
                [this] { return m_stopping || (!m_inFlight && m_idleGeneration == m_generation); });
}

QList<PageKey> PagePrefetcher::heldPages() const {
    const std::lock_guard lock(m_mutex);
    QList<PageKey> pages;
    for (const Held &held : m_held) {
        if (held.picture)
            pages << held.page;
    }
    return pages;
}

int PagePrefetcher::pagesServed() const {
    const std::lock_guard lock(m_mutex);
    return m_served;
}

void PagePrefetcher::run() {
    platform::lowerThisThreadsPriority();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (const std::optional<PageKey> page = nextWanted()) {
            decodeOne(*page, lock);
            continue;
        }
        m_idleGeneration = m_generation;
        m_done.notify_all();
        const quint64 generation = m_generation;
        const bool woken = m_wake.wait_for(
            lock, kMemoryLookInterval, [&] { return m_stopping || m_generation != generation; });
        if (!woken)
            releaseIfMemoryLow(largestHeldBytes());
    }
}

std::optional<PageKey> PagePrefetcher::nextWanted() {
    if (m_starved)
        return std::nullopt;
    for (const PageKey &page : std::as_const(m_wanted)) {
        Held *held = heldFor(page);
        if (!held)
            return page;
        // Held (or failed) for this file as it is now: nothing to do.
        if (held->geometry == m_geometry && held->stamp == platform::fileStamp(page.path))
            continue;
        std::erase_if(m_held, [&](const Held &h) { return h.page == page; });
        return page;
    }
    return std::nullopt;
}

void PagePrefetcher::decodeOne(const PageKey &page, std::unique_lock<std::mutex> &lock) {
    // One more page must fit beside what is held, as large as the last one was.
    if (releaseIfMemoryLow(std::max(m_lastPageBytes, largestHeldBytes()))) {
        m_starved = true; // until the next request
        return;
    }
    const platform::BoxGeometry geometry = m_geometry;
    m_inFlight = InFlight{page, geometry, Clock::now()};
    lock.unlock();

    const platform::ReadProgress progress = [this](qint64 bytesRead, qint64 fileSize) {
        const std::lock_guard progressLock(m_mutex);
        m_inFlight->bytesRead = bytesRead;
        m_inFlight->fileSize = fileSize;
        return !m_inFlight->cancelled;
    };
    // The stamp before and after: a file written meanwhile may have been read half old, half new.
    const platform::FileStamp before = platform::fileStamp(page.path);
    std::optional<platform::PreparedPicture> picture;
    try {
        picture = m_decode(page, geometry, progress);
    } catch (...) {
        // Its error is shown when the user turns to it, by the decode on demand.
    }
    const platform::FileStamp after = platform::fileStamp(page.path);

    lock.lock();
    const bool cancelled = m_inFlight->cancelled;
    m_inFlight.reset();
    if (!cancelled && wanted(page, geometry)) {
        if (picture)
            m_lastPageBytes = picture->bytes();
        if (before != after)
            picture.reset(); // kept as failed for the stamp it has now: read again once it settles
        std::erase_if(m_held, [&](const Held &held) { return held.page == page; });
        if (picture && releaseIfMemoryLow(m_lastPageBytes))
            m_starved = true; // the page just read goes too
        else
            m_held.push_back({page, geometry, after, std::move(picture)});
    }
    m_done.notify_all();
}

bool PagePrefetcher::wanted(const PageKey &page, const platform::BoxGeometry &geometry) const {
    return geometry == m_geometry && m_wanted.contains(page);
}

PagePrefetcher::Held *PagePrefetcher::heldFor(const PageKey &page) {
    const auto found = std::find_if(m_held.begin(), m_held.end(),
                                    [&](const Held &held) { return held.page == page; });
    return found == m_held.end() ? nullptr : &*found;
}

bool PagePrefetcher::releaseIfMemoryLow(qint64 pageBytes) {
    if (pageBytes <= 0)
        return false;
    const qint64 free = m_freeMemory();
    if (free < 0 || free >= pageBytes)
        return false;
    m_held.clear();
    return true;
}

qint64 PagePrefetcher::largestHeldBytes() const {
    qint64 largest = 0;
    for (const Held &held : m_held) {
        if (held.picture)
            largest = std::max(largest, held.picture->bytes());
    }
    return largest;
}

bool PagePrefetcher::restSoonerThanAnew(const InFlight &inFlight) const {
    if (inFlight.fileSize <= 0 || inFlight.bytesRead <= 0)
        return false; // barely begun: starting anew costs no more
    const double elapsed =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - inFlight.started)
                   .count());
    const double done = std::min(1.0, double(inFlight.bytesRead) / double(inFlight.fileSize));
    // Its own pace so far tells the rest; a fresh decode goes at the pace decodes on demand
    // went lately, or else at the same pace as this one.
    const double rest = elapsed * (1 - done) / done;
    const double anew =
        m_onDemandNsPerByte > 0 ? m_onDemandNsPerByte * double(inFlight.fileSize) : elapsed / done;
    return rest < anew;
}

void PagePrefetcher::waitForInFlight(std::unique_lock<std::mutex> &lock, const PageKey &page,
                                     const platform::BoxGeometry &geometry) {
    // Wanted again until it ends, so that the worker keeps it; nothing else.
    m_wanted = {page};
    m_geometry = geometry;
    ++m_generation;
    while (!m_stopping && m_inFlight && m_inFlight->page == page) {
        if (!restSoonerThanAnew(*m_inFlight)) {
            m_inFlight->cancelled = true; // stalled: the caller decodes it anew
            break;
        }
        m_done.wait_for(lock, kTakeOverLookInterval);
    }
    m_wanted.clear();
    ++m_generation;
}
