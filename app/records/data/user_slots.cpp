/*
 * Uses table semaphores as a head count: a copy keeps the first slot it can lock, and counting
 * tries every slot to see which ones refuse. Each probe first sets the session's lock retries and
 * wait to zero through a scope object, because up to 1024 refusals would otherwise each wait. The
 * overloads without a table go through the registry, so tblEmps must be registered before they are
 * called.
 */
#include "app/records/data/user_slots.h"

#include "app/records/data/table_registry.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"

namespace holvane {

namespace {

constexpr int32_t kLastSlot = 1024;

// No retries and no waits for a scope; the session's own settings back
// however it ends.
class TImmediateLocks {
public:
    // The old settings are read in the initialiser list, before the body overwrites them with 0.
    explicit TImmediateLocks(zeltra::TZELTRASession& session)
        : session_(session), retryCount_(session.LockRetryCount()), waitTime_(session.LockWaitTime()) {
        session_.SetLockRetryCount(0);
        session_.SetLockWaitTime(0);
    }
    ~TImmediateLocks() {
        session_.SetLockRetryCount(retryCount_);
        session_.SetLockWaitTime(waitTime_);
    }
    TImmediateLocks(const TImmediateLocks&) = delete;
    TImmediateLocks& operator=(const TImmediateLocks&) = delete;

private:
    zeltra::TZELTRASession& session_;
    uint8_t retryCount_;
    uint16_t waitTime_;
};

zeltra::TZELTRASession& SessionOf(const zeltra::TZELTRATable& table) {
    return zeltra::GlobalEngine->GetSession(table.SessionName());
}

zeltra::TZELTRATable& Employees() {
    return *FindTableComponent("tblEmps");
}

}  // namespace

int32_t AcquireUserSlot(zeltra::TZELTRATable& employees) {
    TImmediateLocks immediate(SessionOf(employees));
    // With slots 1 and 2 held elsewhere, the first two attempts fail and 3 is locked and returned.
    for (int32_t slot = 1; slot <= kLastSlot; ++slot)
        if (employees.LockSemaphore(slot)) return slot;
    return 0;
}

void ReleaseUserSlot(zeltra::TZELTRATable& employees, int32_t slot) {
    // Slot 0 is what a failed acquire returns, so its result can be passed here unchecked.
    if (slot != 0) employees.UnlockSemaphore(slot);
}

int32_t CountOtherUsers(zeltra::TZELTRATable& employees) {
    TImmediateLocks immediate(SessionOf(employees));
    int32_t held = 0;
    for (int32_t slot = 1; slot <= kLastSlot; ++slot) {
        // A free slot is given back at once, or counting would itself take slots from copies that
        // are starting. With 1, 2 and 5 held, the result is 3.
        if (employees.LockSemaphore(slot))
            employees.UnlockSemaphore(slot);
        else
            ++held;
    }
    return held;
}

int32_t AcquireUserSlot() {
    return AcquireUserSlot(Employees());
}

void ReleaseUserSlot(int32_t slot) {
    ReleaseUserSlot(Employees(), slot);
}

int32_t CountOtherUsers() {
    return CountOtherUsers(Employees());
}

bool SemaphoreHeldElsewhere(zeltra::TZELTRATable& table, int32_t slot) {
    TImmediateLocks immediate(SessionOf(table));
    if (!table.LockSemaphore(slot)) return true;
    table.UnlockSemaphore(slot);
    return false;
}

}  // namespace holvane
