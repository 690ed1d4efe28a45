/*
 * Writes settings files for the tests and turns a settings error into its message.
 */
#include "desktop/support/settings_folders.h"

#include <filesystem>

#include "platform/desktop/settings_store.h"

namespace desktoptest {

void SettingsFolders::Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ostest::WriteText(file, text);
}

std::string RegistryErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const desktop::ERegistryException& error) {
        // Other exceptions pass through and fail the test, rather than being taken for a settings
        // error.
        return error.Message();
    }
    return "no error";
}

}  // namespace desktoptest
