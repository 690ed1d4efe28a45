/*
 * Answers the main window by passing its requests to the records functions and the main data
 * module. The same preference list is filled by LoadGlobalPreferences, read by Preference and
 * written back by SaveGlobalPreferences, so the load has to come first. RebuildDayListQuery takes
 * the global UserRights as it stands at the call and must therefore follow a change of rights.
 * BalanceSource packs an employee's balance calculations into functions that share one set of
 * policies.
 */
#include "app/ui/main_window/main_window_data.h"

#include <map>
#include <memory>

#include "app/records/people/employee_record.h"
#include "app/records/data/main_data_module.h"
#include "app/records/preferences/owner_info.h"
#include "app/records/balances/reason_policy.h"
#include "app/records/people/user_record.h"
#include "app/records/data/user_slots.h"
#include "app/ui/application_globals.h"
#include "app/ui/preferences/global_preferences.h"

namespace holvane {

namespace {

// The semaphore the administrator edition holds on the Reason table while
// it backs up, restores or imports.
constexpr int32_t kMaintenanceSlot = 1;

}  // namespace

TUserCheck TMainWindowData::CheckModuleUser(const std::string& userName) {
    try {
        // The qualifier is needed: inside the class the plain name means this method, which would
        // call itself without end.
        if (!holvane::CheckModuleUser(userName)) return {TUserCheck::Unknown};
    } catch (const EUserTypeError& error) {
        return {TUserCheck::WrongType, TUserAccess::Employee, error.what()};
    }
    // Only the first character of the type counts: "M" gives Manager, and an empty type falls back
    // to 'E', Employee.
    return {TUserCheck::Accepted, static_cast<TUserAccess>(UserAccessType.empty() ? 'E' : UserAccessType[0])};
}

bool TMainWindowData::MaintenanceRunning() {
    return SemaphoreHeldElsewhere(*data_.Table("tblReasons"), kMaintenanceSlot);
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

TBalanceSource TMainWindowData::BalanceSource(TEmployeeRecClass& employee) {
    TBalanceSource source;
    // A source serves one loading of the balances: each reason's policy is
    // read once for its kind of year and its hours available.
    auto policies = std::make_shared<std::map<int32_t, TReasonPolicy>>();
    // The map is keyed by the reason alone, so YearType(3) followed by Available(3) builds one
    // policy, while a source used again after the employee record changed would answer with the
    // former employee's policies. The shared pointer is captured by value, which keeps the map
    // alive as long as either function.
    const auto policyOf = [&employee, policies](int32_t reasonID) -> TReasonPolicy& {
        return policies->try_emplace(reasonID, employee, reasonID).first->second;
    };
    source.LoadEntries = [&employee] { employee.LoadMemHolvane(); };
    source.YearType = [&employee, policyOf](int32_t reasonID) {
        return employee.GetBenefitYearType(policyOf(reasonID));
    };
    source.Available = [&employee, policyOf](int32_t reasonID, rtl::TDateTime asOf) {
        return static_cast<double>(employee.CalcAvailableHours(policyOf(reasonID), false, asOf));
    };
    source.TotalHours = [&employee](int32_t reasonID, rtl::TDateTime start, rtl::TDateTime end) {
        return static_cast<double>(employee.GetTotalHours(reasonID, start, end));
    };
    return source;
}

}  // namespace holvane
