/*
 * A one-slot queue between the callers of request() and one worker thread: request() fills
 * m_pending and wakes run(), which moves the job to m_inFlight, makes it and hands the result to
 * m_landed. Both slots and m_stopping are guarded by m_mutex.
 */
#include "app/scanview/wholepicture.h"

WholePictureMaker::WholePictureMaker(Landed landed)
    : m_landed(std::move(landed)), m_thread([this] { run(); }) {}

WholePictureMaker::~WholePictureMaker() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        // A job not yet begun goes unmade; one in flight still runs to its end, and join() waits
        // for it.
        m_pending.reset();
    }
    m_wake.notify_all();
    m_thread.join();
}

void WholePictureMaker::request(platform::PictureBox::WholePictureJob job) {
    {
        const std::lock_guard lock(m_mutex);
        if (isMakingLocked(job.picture, job.quarterTurns))
            return;
        m_pending = std::move(job);
    }
    m_wake.notify_all();
}

bool WholePictureMaker::isMaking(quint64 picture, int quarterTurns) const {
    const std::lock_guard lock(m_mutex);
    return isMakingLocked(picture, quarterTurns);
}

bool WholePictureMaker::isMakingLocked(quint64 picture, int quarterTurns) const {
    return (m_pending && same(*m_pending, picture, quarterTurns)) ||
           (m_inFlight && same(*m_inFlight, picture, quarterTurns));
}

void WholePictureMaker::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_stopping || (!m_pending && !m_inFlight); });
}

void WholePictureMaker::run() {
    // At the window's own priority, unlike the decode ahead: the person zoomed and waits for it.
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_pending; });
        if (m_stopping)
            break;
        m_inFlight = std::exchange(m_pending, std::nullopt);
        // Unlocked, so that request() need not wait for the decode. Only this thread changes
        // m_inFlight, so make() can use it without the lock.
        lock.unlock();
        QImage whole;
        std::exception_ptr failure;
        try {
            whole = m_inFlight->make();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // The optional stays engaged after the move, so waitUntilIdle() waits through the callback
        // too.
        const platform::PictureBox::WholePictureJob job = std::move(*m_inFlight);
        // Wanted still unless another picture or turn was asked for meanwhile.
        const bool wanted = !m_stopping && !m_pending;
        lock.unlock();
        // Called without the lock: m_mutex is not recursive, and the callback may call request().
        if (wanted)
            m_landed(job, std::move(whole), failure);
        whole = QImage(); // given back here, not kept until the next job
        lock.lock();
        m_inFlight.reset();
        m_idle.notify_all();
    }
    m_inFlight.reset();
    m_idle.notify_all();
}
