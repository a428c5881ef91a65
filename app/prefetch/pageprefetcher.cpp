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

void PagePrefetcher::request(const QList<PrefetchItem> &items, const ViewFrame &frame) {
    {
        const std::lock_guard lock(m_mutex);
        m_wanted = items;
        m_frame = frame;
        ++m_generation;
        m_starved = false;
        std::erase_if(m_held, [&](const Held &held) { return !wanted(held.item, held.frame); });
        if (m_inFlight && !wanted(m_inFlight->item, m_inFlight->frame))
            m_inFlight->cancelled = true;
    }
    m_wake.notify_all();
}

std::optional<PreparedPage> PagePrefetcher::take(const PrefetchItem &item, const ViewFrame &frame,
                                                 bool mayWait) {
    std::unique_lock lock(m_mutex);
    if (m_inFlight && !m_inFlight->cancelled && m_inFlight->item == item) {
        if (!mayWait)
            return std::nullopt; // it goes on, and is handed out once done
        if (sameView(m_inFlight->frame, frame) && restSoonerThanAnew(*m_inFlight))
            waitForInFlight(lock, item, frame);
        else
            m_inFlight->cancelled = true;
    }
    m_wanted.removeAll(item); // decoded on demand, or handed out now
    ++m_generation;
    std::optional<PreparedPage> taken;
    if (Held *held = heldFor(item); held && sameView(held->frame, frame) && held->picture &&
                                    held->stamp == platform::fileStamp(item.page.path))
        taken = std::move(held->picture);
    std::erase_if(m_held, [&](const Held &held) { return held.item == item; });
    if (taken)
        ++m_served;
    lock.unlock();
    m_wake.notify_all();
    return taken;
}

void PagePrefetcher::noteInput() {
    m_lastInput.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void PagePrefetcher::standAside(std::unique_lock<std::mutex> &lock) {
    const Clock::time_point began = Clock::now();
    m_inFlight->standingAsideSince = began;
    for (;;) {
        if (m_stopping || m_inFlight->cancelled || m_inFlight->awaited)
            break;
        const Clock::time_point until =
            Clock::time_point(Clock::duration(m_lastInput.load(std::memory_order_relaxed))) +
            kStandAside;
        if (Clock::now() >= until)
            break;
        m_wake.wait_until(lock, until);
    }
    m_inFlight->stoodAside += Clock::now() - began;
    m_inFlight->standingAsideSince.reset();
}

void PagePrefetcher::setReadyCallback(std::function<void(const PrefetchItem &)> ready) {
    const std::lock_guard lock(m_mutex);
    m_ready = std::move(ready);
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

QList<PrefetchItem> PagePrefetcher::heldItems() const {
    const std::lock_guard lock(m_mutex);
    QList<PrefetchItem> items;
    for (const Held &held : m_held) {
        if (held.picture)
            items << held.item;
    }
    return items;
}

int PagePrefetcher::pagesServed() const {
    const std::lock_guard lock(m_mutex);
    return m_served;
}

void PagePrefetcher::run() {
    platform::lowerThisThreadsPriority();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (const std::optional<PrefetchItem> item = nextWanted()) {
            decodeOne(*item, lock);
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

std::optional<PrefetchItem> PagePrefetcher::nextWanted() {
    if (m_starved)
        return std::nullopt;
    for (const PrefetchItem &item : std::as_const(m_wanted)) {
        Held *held = heldFor(item);
        if (!held)
            return item;
        // Held (or failed) for this file as it is now: nothing to do.
        if (sameView(held->frame, m_frame) && held->stamp == platform::fileStamp(item.page.path))
            continue;
        std::erase_if(m_held, [&](const Held &h) { return h.item == item; });
        return item;
    }
    return std::nullopt;
}

void PagePrefetcher::decodeOne(const PrefetchItem &item, std::unique_lock<std::mutex> &lock) {
    // One more item must fit beside what is held, as large as the last one was.
    if (releaseIfMemoryLow(std::max(m_lastPageBytes, largestHeldBytes()))) {
        m_starved = true; // until the next request
        return;
    }
    const ViewFrame frame = m_frame;
    m_inFlight.emplace();
    m_inFlight->item = item;
    m_inFlight->frame = frame;
    m_inFlight->started = Clock::now();
    lock.unlock();

    const platform::ReadProgress progress = [this](qint64 bytesRead, qint64 fileSize) {
        std::unique_lock progressLock(m_mutex);
        m_inFlight->bytesRead = bytesRead;
        m_inFlight->fileSize = fileSize;
        standAside(progressLock);
        return !m_inFlight->cancelled;
    };
    // The stamp before and after: a file written meanwhile may have been read half old, half new.
    const platform::FileStamp before = platform::fileStamp(item.page.path);
    std::optional<PreparedPage> picture;
    try {
        picture = m_decode(item, frame, progress);
    } catch (...) {
        // Its error is shown when the user turns to it, by the decode on demand.
    }
    const platform::FileStamp after = platform::fileStamp(item.page.path);

    lock.lock();
    const bool cancelled = m_inFlight->cancelled;
    m_inFlight.reset();
    bool ready = false;
    if (!cancelled && wanted(item, frame)) {
        if (picture)
            m_lastPageBytes = picture->bytes();
        if (before != after)
            picture.reset(); // kept as failed for the stamp it has now: read again once it settles
        std::erase_if(m_held, [&](const Held &held) { return held.item == item; });
        if (picture && releaseIfMemoryLow(m_lastPageBytes)) {
            m_starved = true; // the item just read goes too
        } else {
            ready = picture.has_value();
            m_held.push_back({item, frame, after, std::move(picture)});
        }
    }
    m_done.notify_all();
    const std::function<void(const PrefetchItem &)> callback = ready ? m_ready : nullptr;
    lock.unlock();
    // What the decode left behind (the picture a first frame was drawn from, a result no
    // longer wanted) is given back, rather than kept by the allocator for the program's life.
    picture.reset();
    platform::giveBackFreedMemory();
    if (callback)
        callback(item);
    lock.lock();
}

bool PagePrefetcher::wanted(const PrefetchItem &item, const ViewFrame &frame) const {
    return sameView(frame, m_frame) && m_wanted.contains(item);
}

PagePrefetcher::Held *PagePrefetcher::heldFor(const PrefetchItem &item) {
    const auto found = std::find_if(m_held.begin(), m_held.end(),
                                    [&](const Held &held) { return held.item == item; });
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
    const Clock::time_point now = Clock::now();
    const Clock::duration aside =
        inFlight.stoodAside +
        (inFlight.standingAsideSince ? now - *inFlight.standingAsideSince : Clock::duration{});
    const double elapsed =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - inFlight.started - aside)
                   .count());
    const double done = std::min(1.0, double(inFlight.bytesRead) / double(inFlight.fileSize));
    // Its own pace so far tells the rest; a fresh decode goes at the pace decodes on demand
    // went lately, or else at the same pace as this one.
    const double rest = elapsed * (1 - done) / done;
    const double anew =
        m_onDemandNsPerByte > 0 ? m_onDemandNsPerByte * double(inFlight.fileSize) : elapsed / done;
    return rest < anew;
}

void PagePrefetcher::waitForInFlight(std::unique_lock<std::mutex> &lock, const PrefetchItem &item,
                                     const ViewFrame &frame) {
    // Wanted alone until it ends, so that the worker keeps it and starts nothing else.
    const QList<PrefetchItem> wantedBefore = std::exchange(m_wanted, {item});
    const ViewFrame frameBefore = std::exchange(m_frame, frame);
    ++m_generation;
    m_inFlight->awaited = true;
    m_wake.notify_all(); // a decode standing aside goes on
    while (!m_stopping && m_inFlight && m_inFlight->item == item) {
        if (!restSoonerThanAnew(*m_inFlight)) {
            m_inFlight->cancelled = true; // stalled: the caller decodes it anew
            break;
        }
        m_done.wait_for(lock, kTakeOverLookInterval);
    }
    m_wanted = wantedBefore;
    m_frame = frameBefore;
    ++m_generation;
}
