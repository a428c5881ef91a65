#pragma once

#include <QString>

namespace platform {

// A lock the system ties to an open handle of a file and drops the moment the process ends,
// however it ends. Unlike a process id written into the file, it cannot pass to a new process:
// ids are reused (a fresh Wine server numbers its processes from the start), a handle is not.
// Two locks on one file conflict also within one process, so each window holds its own.
class OwnerLock {
public:
    enum class State {
        Held,          // this lock holds the file
        HeldByAnother, // a living owner holds it
        Unavailable    // the file can be neither made nor opened, or takes no lock
    };

    // Tries once and never waits; makes the file when it is missing. The file stays on disk
    // when the lock goes: removing it would let a second owner lock a new file of the same name.
    explicit OwnerLock(const QString &path);
    ~OwnerLock();
    OwnerLock(const OwnerLock &) = delete;
    OwnerLock &operator=(const OwnerLock &) = delete;

    State state() const { return m_state; }

private:
    State m_state = State::Unavailable;
    qintptr m_handle = -1;
};

} // namespace platform
