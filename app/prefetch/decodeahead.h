#pragma once

#include "app/pages/pageref.h"

#include <QObject>
#include <QSize>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Paging;
class PagePrefetcher;
class QEvent;
class QTimer;
namespace platform {
class PictureBox;
}

// What the decode ahead asks of the whole picture's maker.
struct WholePictureAsks {
    std::function<bool(QSize pictureSize)> waits; // true: made on the worker, not waited for
    std::function<void()> prepare;                // whatever the zoom and turn now need of it
};

// Decoding pages ahead: when to ask for the neighbours of the page on screen, showing a page
// from what was decoded, and giving a page shown by its first frame its picture. Owns the
// prefetcher, its worker and the delay before it is asked; asks paging for the page on screen
// and its neighbours.
class DecodeAhead : public QObject {
    Q_OBJECT

public:
    DecodeAhead(platform::PictureBox &box, const Paging &pages, WholePictureAsks wholePicture);
    ~DecodeAhead() override;

    void start(); // a prefetcher of its own, holding nothing yet (made at construction)
    void stop();  // nothing decoded ahead from now: pages are decoded on demand only
    PagePrefetcher *prefetcher() const { return m_prefetch.get(); } // null once stopped
    int settleMs() const;  // how long a page stays before its neighbours are asked for
    bool settling() const; // a page was shown and has not stayed that long yet

    void pageShown();          // a page was shown (or failed to): its neighbours once it stays
    void prefetchNeighbours(); // asks for the next and the previous page of the shown one
    void noteInput(const QEvent *event); // decoding ahead stands aside for the person
    // The page's file's count once shown; nothing when it is not ready.
    std::optional<int> showPrefetchedPage(const PageRef &page, int boxTop);
    void ensureShownPicture(); // before a zoom or turn: the picture of a page shown by its
                               // first frame (taken from the worker, or decoded now)
    void askForShownPicture(); // a zoom or turn left the first frame drawn scaled: its picture now
    void pageDecodedOnDemand(const PageRef &page, std::chrono::nanoseconds took);

private:
    void installShownPicture(const PageRef &page); // that picture, decoded meanwhile

    platform::PictureBox &m_box;
    const Paging &m_pages;
    WholePictureAsks m_wholePicture;
    QTimer *m_delay; // a page shown this long has its neighbours decoded
    std::unique_ptr<PagePrefetcher> m_prefetch;
};
