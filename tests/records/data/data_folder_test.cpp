// Where the data folder is found: this user's setting, the machine's, "Data"
// beside a program on a network mount, the shared data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/records/data/data_folder.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {
namespace {

// Checks where GetDataFolder looks and which place wins. The fixture points the XDG variables into
// one temporary folder and makes a Data folder in another that stands for the program's, so stored
// settings and shared data come from the test alone. Places passes that program folder with a
// fixed answer to whether a path is local, which lets a test play a network mount without having
// one. The plain tests at the end need none of this and check the path text and the search for
// table files.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment_.Set("XDG_CONFIG_HOME", settings_ / "user");
        environment_.Set("XDG_CONFIG_DIRS", settings_ / "machine");
        environment_.Set("XDG_DATA_DIRS", settings_ / "shared");
        std::filesystem::create_directories(program_ / "Data");
    }
    TDataFolderPlaces Places(bool local) const {
        return {program_.Path(), [local](std::string_view) { return local; }};
    }

    ostest::ScopedEnvironment environment_;
    ostest::TempFolder settings_;
    ostest::TempFolder program_;
};

TEST_F(DataFolderTest, TheStoredFolderComesFirstThisUsersBeforeTheMachines) {
    desktop::TSettingsKey(desktop::TSettingsScope::LocalMachine, "\\Software\\Brantel\\Holvane 2\\Folders")
        .WriteString("HolvaneDataDir", "/srv/machine/");
    // Data exists beside the program and the drive counts as remote, yet the stored folder wins;
    // its final slash is dropped.
    EXPECT_EQ(GetDataFolder(Places(false)), "/srv/machine");
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "HolvaneDataDir", "/home/ann/data\\"));
    EXPECT_EQ(GetDataFolder(Places(false)), "/home/ann/data");
}

TEST_F(DataFolderTest, WithoutOneDataBesideAProgramOnTheNetworkElseTheSharedDataFolder) {
    EXPECT_EQ(GetDataFolder(Places(false)), program_ / "Data");
    EXPECT_EQ(GetDataFolder(Places(true)), settings_ / "shared/Holvane 2/Data");
    std::filesystem::remove(program_ / "Data");
    EXPECT_EQ(GetDataFolder(Places(false)), settings_ / "shared/Holvane 2/Data");
}

TEST_F(DataFolderTest, StoredWithoutTrailingSeparators) {
    ASSERT_TRUE(SaveDataFolder("/srv/holvane//"));
    EXPECT_EQ(desktop::ReadProgramSetting("Folders", "HolvaneDataDir"), "/srv/holvane");
}

// The root keeps its only separator: cutting it would leave an empty path, and none is added to
// it.
TEST(DataFolderText, SeparatorsAtTheEnd) {
    struct Case {
        const char* folder;
        const char* without;
        const char* with;
    } cases[] = {{"/a/b", "/a/b", "/a/b/"},
                 {"/a/b/", "/a/b", "/a/b/"},
                 {"/a/b\\\\", "/a/b", "/a/b/"},
                 {"/", "/", "/"}};
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutTrailingSeparators(c.folder), c.without) << c.folder;
        EXPECT_EQ(WithTrailingSeparator(c.folder), c.with) << c.folder;
    }
}

TEST(DataFolderFiles, MissingTablesAreFoundWhateverTheCaseOfTheirFiles) {
    ostest::TempFolder folder;
    ostest::WriteText(folder / "dept.dat", "");
    ostest::WriteText(folder / "REASON.DAT", "");
    // Empty files are enough, since only their presence counts here.
    EXPECT_EQ(MissingDataFiles(folder.Path(), {"Dept", "Reason", "Users"}),
              std::vector<std::string>{"Users"});
}

}  // namespace
}  // namespace holvane::recordstest
