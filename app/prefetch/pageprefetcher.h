#pragma once

#include "app/pages/pageref.h"
#include "app/pages/preparedpage.h"
#include "platform/filestamp.h"
#include "platform/pictureloader.h"
#include "platform/picturememory.h"

#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// What of a page is decoded ahead.
enum class PageForm {
    FirstFrame, // a neighbour: what the box draws of it first, at the zoom and turn shown
    Picture,    // the page shown by its first frame: all the box keeps to draw it at any zoom
};

struct PrefetchItem {
    PageRef page;
    PageForm form = PageForm::FirstFrame;
    friend bool operator==(const PrefetchItem &, const PrefetchItem &) = default;
};

// Decodes the pages next to the shown one on a thread of its own, at lowered priority, while
// the transcriber reads; turning to one of them then shows it from memory. No widget is touched
// here: the decode and the frame the pages are shown in are given.
//
// - Only the items last asked for are held (the neighbours' first frames, the shown page's
//   picture), each with the stamp its file had when it was read and the frame it was prepared
//   for; an item whose file changed or vanished since, or which was prepared for another view
//   (sameView), is never handed out.
// - A newer request cancels the work on items no longer wanted, also a decode halfway through.
// - An item that fails to decode is not tried again until its file changes; its error is the
//   decode on demand's to show, when the user turns to the page.
// - Everything held is let go when the memory the system has free falls below what one more
//   item needs.
// - The person comes first: a decode stands aside, where it is, while they type, drag or zoom
//   (noteInput), and goes on once they have been still for kStandAside; a take() of it waits
//   for nobody.
class PagePrefetcher {
public:
    // The page decoded and prepared for that frame; throws on failure. Runs on the worker;
    // `progress` is to be told of the reading and stops it when it says so.
    using Decode = std::function<PreparedPage(const PrefetchItem &, const ViewFrame &,
                                              const platform::ReadProgress &)>;
    // The memory the system can give without swapping, or -1 where it does not say.
    using FreeMemory = std::function<qint64()>;

    explicit PagePrefetcher(Decode decode, FreeMemory freeMemory = platform::availableMemory);
    ~PagePrefetcher(); // stops a decode in flight and waits for the worker to end
    PagePrefetcher(const PagePrefetcher &) = delete;
    PagePrefetcher &operator=(const PagePrefetcher &) = delete;

    // The items to have ready, the most wanted first, for this frame. Replaces the previous
    // request: items not named are let go, and work on them stops.
    void request(const QList<PrefetchItem> &items, const ViewFrame &frame);

    // This item, prepared for this view, if it is held and its file is unchanged. A decode
    // of it in flight is waited for when its rest is sooner done than a decode started anew;
    // otherwise it is cancelled, and nothing is returned: the caller decodes it on demand. It is
    // not decoded again until asked for anew; everything else stays as it is.
    // With mayWait false, a decode of it in flight is neither waited for nor cancelled.
    std::optional<PreparedPage> take(const PrefetchItem &item, const ViewFrame &frame,
                                     bool mayWait = true);

    // The person just pressed a key or moved the picture. Any thread; costs a clock reading.
    void noteInput();
    static constexpr std::chrono::milliseconds kStandAside{400};

    // Called on the worker's thread each time an item has been decoded and is held.
    void setReadyCallback(std::function<void(const PrefetchItem &)> ready);

    // A decode on demand took this long for a file of this size: the pace a fresh decode is
    // expected to go at, against which the rest of a decode in flight is weighed.
    void noteDecodeOnDemand(qint64 fileBytes, std::chrono::nanoseconds took);

    // For the tests and benchmarks.
    void waitUntilIdle();                  // nothing left to do, or nothing that can be done
    QList<PrefetchItem> heldItems() const; // decoded and held, in no particular order
    int pagesServed() const;               // how many take() has handed out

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

    void run();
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
    std::thread m_thread; // last: it starts once everything above exists
};
