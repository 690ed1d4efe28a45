#pragma once
// The state every window, record and report of the program reads: who the
// current user is and what he may do, the preferences held in globals, the
// printer, the organisation's name, and the marker objects attached to list
// items and cells. Texts are engine text (Windows-1252); folders are native
// paths.
//
// Start-up names the user; the user check at the main window's first
// activation fixes the rights, which change again only after the
// Preferences dialog; the preference load fills the preference globals and
// the printer when the main window is created and writes them back when it
// is destroyed. Everything lives for the whole run.
#include <cstdint>
#include <string>

namespace holvane {

// Which employees the lists offer.
enum TEmpDisplay : uint8_t { edAllEmployees = 0, edCurrentEmployees = 1, edFormerEmployees = 2 };

// The network user name of this run: the owner of every record lock, and the
// login looked up among the users.
inline std::string CurrentUser;
// The current user's rights mask (user_rights.h).
inline int32_t UserRights = 0;
// The current user's access type: "A" administrator, "M" manager, "E"
// employee. UserRights is the mask of this type (RightsOfAccessType); a
// comparison of masks cannot tell the types apart when two levels are equal.
inline std::string UserAccessType;
// The user's own employee and its department; 0 when the user has none.
inline int32_t UserEmpID = 0;
inline int32_t UserDeptID = 0;

// The short date format of every date shown or typed ("mm/dd/yyyy").
inline std::string ProgramDateFormat;

// The number mask of hours ("#,##0.0").
inline std::string PrefHourFormat;
inline TEmpDisplay PrefEmpDisplay = edAllEmployees;
// Entries are recorded in days, not hours.
inline bool PrefRecordInDays = false;
// The hours of a new entry.
inline float PrefDefaultHours = 0;
// How many days back an employee may add or edit entries; 0 from today on.
inline int32_t PrefEmpDaysPast = 0;
// The first month and day of the user-defined benefit year.
inline uint16_t PrefUserMonth = 0;
inline uint16_t PrefUserDay = 0;
// The toolbar style, 0 to 3.
inline uint8_t PrefToolBar = 0;
// Toolbar buttons are drawn with borders, not flat.
inline bool PrefShowButtonBorder = false;
// The rights masks of the three kinds of user.
inline int32_t PrefAdminSecLevel = 0;
inline int32_t PrefManagerSecLevel = 0;
inline int32_t PrefEmpSecLevel = 0;

// The printer in use; NoPrinter disables printing everywhere.
inline std::string PrinterName;
inline bool NoPrinter = false;
// Printed in every report's page header.
inline std::string OrganizationName;
// The main window's reason list holds at least one reason.
inline bool ReasonsExist = false;
// The folder of the program file, ending in "/".
inline std::string ProgramFolder;
// A data module hit a fatal error while the program started.
inline bool StartupFailed = false;

// The record key of a list, combo-box or string-list item, attached to the
// item by the routine that fills the list; whoever clears the list frees it.
struct TIDRecClass {
    int32_t ID = 0;
};

// Marks a calendar cell or a list grid row as picked; owned by the window
// that owns the grid.
struct TBlockPickClass {
    bool Selected = false;
};

}  // namespace holvane
