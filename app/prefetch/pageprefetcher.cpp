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

std::atomic<int> workersLeft{0};

} // namespace

// What the prefetcher's thread works with: kept alive by the thread as long as it runs, so that a
// decode that outlasts the window finishes without touching anything gone.
class PagePrefetcher::Worker {
public:
    Worker(Decode decode, FreeMemory freeMemory)
        : m_decode(std::move(decode)), m_freeMemory(std::move(freeMemory)) {}

    void request(const QList<PrefetchItem> &items, const ViewFrame &frame);
    std::optional<PreparedPage> take(const PrefetchItem &item, const ViewFrame &frame, bool mayWait);
    void noteInput();
    void setReadyCallback(std::function<void(const PrefetchItem &)> ready);
    void noteDecodeOnDemand(qint64 fileBytes, std::chrono::nanoseconds took);
    void waitUntilIdle();
    QList<PrefetchItem> heldItems() const;
    int pagesServed() const;

    void run();
    // Stops the work and waits for run() to end, `wait` at most: true when it ended; otherwise
    // it is counted as left running until it does.
    bool stop(std::chrono::milliseconds wait);
    void ended(); // run() returned

private:
    struct Held {
        PrefetchItem item;
        ViewFrame frame;
        platform::FileStamp stamp;
        std::optional<PreparedPage> picture; // empty: its decode failed
    };
    struct InFlight {
        PrefetchItem item;
        ViewFrame frame;
        std::chrono::steady_clock::time_point started;
        qint64 bytesRead = 0;
        qint64 fileSize = 0;
        bool cancelled = false;
        bool awaited = false; // a take() waits for it: it stands aside for nobody
        std::chrono::steady_clock::duration stoodAside{}; // not part of its pace…
        std::optional<std::chrono::steady_clock::time_point> standingAsideSince; // …nor this
    };

    // The next item to decode, or nothing. This and all below: with the lock held.
    std::optional<PrefetchItem> nextWanted();
    void decodeOne(const PrefetchItem &item, std::unique_lock<std::mutex> &lock); // unlocks
    bool wanted(const PrefetchItem &item, const ViewFrame &frame) const;
    Held *heldFor(const PrefetchItem &item);
    // Lets everything go when free memory is below what one more page of pageBytes needs.
    bool releaseIfMemoryLow(qint64 pageBytes);
    qint64 largestHeldBytes() const;
    bool restSoonerThanAnew(const InFlight &inFlight) const;
    // From the decode's progress: waits while the person is busy, unless told to go on.
    void standAside(std::unique_lock<std::mutex> &lock);
    void waitForInFlight(std::unique_lock<std::mutex> &lock, const PrefetchItem &item,
                         const ViewFrame &frame);

    const Decode m_decode;
    const FreeMemory m_freeMemory;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the worker: a new request, or stop
    std::condition_variable m_done; // the window: a decode ended
    std::function<void(const PrefetchItem &)> m_ready;
    QList<PrefetchItem> m_wanted;
    ViewFrame m_frame;
    std::vector<Held> m_held;
    std::optional<InFlight> m_inFlight;
    quint64 m_generation = 0;     // counts requests: the worker looks again when it changed
    quint64 m_idleGeneration = 0; // the last one the worker found nothing more to do for
    bool m_starved = false;       // memory ran short: nothing more until the next request
    qint64 m_lastPageBytes = 0;
    double m_onDemandNsPerByte = 0; // 0 until a decode on demand has been timed
    int m_served = 0;
    bool m_stopping = false;
    std::atomic<std::chrono::steady_clock::rep> m_lastInput{0}; // since the clock's epoch
    std::mutex m_readyMutex; // held while the ready callback runs: its owner waits for it
    bool m_ended = false;
    bool m_leftRunning = false;
};

PagePrefetcher::PagePrefetcher(Decode decode, FreeMemory freeMemory)
    : m_worker(std::make_shared<Worker>(std::move(decode), std::move(freeMemory))),
      m_thread([worker = m_worker] {
          worker->run();
          worker->ended();
      }) {}

PagePrefetcher::~PagePrefetcher() {
    if (m_worker->stop(kCloseWait))
        m_thread.join();
    else
        m_thread.detach();
}

int PagePrefetcher::workersLeftRunning() {
    return workersLeft.load();
}

void PagePrefetcher::request(const QList<PrefetchItem> &items, const ViewFrame &frame) {
    m_worker->request(items, frame);
}

std::optional<PreparedPage> PagePrefetcher::take(const PrefetchItem &item, const ViewFrame &frame,
                                                 bool mayWait) {
    return m_worker->take(item, frame, mayWait);
}

void PagePrefetcher::noteInput() {
    m_worker->noteInput();
}

void PagePrefetcher::setReadyCallback(std::function<void(const PrefetchItem &)> ready) {
    m_worker->setReadyCallback(std::move(ready));
}

void PagePrefetcher::noteDecodeOnDemand(qint64 fileBytes, std::chrono::nanoseconds took) {
    m_worker->noteDecodeOnDemand(fileBytes, took);
}

void PagePrefetcher::waitUntilIdle() {
    m_worker->waitUntilIdle();
}

QList<PrefetchItem> PagePrefetcher::heldItems() const {
    return m_worker->heldItems();
}

int PagePrefetcher::pagesServed() const {
    return m_worker->pagesServed();
}

bool PagePrefetcher::Worker::stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    if (m_inFlight)
        m_inFlight->cancelled = true;
    m_wake.notify_all();
    m_done.notify_all();
    m_done.wait_for(lock, wait, [this] { return m_ended; });
    if (!m_ended) {
        m_leftRunning = true;
        ++workersLeft;
    }
    const bool ended = m_ended;
    lock.unlock();
    // A ready callback under way ends before its owner goes; none starts after this.
    const std::lock_guard ready(m_readyMutex);
    return ended;
}

void PagePrefetcher::Worker::ended() {
    // What is held (a PDF's document among it) goes here, on this thread, before the program's
    // end may count on nothing of this still running.
    std::vector<Held> held;
    std::unique_lock lock(m_mutex);
    held.swap(m_held);
    lock.unlock();
    held.clear();
    lock.lock();
    m_ended = true;
    if (m_leftRunning)
        --workersLeft;
    m_done.notify_all();
}

void PagePrefetcher::Worker::request(const QList<PrefetchItem> &items, const ViewFrame &frame) {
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

std::optional<PreparedPage> PagePrefetcher::Worker::take(const PrefetchItem &item,
                                                         const ViewFrame &frame, bool mayWait) {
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

void PagePrefetcher::Worker::noteInput() {
    m_lastInput.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void PagePrefetcher::Worker::standAside(std::unique_lock<std::mutex> &lock) {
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

void PagePrefetcher::Worker::setReadyCallback(std::function<void(const PrefetchItem &)> ready) {
    const std::lock_guard lock(m_mutex);
    m_ready = std::move(ready);
}

void PagePrefetcher::Worker::noteDecodeOnDemand(qint64 fileBytes, std::chrono::nanoseconds took) {
    if (fileBytes <= 0)
        return;
    const double pace = double(took.count()) / double(fileBytes);
    const std::lock_guard lock(m_mutex);
    // The recent past counts most: the machine's load changes.
    m_onDemandNsPerByte = m_onDemandNsPerByte > 0 ? (m_onDemandNsPerByte + pace) / 2 : pace;
}

void PagePrefetcher::Worker::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock,
                [this] { return m_stopping || (!m_inFlight && m_idleGeneration == m_generation); });
}

QList<PrefetchItem> PagePrefetcher::Worker::heldItems() const {
    const std::lock_guard lock(m_mutex);
    QList<PrefetchItem> items;
    for (const Held &held : m_held) {
        if (held.picture)
            items << held.item;
    }
    return items;
}

int PagePrefetcher::Worker::pagesServed() const {
    const std::lock_guard lock(m_mutex);
    return m_served;
}

void PagePrefetcher::Worker::run() {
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

std::optional<PrefetchItem> PagePrefetcher::Worker::nextWanted() {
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

void PagePrefetcher::Worker::decodeOne(const PrefetchItem &item,
                                       std::unique_lock<std::mutex> &lock) {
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
    if (!cancelled && !m_stopping && wanted(item, frame)) {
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
    if (callback) {
        const std::lock_guard readyLock(m_readyMutex);
        lock.lock();
        const bool stopping = m_stopping;
        lock.unlock();
        if (!stopping) // its owner may be gone
            callback(item);
    }
    lock.lock();
}

bool PagePrefetcher::Worker::wanted(const PrefetchItem &item, const ViewFrame &frame) const {
    return sameView(frame, m_frame) && m_wanted.contains(item);
}

PagePrefetcher::Worker::Held *PagePrefetcher::Worker::heldFor(const PrefetchItem &item) {
    const auto found = std::find_if(m_held.begin(), m_held.end(),
                                    [&](const Held &held) { return held.item == item; });
    return found == m_held.end() ? nullptr : &*found;
}

bool PagePrefetcher::Worker::releaseIfMemoryLow(qint64 pageBytes) {
    if (pageBytes <= 0)
        return false;
    const qint64 free = m_freeMemory();
    if (free < 0 || free >= pageBytes)
        return false;
    m_held.clear();
    return true;
}

qint64 PagePrefetcher::Worker::largestHeldBytes() const {
    qint64 largest = 0;
    for (const Held &held : m_held) {
        if (held.picture)
            largest = std::max(largest, held.picture->bytes());
    }
    return largest;
}

bool PagePrefetcher::Worker::restSoonerThanAnew(const InFlight &inFlight) const {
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

void PagePrefetcher::Worker::waitForInFlight(std::unique_lock<std::mutex> &lock,
                                             const PrefetchItem &item, const ViewFrame &frame) {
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
