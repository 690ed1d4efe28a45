#pragma once
// The main window's records over the shared data of the main data module:
// the user check, the maintenance lock another edition holds while it backs
// up, restores or imports, the user slot of this copy, the data folder, the
// preferences, and the day list's query following the user's rights.
#include "app/records/preferences/preference_list.h"
#include "app/ui/main_window/main_window_records.h"

namespace holvane {

class THolvaneDataMod;

class TMainWindowData : public IMainWindowRecords {
public:
    explicit TMainWindowData(THolvaneDataMod& data) : data_(data) {}

    TUserCheck CheckModuleUser(const std::string& userName) override;
    bool MaintenanceRunning() override;
    int32_t AcquireUserSlot() override;
    void ReleaseUserSlot(int32_t slot) override;
    std::string DataFolder() const override;
    void LoadGlobalPreferences(const report::TPrinterService& printers) override;
    std::string Preference(std::string_view name) const override;
    void SaveGlobalPreferences(std::string_view startupState) override;
    void RebuildDayListQuery() override;
    TBalanceSource BalanceSource(TEmployeeRecClass& employee) override;

private:
    THolvaneDataMod& data_;
    // The preferences, from the window's creation to its end.
    TPreferenceListClass preferenceList_;
};

}  // namespace holvane
