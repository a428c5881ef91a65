#pragma once

#include "platform/picturebox.h"

#include <QImage>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Makes the whole picture of a large page (its full decode, its turn) on a thread of its own,
// so that the zoom or turn that needs it shows at once from the reduced copy, enlarged, and
// sharpens when it lands. Only the newest job is wanted: one asked for meanwhile replaces a job
// not yet begun, and a result no longer wanted is dropped. No widget is touched here.
class WholePictureMaker {
public:
    // Called on the worker's thread with each job's result: the picture, or the failure.
    using Landed = std::function<void(const platform::PictureBox::WholePictureJob &, QImage,
                                      std::exception_ptr)>;
    explicit WholePictureMaker(Landed landed);
    ~WholePictureMaker(); // waits for a job in flight (a decode cannot be stopped halfway)
    WholePictureMaker(const WholePictureMaker &) = delete;
    WholePictureMaker &operator=(const WholePictureMaker &) = delete;

    // Asks for this job unless the same (picture and turn) is already asked for or in flight.
    void request(platform::PictureBox::WholePictureJob job);
    // True while a job for this picture and turn is asked for or in flight.
    bool isMaking(quint64 picture, int quarterTurns) const;
    void waitUntilIdle(); // for the tests and benchmarks

private:
    void run();
    bool isMakingLocked(quint64 picture, int quarterTurns) const;
    static bool same(const platform::PictureBox::WholePictureJob &a, quint64 picture, int turns) {
        return a.picture == picture && a.quarterTurns == turns;
    }

    const Landed m_landed;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::optional<platform::PictureBox::WholePictureJob> m_pending, m_inFlight;
    bool m_stopping = false;
    std::thread m_thread; // last: it starts once everything above exists
};
