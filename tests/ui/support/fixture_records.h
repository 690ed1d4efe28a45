#pragma once
// The main window's records as a fixture: users by name with their kind, a
// maintenance lock another program may hold, user slots, preferences, and
// a log of what the window asked for.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/ui/application_globals.h"
#include "app/ui/main_window/main_window_records.h"
#include "app/ui/preferences/printer_state.h"

namespace uitest {

class FixtureRecords : public holvane::IMainWindowRecords {
public:
    // Users by network name: 'A', 'M' or 'E'.
    std::map<std::string, char> Users = {{"jdoe", 'E'}};
    bool MaintenanceHeld = false;
    // The slots other copies hold; a new one takes the first free.
    std::vector<int32_t> OtherSlots;
    std::map<std::string, std::string> Preferences;
    int UserChecks = 0;
    std::vector<int32_t> AcquiredSlots;
    std::vector<int32_t> ReleasedSlots;
    std::vector<std::string> SavedStates;
    int DayListRebuilds = 0;

    holvane::TUserCheck CheckModuleUser(const std::string& userName) override {
        ++UserChecks;
        const auto user = Users.find(userName);
        if (user == Users.end()) return {holvane::TUserCheck::Unknown, holvane::TUserAccess::Employee, ""};
        if (user->second != 'E')
            return {holvane::TUserCheck::WrongType, holvane::TUserAccess::Employee,
                    "Your Network UserID - " + userName +
                        " - has been added to Holvane as an Administrator or Manager User, not as an "
                        "Employee User."};
        holvane::UserRights = holvane::PrefEmpSecLevel;
        return {holvane::TUserCheck::Accepted, holvane::TUserAccess::Employee, ""};
    }
    bool MaintenanceRunning() override { return MaintenanceHeld; }
    int32_t AcquireUserSlot() override {
        int32_t slot = 1;
        while (std::find(OtherSlots.begin(), OtherSlots.end(), slot) != OtherSlots.end()) ++slot;
        AcquiredSlots.push_back(slot);
        return slot;
    }
    void ReleaseUserSlot(int32_t slot) override { ReleasedSlots.push_back(slot); }
    std::string DataFolder() const override { return "/srv/holvane/Data"; }
    void LoadGlobalPreferences(const report::TPrinterService& printers) override {
        holvane::DetectPrinter(printers);
    }
    std::string Preference(std::string_view name) const override {
        const auto value = Preferences.find(std::string(name));
        return value == Preferences.end() ? std::string() : value->second;
    }
    void SaveGlobalPreferences(std::string_view startupState) override {
        SavedStates.emplace_back(startupState);
    }
    void RebuildDayListQuery() override { ++DayListRebuilds; }
};

}  // namespace uitest
