/*
 * Checks where GetSpecialFolder places the documents and application data folders, that it creates
 * them, and that it answers the root folder when it can't. The fixture redirects HOME and the XDG
 * variables before each test and puts the old values back afterwards.
 */
#include "platform/desktop/special_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace {

// Points the XDG locations into a fresh folder for one test.
class SpecialFolders : public ::testing::Test {
protected:
    SpecialFolders() {
        Save("HOME", folder_.Path());
        Save("XDG_CONFIG_HOME", folder_ / "config");
        Save("XDG_DATA_HOME", folder_ / "data");
        // A list of folders parted by colons; the first one is the answer expected for the common
        // data folder.
        Save("XDG_DATA_DIRS", folder_ / "shared" + ":/usr/share");
    }
    ~SpecialFolders() override {
        for (const auto& [name, value] : saved_) {
            if (value.has_value())
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    void Save(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        // A variable that was not set is kept as nullopt, so that the destructor unsets it rather
        // than leaving it empty.
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    // Declared first, so it exists before the constructor body uses it and is removed after the
    // destructor body has restored the environment.
    ostest::TempFolder folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SpecialFolders, AreTheXdgLocationsCreatedWhenMissing) {
    struct Case {
        int32_t Csidl;
        std::string Expected;
    };
    const std::vector<Case> cases = {
        {desktop::CSIDL_PERSONAL, folder_ / "Documents"},
        {desktop::CSIDL_LOCAL_APPDATA, folder_ / "data"},
        {desktop::CSIDL_COMMON_APPDATA, folder_ / "shared"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktop::GetSpecialFolder(c.Csidl), c.Expected) << c.Csidl;
        EXPECT_TRUE(std::filesystem::is_directory(c.Expected)) << c.Expected;
    }
}

TEST_F(SpecialFolders, FollowTheUsersDocumentsSetting) {
    std::filesystem::create_directories(folder_ / "config");
    ostest::WriteText(folder_ / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(desktop::GetSpecialFolder(desktop::CSIDL_PERSONAL), folder_ / "Papers");
}

TEST_F(SpecialFolders, FallBackToTheRootFolder) {
    EXPECT_EQ(desktop::GetSpecialFolder(26), "/");  // a folder the program never asks for
    // A file stands where the folder would be created.
    ostest::WriteText(folder_ / "blocked", "");
    // Set directly, not through Save: the original is already kept, and values are restored in the
    // order saved, so a second entry would put the fixture's own value back last.
    setenv("XDG_DATA_DIRS", (folder_ / "blocked/shared").c_str(), 1);
    EXPECT_EQ(desktop::GetSpecialFolder(desktop::CSIDL_COMMON_APPDATA), "/");
}

}  // namespace
