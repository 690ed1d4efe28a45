/*
 * Gives the main window its user check, maintenance test, user slots, data folder and preferences,
 * mostly by calling records functions of the same names. One preference list serves the load, the
 * single lookups and the save, so loading comes first. The maintenance test is the one with its
 * own logic: it tries to take a semaphore while the session's lock waiting is switched off.
 */
#include "app/ui/main_window_data.h"

#include "app/records/main_data_module.h"
#include "app/records/owner_info.h"
#include "app/records/user_record.h"
#include "app/records/user_slots.h"
#include "app/ui/application_globals.h"
#include "app/ui/global_preferences.h"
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
    // The initialisers save the session's current values before the body sets both to 0; the order
    // matters, because the destructor puts back what was saved.
    explicit TNoLockWait(zeltra::TZELTRASession& session)
        : session_(session), retryCount_(session.LockRetryCount()), waitTime_(session.LockWaitTime()) {
        session_.SetLockRetryCount(0);
        session_.SetLockWaitTime(0);
    }
    ~TNoLockWait() {
        session_.SetLockRetryCount(retryCount_);
        session_.SetLockWaitTime(waitTime_);
    }
    // A copy would restore the values a second time, perhaps over settings made since.
    TNoLockWait(const TNoLockWait&) = delete;
    TNoLockWait& operator=(const TNoLockWait&) = delete;

private:
    zeltra::TZELTRASession& session_;
    uint8_t retryCount_;
    uint16_t waitTime_;
};

}  // namespace

TUserCheck TMainWindowData::CheckModuleUser(const std::string& userName) {
    try {
        if (!holvane::CheckModuleUser(userName)) return {TUserCheck::Unknown};
    } catch (const EUserTypeError& error) {
        return {TUserCheck::WrongType, TUserAccess::Employee, error.what()};
    }
    // The first character decides: "A" gives Administrator, and an empty type counts as 'E'.
    return {TUserCheck::Accepted, static_cast<TUserAccess>(UserAccessType.empty() ? 'E' : UserAccessType[0])};
}

bool TMainWindowData::MaintenanceRunning() {
    zeltra::TZELTRATable& reasons = *data_.Table("tblReasons");
    const TNoLockWait noWait(data_.HolvaneSession());
    // Taking the semaphore is the test: failure means it is held elsewhere. Success means it was
    // free, so it is given back at once; kept, it would look like running maintenance to others.
    if (!reasons.LockSemaphore(kMaintenanceSlot)) return true;
    reasons.UnlockSemaphore(kMaintenanceSlot);
    return false;
}

int32_t TMainWindowData::AcquireUserSlot() {
    return holvane::AcquireUserSlot();
}

void TMainWindowData::ReleaseUserSlot(int32_t slot) {
    holvane::ReleaseUserSlot(slot);
}

std::string TMainWindowData::DataFolder() const {
    return data_.Folder();
}

void TMainWindowData::LoadGlobalPreferences(const report::TPrinterService& printers) {
    holvane::LoadGlobalPreferences(preferenceList_, printers);
    LoadOwnerInfo();
}

std::string TMainWindowData::Preference(std::string_view name) const {
    return preferenceList_.GetValue(name);
}

void TMainWindowData::SaveGlobalPreferences(std::string_view startupState) {
    holvane::SaveGlobalPreferences(preferenceList_, startupState);
}

void TMainWindowData::RebuildDayListQuery() {
    data_.RebuildDayView(UserRights);
}

}  // namespace holvane
