#pragma once

#include "app/recovery/recoverystore.h"
#include "platform/ownerlock.h"

#include <memory>
#include <vector>

// A slot of the recovery folder held by this window: the system holds its lock file's lock for
// the window's open handle while the window lives, so another start never takes the slot's copy
// for one left over. A window that was killed holds no handle any more, so its slot counts as
// free, whichever process now has its old process id.
class RecoveryClaim {
public:
    RecoveryClaim() = default;
    // The slot, if no living window holds it; an invalid claim otherwise.
    static RecoveryClaim tryClaim(const RecoveryStore &store);

    bool isValid() const { return m_lock && m_lock->state() == platform::OwnerLock::State::Held; }
    // Neither held nor known to be held: the lock file can be neither made nor locked.
    bool isUnavailable() const {
        return !m_lock || m_lock->state() == platform::OwnerLock::State::Unavailable;
    }
    const RecoveryStore &store() const { return m_store; }

private:
    RecoveryStore m_store{QString()};
    std::unique_ptr<platform::OwnerLock> m_lock;
};

// The copies whose windows are gone, claimed so that no other start offers them meanwhile; the
// newest first.
std::vector<RecoveryClaim> claimLeftOverCopies(const QString &folder);

// The lowest slot that holds no copy and that no living window holds. When the folder takes no
// lock (a read-only or full disk), such a slot unclaimed: copies fail there anyway, and the
// slot serves once the disk frees up.
RecoveryClaim claimFreeSlot(const QString &folder, RecoveryStore *slot);
