#pragma once
// This user's and the machine's settings in a fresh folder for one test,
// with the program's settings files written and read as plain text.
#include <functional>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace desktoptest {

class SettingsFolders {
public:
    SettingsFolders() {
        environment_.Set("XDG_CONFIG_HOME", folder_ / "user");
        environment_.Set("XDG_CONFIG_DIRS", folder_ / "machine" + ":/etc/xdg");
    }

    // The program's settings file of each scope.
    std::string UserFile() const { return folder_ / "user/Brantel/Holvane 2.conf"; }
    std::string MachineFile() const { return folder_ / "machine/Brantel/Holvane 2.conf"; }
    const ostest::TempFolder& Folder() const { return folder_; }

    // Writes a settings file as a person or another program would.
    static void Write(const std::string& file, const std::string& text);

private:
    ostest::TempFolder folder_;
    ostest::ScopedEnvironment environment_;
};

// The message of the settings error Action raises; "no error" when none.
std::string RegistryErrorOf(const std::function<void()>& action);

}  // namespace desktoptest
