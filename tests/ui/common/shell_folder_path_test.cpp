// The shell's folders by number: a folder the desktop knows is given, any
// other leaves the caller's path as it was.
#include "app/ui/common/shell_folder_path.h"

#include <gtest/gtest.h>

#include "platform/desktop/special_folders.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace {

TEST(ShellFolderPath, AKnownFolderIsGivenAndAnUnknownOneLeavesThePath) {
    ostest::TempFolder folder;
    ostest::ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", folder / "data");
    environment.Set("XDG_DATA_DIRS", folder / "shared");
    std::string path = "kept";
    holvane::GetShellFolderPath(desktop::CSIDL_LOCAL_APPDATA, path);
    EXPECT_EQ(path, folder / "data");
    holvane::GetShellFolderPath(desktop::CSIDL_COMMON_APPDATA, path);
    EXPECT_EQ(path, folder / "shared");
    path = "kept";
    holvane::GetShellFolderPath(999, path);
    EXPECT_EQ(path, "kept");
}

}  // namespace
