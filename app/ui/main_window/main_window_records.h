#pragma once
// What the main window asks of the shared data: the check of the run's user,
// the maintenance lock another edition holds during backup, restore and
// import, the user slot that counts running copies, the data folder, and the
// preferences. The records layer implements it; tests give a fixture.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/ui/main_window/balance_source.h"
#include "platform/report/printer_service.h"

namespace holvane {

class TEmployeeRecClass;

// The kinds of user, as the users table keeps them.
enum class TUserAccess : char { Administrator = 'A', Manager = 'M', Employee = 'E' };

struct TUserCheck {
    enum TOutcome { Accepted, Unknown, WrongType };
    TOutcome Outcome = Unknown;
    // Accepted: the user's kind; the check has set the user's globals.
    TUserAccess Access = TUserAccess::Employee;
    // WrongType: what to tell the user, engine text.
    std::string Message;
};

class IMainWindowRecords {
public:
    virtual ~IMainWindowRecords() = default;

    // Whether the run's user may use this edition.
    virtual TUserCheck CheckModuleUser(const std::string& userName) = 0;
    // True while another program holds the maintenance lock; asked once,
    // without waiting.
    virtual bool MaintenanceRunning() = 0;
    // The first free user slot, held until released; 0 when all are taken.
    virtual int32_t AcquireUserSlot() = 0;
    virtual void ReleaseUserSlot(int32_t slot) = 0;
    // The folder of the main database.
    virtual std::string DataFolder() const = 0;

    // Fills the preference globals and the organisation's name from the
    // store, and NoPrinter and PrinterName from the printers.
    virtual void LoadGlobalPreferences(const report::TPrinterService& printers) = 0;
    // One stored preference ("StartupState"); empty when missing.
    virtual std::string Preference(std::string_view name) const = 0;
    // Writes the preference globals back with the window's placement.
    virtual void SaveGlobalPreferences(std::string_view startupState) = 0;
    // The current user's rights changed: the day list's query follows them.
    virtual void RebuildDayListQuery() = 0;
    // The balance functions of the employee, who must outlive them; none (no
    // balances shown) where the records have none.
    virtual TBalanceSource BalanceSource(TEmployeeRecClass& /*employee*/) { return {}; }
};

}  // namespace holvane
