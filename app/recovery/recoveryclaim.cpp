/*
 * Claims recovery slots by taking their lock files: one search gathers the slots whose windows
 * left a copy, the other counts up to a slot for new copies. Both go through tryClaim and judge
 * the outcome by the claim's state.
 */
#include "app/recovery/recoveryclaim.h"

#include <QFileInfo>

#include <algorithm>

RecoveryClaim RecoveryClaim::tryClaim(const RecoveryStore &store) {
    RecoveryClaim claim;
    claim.m_store = store;
    claim.m_lock = std::make_unique<platform::OwnerLock>(store.lockPath());
    return claim;
}

std::vector<RecoveryClaim> claimLeftOverCopies(const QString &folder) {
    std::vector<RecoveryClaim> claims;
    for (const int slot : RecoveryStore::slotsWithCopies(folder)) {
        RecoveryClaim claim = RecoveryClaim::tryClaim(RecoveryStore(folder, slot));
        // A claim that fails is dropped here, so a copy whose window still lives is not offered.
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
    // With copies in slots 1 and 3 and slot 2 locked by another window, the result is slot 4.
    for (int number = 1;; ++number) {
        if (withCopies.contains(number))
            continue;
        const RecoveryStore store(folder, number);
        RecoveryClaim claim = RecoveryClaim::tryClaim(store);
        // Unavailable must end the search too: the loop has no upper bound.
        if (claim.isValid() || claim.isUnavailable()) {
            // Claimed, or no lock can be had here at all.
            *slot = store;
            return claim;
        }
    }
}
