/*
 * Maps a section and a name to a TSettingsKey under kProgramKey, reading from both scopes but
 * writing and deleting in the user's alone.
 */
#include "platform/desktop/program_settings.h"

#include "platform/desktop/settings_store.h"

namespace desktop {

namespace {

TSettingsKey SectionKey(TSettingsScope scope, std::string_view section) {
    return TSettingsKey(scope, std::string(kProgramKey) + "\\" + std::string(section));
}

}  // namespace

std::string ReadProgramSetting(std::string_view section, std::string_view name) {
    for (TSettingsScope scope : {TSettingsScope::CurrentUser, TSettingsScope::LocalMachine}) {
        std::string value = SectionKey(scope, section).ReadString(name);
        // An empty user value cannot hide the machine's. A user value of another kind throws
        // before the machine's is looked at.
        if (!value.empty()) return value;
    }
    return {};
}

bool WriteProgramSetting(std::string_view section, std::string_view name, std::string_view value) {
    const TSettingsKey key = SectionKey(TSettingsScope::CurrentUser, section);
    if (!key.Writable()) return false;
    try {
        key.WriteString(name, value);
        return true;
    } catch (const ERegistryException&) {
        // A failure after the Writable check passed still reaches the caller as false.
        return false;
    }
}

bool DeleteProgramSetting(std::string_view section, std::string_view name) {
    return SectionKey(TSettingsScope::CurrentUser, section).DeleteValue(name);
}

}  // namespace desktop
