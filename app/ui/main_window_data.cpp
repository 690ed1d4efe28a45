#include "app/ui/main_window_data.h"

#include "app/records/main_data_module.h"
#include "app/ui/application_globals.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"

namespace holvane {

namespace {

// The semaphore the administrator edition holds on the Reason table while
// it backs up, restores or imports.
constexpr int32_t kMaintenanceSlot = 1;

// A held semaphore answers at once while it lives: the session's lock
// retries and wait are 0, and put back however it ends.
class TNoLockWait {
public:
    explicit TNoLockWait(zeltra::TZELTRASession& session)
        : session_(session), retryCount_(session.LockRetryCount()), waitTime_(session.LockWaitTime()) {
        session_.SetLockRetryCount(0);
        session_.SetLockWaitTime(0);
    }
    ~TNoLockWait() {
        session_.SetLockRetryCount(retryCount_);
        session_.SetLockWaitTime(waitTime_);
    }
    TNoLockWait(const TNoLockWait&) = delete;
    TNoLockWait& operator=(const TNoLockWait&) = delete;

private:
    zeltra::TZELTRASession& session_;
    uint8_t retryCount_;
    uint16_t waitTime_;
};

}  // namespace

// Until the users' records are built, no one is known.
TUserCheck TMainWindowData::CheckModuleUser(const std::string&) {
    return {};
}

bool TMainWindowData::MaintenanceRunning() {
    zeltra::TZELTRATable& reasons = *data_.Table("tblReasons");
    const TNoLockWait noWait(data_.HolvaneSession());
    if (!reasons.LockSemaphore(kMaintenanceSlot)) return true;
    reasons.UnlockSemaphore(kMaintenanceSlot);
    return false;
}

int32_t TMainWindowData::AcquireUserSlot() {
    return 0;
}

void TMainWindowData::ReleaseUserSlot(int32_t) {}

std::string TMainWindowData::DataFolder() const {
    return data_.Folder();
}

void TMainWindowData::LoadGlobalPreferences() {}

std::string TMainWindowData::Preference(std::string_view) const {
    return {};
}

void TMainWindowData::SaveGlobalPreferences(std::string_view) {}

void TMainWindowData::RebuildDayListQuery() {
    data_.RebuildDayView(UserRights);
}

}  // namespace holvane
