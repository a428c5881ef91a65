/*
 * Analyses pages on one background thread: request() leaves a job in a single slot, run() takes
 * it, works without the lock and puts the result in m_made, where profile() and waitFor() look it
 * up. One mutex guards this shared state. m_wake tells the thread of new work or shutdown, m_done
 * tells waiters that an analysis has ended.
 */
#include "app/linestep/pageanalyser.h"

namespace {

// A few pages: the one on screen, the one turned from, the one paged from.
constexpr size_t kProfilesKept = 4;

} // namespace

PageAnalyser::PageAnalyser(std::function<void()> ready) : m_ready(std::move(ready)) {}

PageAnalyser::~PageAnalyser() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_pending.reset();
        m_stopRunning = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<const InkProfile> PageAnalyser::findLocked(qint64 key) const {
    for (const auto &[made, profile] : m_made) {
        if (made == key)
            return profile;
    }
    return nullptr;
}

void PageAnalyser::request(qint64 key, const QImage &picture) {
    {
        const std::lock_guard lock(m_mutex);
        if (findLocked(key) || m_running == key || (m_pending && m_pending->key == key))
            return;
        // Replaces a job that has not been started yet, so after several quick requests the latest
        // is the one left waiting.
        m_pending = Job{key, picture};
        if (m_running)
            m_stopRunning = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

std::shared_ptr<const InkProfile> PageAnalyser::profile(qint64 key) const {
    const std::lock_guard lock(m_mutex);
    return findLocked(key);
}

std::shared_ptr<const InkProfile> PageAnalyser::waitFor(qint64 key,
                                                        std::chrono::milliseconds most) {
    std::unique_lock lock(m_mutex);
    m_done.wait_for(lock, most, [&] {
        // The wait also ends when the key is neither running nor pending: no profile is coming,
        // and waiting on would only use up the time.
        return findLocked(key) || (m_running != key && !(m_pending && m_pending->key == key));
    });
    return findLocked(key);
}

void PageAnalyser::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            return;
        Job job = std::move(*m_pending);
        m_pending.reset();
        m_running = job.key;
        m_stopRunning = false;
        lock.unlock();
        auto made = std::make_shared<InkProfile>(analysePage(job.picture, m_stopRunning));
        job.picture = QImage(); // given back before the lock is taken again
        lock.lock();
        // Read under the lock: a request for another page made during the analysis discards its
        // result, even a finished one.
        const bool stopped = m_stopRunning;
        m_running.reset();
        if (!stopped) {
            m_made.emplace_front(job.key, std::move(made));
            if (m_made.size() > kProfilesKept)
                m_made.pop_back();
        }
        m_done.notify_all();
        if (!stopped && m_ready) {
            // The mutex is not recursive, so it is released to let the callback call this class.
            lock.unlock();
            m_ready();
            lock.lock();
        }
    }
}
