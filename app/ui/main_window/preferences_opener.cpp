/*
 * Fills the modal Preferences dialog from the preference globals and collects the user's choices
 * into one record. AskPreferences changes no global itself; OpenPreferences passes the record to
 * the main window's PreferencesAccepted. A dialog that is not accepted yields no record, and then
 * nothing is passed on.
 */
#include "app/ui/main_window/preferences_opener.h"

#include "app/ui/application_globals.h"
#include "app/ui/preferences/preferences.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

std::optional<TPreferenceChoices> AskPreferences(QWidget& owner) {
    TfrmPreferences dialog(&owner);
    dialog.SetToolBarStyle(PrefToolBar);
    dialog.SetShowButtonBorder(PrefShowButtonBorder);
    dialog.SetHourFormat(PrefHourFormat);
    dialog.SetRecordInDays(PrefRecordInDays);
    dialog.SetDefaultHours(PrefDefaultHours);
    dialog.SetEmpDisplay(PrefEmpDisplay);
    dialog.SetUserMonth(PrefUserMonth);
    dialog.SetUserDay(PrefUserDay);
    dialog.SetDaysPast(PrefEmpDaysPast);
    // The three rights masks are plain members of the dialog, set before it runs and read back
    // after it closes.
    dialog.AdminRights = PrefAdminSecLevel;
    dialog.ManagerRights = PrefManagerSecLevel;
    dialog.EmpRights = PrefEmpSecLevel;
    if (widgets::ExecModal(dialog) != QDialog::Accepted) return std::nullopt;

    TPreferenceChoices choices;
    choices.HourFormat = dialog.GetHourFormat();
    choices.UserMonth = static_cast<uint16_t>(dialog.GetUserMonth());
    choices.UserDay = static_cast<uint16_t>(dialog.GetUserDay());
    choices.AdminSecLevel = dialog.AdminRights;
    choices.ManagerSecLevel = dialog.ManagerRights;
    choices.EmpSecLevel = dialog.EmpRights;
    choices.ToolBar = static_cast<uint8_t>(dialog.GetToolBarStyle());
    choices.ShowButtonBorder = dialog.GetShowButtonBorder();
    choices.EmpDisplay = static_cast<TEmpDisplay>(dialog.GetEmpDisplay());
    choices.RecordInDays = dialog.GetRecordInDays();
    choices.DefaultHours = dialog.GetDefaultHours();
    choices.EmpDaysPast = dialog.GetDaysPast();
    return choices;
}

void OpenPreferences(QWidget& owner) {
    // An owner that is not the main window makes the cast null, and the dialog is then not shown
    // at all, since nobody could take the choices.
    auto* main = qobject_cast<TfrmMain*>(&owner);
    if (main == nullptr) return;
    if (const std::optional<TPreferenceChoices> choices = AskPreferences(owner))
        main->PreferencesAccepted(*choices);
}

}  // namespace holvane
