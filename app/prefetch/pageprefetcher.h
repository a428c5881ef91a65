#pragma once

#include "platform/filestamp.h"
#include "platform/picturebox.h"
#include "platform/pictureloader.h"
#include "platform/picturememory.h"

#include <QList>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// One page as paging names it: a file, and the page within it (0 for a picture of one page).
struct PageKey {
    QString path;
    int index = 0;
    friend bool operator==(const PageKey &, const PageKey &) = default;
};

// Decodes the pages next to the shown one on a thread of its own, at lowered priority, while
// the transcriber reads; turning to one of them then shows it from memory. No widget is touched
// here: the decode and the box's geometry are given.
//
// - Only the pages last asked for are held (the two neighbours), each with the stamp its file
//   had when it was read and the geometry it was prepared for; a page whose file changed or
//   vanished since, or which was prepared for another geometry, is never handed out.
// - A newer request cancels the work on pages no longer wanted, also a decode halfway through.
// - A page that fails to decode is not tried again until its file changes; its error is the
//   on-demand open's to show, when the user turns to it.
// - Everything held is let go when the memory the system has free falls below what one more
//   page needs.
class PagePrefetcher {
public:
    // The page decoded and prepared for a box of that geometry; throws PlatformError on failure.
    // Runs on the worker; `progress` is to be told of the reading and stops it when it says so.
    using Decode = std::function<platform::PreparedPicture(
        const PageKey &, const platform::BoxGeometry &, const platform::ReadProgress &)>;
    // The memory the system can give without swapping, or -1 where it does not say.
    using FreeMemory = std::function<qint64()>;

    explicit PagePrefetcher(Decode decode, FreeMemory freeMemory = platform::availableMemory);
    ~PagePrefetcher(); // stops a decode in flight and waits for the worker to end
    PagePrefetcher(const PagePrefetcher &) = delete;
    PagePrefetcher &operator=(const PagePrefetcher &) = delete;

    // The pages to have ready, the most wanted first, for a box of this geometry. Replaces the
    // previous request: pages not named are let go, and work on them stops.
    void request(const QList<PageKey> &pages, const platform::BoxGeometry &geometry);

    // The user turns to this page: it, prepared for this geometry, if it is held and its file
    // is unchanged. A decode of it in flight is waited for when its rest is sooner done than a
    // decode started anew; otherwise (and for anything else in flight) it is cancelled, and
    // nothing is returned: the caller decodes it on demand. Everything else held is let go.
    std::optional<platform::PreparedPicture> take(const PageKey &page,
                                                  const platform::BoxGeometry &geometry);

    // A decode on demand took this long for a file of this size: the pace a fresh decode is
    // expected to go at, against which the rest of a decode in flight is weighed.
    void noteDecodeOnDemand(qint64 fileBytes, std::chrono::nanoseconds took);

    // For the tests and benchmarks.
    void waitUntilIdle();             // nothing left to do, or nothing that can be done
    QList<PageKey> heldPages() const; // decoded and held, in no particular order
    int pagesServed() const;          // how many take() has handed out

private:
    struct Held {
        PageKey page;
        platform::BoxGeometry geometry;
        platform::FileStamp stamp;
        std::optional<platform::PreparedPicture> picture; // empty: its decode failed
    };
    struct InFlight {
        PageKey page;
        platform::BoxGeometry geometry;
        std::chrono::steady_clock::time_point started;
        qint64 bytesRead = 0;
        qint64 fileSize = 0;
        bool cancelled = false;
    };

    void run();
    // The next page to decode, or nothing. This and all below: with the lock held.
    std::optional<PageKey> nextWanted();
    void decodeOne(const PageKey &page, std::unique_lock<std::mutex> &lock); // unlocks meanwhile
    bool wanted(const PageKey &page, const platform::BoxGeometry &geometry) const;
    Held *heldFor(const PageKey &page);
    // Lets everything go when free memory is below what one more page of pageBytes needs.
    bool releaseIfMemoryLow(qint64 pageBytes);
    qint64 largestHeldBytes() const;
    bool restSoonerThanAnew(const InFlight &inFlight) const;
    void waitForInFlight(std::unique_lock<std::mutex> &lock, const PageKey &page,
                         const platform::BoxGeometry &geometry);

    const Decode m_decode;
    const FreeMemory m_freeMemory;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the worker: a new request, or stop
    std::condition_variable m_done; // the window: a decode ended
    QList<PageKey> m_wanted;
    platform::BoxGeometry m_geometry;
    std::vector<Held> m_held;
    std::optional<InFlight> m_inFlight;
    quint64 m_generation = 0;     // counts requests: the worker looks again when it changed
    quint64 m_idleGeneration = 0; // the last one the worker found nothing more to do for
    bool m_starved = false;       // memory ran short: nothing more until the next request
    qint64 m_lastPageBytes = 0;
    double m_onDemandNsPerByte = 0; // 0 until a decode on demand has been timed
    int m_served = 0;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once everything above exists
};
