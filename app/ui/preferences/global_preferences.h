#pragma once
// The preference globals (application_globals.h) filled from the preference
// store when the main window is created, and written back when it closes
// and after the Preferences dialog.
//
// Settings belong to this user and take no lock, so they are written
// whenever the globals are; the Prefer rows every copy shares are written
// only while this user holds all their locks, and are skipped otherwise.
#include <string_view>

#include "app/records/preferences/preference_list.h"
#include "platform/report/printer_service.h"

namespace holvane {

// Loads List anew and fills the globals, the printer's orientation, name and
// NoPrinter. When the screen's dpi is not the one the stored window and grid
// states were made with ("FontSettings"), their key is deleted.
void LoadGlobalPreferences(TPreferenceListClass& list, const report::TPrinterService& printers);

// Writes the globals back through List with the main window's placement, in
// the form of the "StartupState" preference.
void SaveGlobalPreferences(TPreferenceListClass& list, std::string_view startupState);

}  // namespace holvane
