/*
 * Hands out recovery slots through lock files. A claim owns its lock, so the slot stays taken
 * until the claim is destroyed or replaced, and moving a claim moves the lock with it.
 */
#include "app/recovery/recoveryclaim.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

RecoveryClaim RecoveryClaim::tryClaim(const RecoveryStore &store) {
    auto lock = std::make_unique<QLockFile>(store.lockPath());
    // Never stale by age: a window may run for days. A lock whose process is gone is stale.
    lock->setStaleLockTime(0);
    RecoveryClaim claim;
    // Does not wait: a slot held elsewhere gives an invalid claim at once.
    if (!lock->tryLock(0))
        return claim;
    claim.m_store = store;
    claim.m_lock = std::move(lock);
    return claim;
}

std::vector<RecoveryClaim> claimLeftOverCopies(const QString &folder) {
    std::vector<RecoveryClaim> claims;
    for (const int slot : RecoveryStore::slotsWithCopies(folder)) {
        RecoveryClaim claim = RecoveryClaim::tryClaim(RecoveryStore(folder, slot));
        if (claim.isValid())
            claims.push_back(std::move(claim));
    }
    const auto takenAt = [](const RecoveryClaim &claim) {
        return QFileInfo(claim.store().copyPath()).lastModified();
    };
    std::sort(claims.begin(), claims.end(), [&](const RecoveryClaim &a, const RecoveryClaim &b) {
        return takenAt(a) > takenAt(b);
    });
    return claims;
}

RecoveryClaim claimFreeSlot(const QString &folder, RecoveryStore *slot) {
    const QList<int> withCopies = RecoveryStore::slotsWithCopies(folder);
    for (int number = 1;; ++number) {
        if (withCopies.contains(number))
            continue;
        const RecoveryStore store(folder, number);
        RecoveryClaim claim = RecoveryClaim::tryClaim(store);
        // A failed lock whose file exists means another holder, so the next number is tried. If no
        // file exists, higher numbers would likely fail too, so the search ends with *slot set and
        // the claim invalid.
        if (claim.isValid() || !QFile::exists(store.lockPath())) {
            // Claimed, or no lock can be made here at all.
            *slot = store;
            return claim;
        }
    }
}
