#pragma once

#include "app/linestep/inkprofile.h"

#include <QImage>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Makes pages' ink profiles on a thread of its own, one at a time, and keeps the last few.
// A page is known by a key (its picture's cache key: a new page or a new turn is a new picture).
// The picture is shared, never written: Qt copies it before anyone changes it.
class PageAnalyser {
public:
    // ready: called on the analyser's thread each time a profile has been made.
    explicit PageAnalyser(std::function<void()> ready);
    ~PageAnalyser(); // stops the running analysis and waits for its thread
    PageAnalyser(const PageAnalyser &) = delete;
    PageAnalyser &operator=(const PageAnalyser &) = delete;

    // Starts on the picture unless its profile is made or being made; an analysis of another
    // page still running is stopped: only the page on screen counts.
    void request(qint64 key, const QImage &picture);
    // The profile of that page, or null while it is not made.
    std::shared_ptr<const InkProfile> profile(qint64 key) const;
    // Waits at most that long for the profile of a page requested before.
    std::shared_ptr<const InkProfile> waitFor(qint64 key, std::chrono::milliseconds most);

private:
    struct Job {
        qint64 key = 0;
        QImage picture;
    };
    void run();
    std::shared_ptr<const InkProfile> findLocked(qint64 key) const;

    std::function<void()> m_ready;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<Job> m_pending;
    std::optional<qint64> m_running;
    std::atomic<bool> m_stopRunning{false};
    bool m_stopping = false;
    std::deque<std::pair<qint64, std::shared_ptr<const InkProfile>>> m_made; // newest first
    std::thread m_thread; // started with the first request
};
