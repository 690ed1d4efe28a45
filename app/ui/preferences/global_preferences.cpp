/*
 * Converts the stored preference texts into typed globals and back again. Loading fills the list
 * first, then the globals, and last drops saved window states made at another dpi. Saving puts the
 * globals into the list before it writes the list out, in full under the locks or settings alone
 * without them. Both directions share the names and codes, so a change to one has to be made in
 * the other.
 */
#include "app/ui/preferences/global_preferences.h"

#include "app/ui/application_globals.h"
#include "app/ui/lists/grid_state.h"
#include "app/ui/common/message_box.h"
#include "app/ui/preferences/printer_state.h"
#include "app/ui/common/screen_scaling.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"

namespace holvane {

namespace {

// A stored value that is no number reads as 0: the program writes these
// values itself, and a hand-edited one must not stop the start.
int32_t IntegerOf(const TPreferenceListClass& list, std::string_view name) {
    int32_t value = 0;
    return rtl::TryStrToInt(list.GetValue(name), value) ? value : 0;
}

float FloatOf(const TPreferenceListClass& list, std::string_view name) {
    long double value = 0;
    return rtl::TryStrToFloat(list.GetValue(name), value, rtl::DefaultFormatSettings().DecimalSeparator)
               ? static_cast<float>(value)
               : 0.0f;
}

// Any text other than "0" and "1", an empty one included, means former employees. Saving writes
// the enumerator's number, so the codes here must match the enum's values.
TEmpDisplay EmpDisplayOf(const std::string& text) {
    return text == "0" ? edAllEmployees : text == "1" ? edCurrentEmployees : edFormerEmployees;
}

// Unknown or empty text gives style 3.
uint8_t ToolBarOf(const std::string& text) {
    return text == "0" ? 0 : text == "1" ? 1 : text == "2" ? 2 : 3;
}

// The window, grid and sort states are sized for the dpi they were made
// with. A key that was never written is nothing to delete.
void DropStatesOfAnotherDpi(const TPreferenceListClass& list) {
    // Stored 96 on a 96 dpi screen keeps the states; stored 96 on a 120 dpi screen drops them. A
    // missing value reads as 0, matches no real screen and drops them too.
    if (IntegerOf(list, "FontSettings") == ScreenDpi) return;
    const desktop::TSettingsKey state(desktop::TSettingsScope::CurrentUser,
                                      GridStateKey(desktop::kProgramKey));
    // Delete is tried only on a key that exists. If it fails, the user is told and the start goes
    // on.
    if (state.Exists() && !state.Delete())
        ShowMessageBox("", "Failed to Delete State Key", mkPlain, widgets::mbOK);
}

}  // namespace

void LoadGlobalPreferences(TPreferenceListClass& list, const report::TPrinterService& printers) {
    list.LoadAll();
    PrefHourFormat = list.GetValue("HourFormat");
    PrefEmpDisplay = EmpDisplayOf(list.GetValue("EmpDisplay"));
    // Only "0" turns this off; empty or unexpected text counts as recording in days.
    PrefRecordInDays = list.GetValue("RecordTime") != "0";
    PrefEmpDaysPast = IntegerOf(list, "EmpDaysPast");
    PrefDefaultHours = FloatOf(list, "DefaultHours");
    // Stored "0" for buttons with borders and "1", the default, for flat ones.
    PrefShowButtonBorder = list.GetValue("ShowButtonBorder") == "0";
    PrefUserMonth = static_cast<uint16_t>(IntegerOf(list, "UserMonth"));
    PrefUserDay = static_cast<uint16_t>(IntegerOf(list, "UserDay"));
    PrefToolBar = ToolBarOf(list.GetValue("ToolBar"));
    PrinterOrientation =
        list.GetValue("Printer") != "0" ? report::TOrientation::Landscape : report::TOrientation::Portrait;
    DetectPrinter(printers);
    PrefAdminSecLevel = IntegerOf(list, "AdminSecLevel");
    PrefManagerSecLevel = IntegerOf(list, "ManagerSecLevel");
    PrefEmpSecLevel = IntegerOf(list, "EmpSecLevel");
    DropStatesOfAnotherDpi(list);
}

void SaveGlobalPreferences(TPreferenceListClass& list, std::string_view startupState) {
    list.SetValue("HourFormat", PrefHourFormat);
    list.SetValue("EmpDisplay", std::to_string(PrefEmpDisplay));
    list.SetValue("RecordTime", PrefRecordInDays ? "1" : "0");
    list.SetValue("DefaultHours",
                  rtl::FloatToStrGeneral(PrefDefaultHours, rtl::DefaultFormatSettings().DecimalSeparator));
    list.SetValue("EmpDaysPast", std::to_string(PrefEmpDaysPast));
    list.SetValue("ShowButtonBorder", PrefShowButtonBorder ? "0" : "1");
    list.SetValue("UserMonth", std::to_string(PrefUserMonth));
    list.SetValue("UserDay", std::to_string(PrefUserDay));
    list.SetValue("ToolBar", std::to_string(PrefToolBar));
    // Without a printer the orientation is not put into the list, so the value loaded earlier is
    // kept.
    if (!NoPrinter)
        list.SetValue("Printer", PrinterOrientation == report::TOrientation::Landscape ? "1" : "0");
    list.SetValue("StartupState", std::string(startupState));
    list.SetValue("FontSettings", std::to_string(ScreenDpi));
    list.SetValue("AdminSecLevel", std::to_string(PrefAdminSecLevel));
    list.SetValue("ManagerSecLevel", std::to_string(PrefManagerSecLevel));
    list.SetValue("EmpSecLevel", std::to_string(PrefEmpSecLevel));
    // The locks are held just for the write and released right after it. SaveAll must not run when
    // LockAll fails, as another user may then be holding one of the shared rows.
    if (list.LockAll(CurrentUser)) {
        list.SaveAll();
        list.UnlockAll(CurrentUser);
    } else {
        list.SaveSettingsOnly();
    }
}

}  // namespace holvane
