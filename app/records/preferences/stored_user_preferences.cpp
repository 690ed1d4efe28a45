/*
 * Each call builds a fresh preference record bound to the section "Initialization", so nothing is
 * cached here and a read looks the value up again.
 */
#include "app/records/preferences/stored_user_preferences.h"

#include "app/records/preferences/preference_record.h"
#include "app/ui/application_globals.h"

namespace holvane {

namespace {

TPreferenceRecClass Setting(std::string_view name) {
    TPreferenceRecClass preference;
    preference.SetName(std::string(name));
    preference.SetStorage(psInitialization);
    return preference;
}

}  // namespace

std::string TStoredUserPreferences::Read(std::string_view name) const {
    TPreferenceRecClass preference = Setting(name);
    // The result can be dropped: when nothing is found, the fresh record's value is still empty.
    preference.Load();
    return preference.Value();
}

void TStoredUserPreferences::Write(std::string_view name, std::string_view value) {
    TPreferenceRecClass preference = Setting(name);
    preference.SetValue(std::string(value));
    preference.Save(CurrentUser);
}

}  // namespace holvane
