#include "app/ui/initialization_preferences.h"

#include "platform/desktop/program_settings.h"

namespace holvane {

namespace {

constexpr std::string_view kSection = "Initialization";

}  // namespace

std::string TInitializationPreferences::Read(std::string_view name) const {
    return desktop::ReadProgramSetting(kSection, name);
}

// A preference that cannot be stored is only lost for the next run.
void TInitializationPreferences::Write(std::string_view name, std::string_view value) {
    desktop::WriteProgramSetting(kSection, name, value);
}

}  // namespace holvane
