#include "desktop/support/settings_folders.h"

#include <filesystem>

namespace desktoptest {

void SettingsFolders::Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ostest::WriteText(file, text);
}

}  // namespace desktoptest
