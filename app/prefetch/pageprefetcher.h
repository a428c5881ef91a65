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
#include <memory>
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
// - Its end waits for nobody long: a decode that cannot be stopped is left to finish alone, with
//   what it uses, and tells nobody of it.
class PagePrefetcher {
public:
    // The page decoded and prepared for that frame; throws on failure. Runs on the worker;
    // `progress` is to be told of the reading and stops it when it says so.
    using Decode = std::function<PreparedPage(const PrefetchItem &, const ViewFrame &,
                                              const platform::ReadProgress &)>;
    // The memory the system can give without swapping, or -1 where it does not say.
    using FreeMemory = std::function<qint64()>;

    explicit PagePrefetcher(Decode decode, FreeMemory freeMemory = platform::availableMemory);
    ~PagePrefetcher(); // stops a decode in flight; waits for the worker to end, kCloseWait at most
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

    // How many workers still run on after their prefetcher has gone (an uncancellable decode
    // outlasted kCloseWait). Any thread.
    static int workersLeftRunning();
    // The most a prefetcher's end waits for its worker: a decode that cannot be stopped (a
    // library's parse or render) is left to finish on its own after that.
    static constexpr std::chrono::milliseconds kCloseWait{1000};

private:
    class Worker; // all the state, shared with the thread, which may outlive this
    std::shared_ptr<Worker> m_worker;
    std::thread m_thread;
};
