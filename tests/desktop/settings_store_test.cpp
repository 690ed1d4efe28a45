/*
 * Checks how program settings and registry-style keys are kept in plain-text files, one for this
 * user and one for the machine. The tests point the XDG variables into a fresh folder, lay down a
 * file or write through a key, then check what comes back through ReadProgramSetting, a
 * TSettingsKey or the raw text. The environment must be set before the store is used, since it
 * decides which files are found. Errors are compared by their message, which RegistryErrorOf
 * catches.
 */
#include "platform/desktop/settings_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "support/temp_folder.h"

namespace {

using desktop::TRegDataInfo;
using desktop::TSettingsKey;
using desktop::TSettingsScope;
using desktoptest::RegistryErrorOf;
using desktoptest::SettingsFolders;

// The leading backslash makes no difference: a key spelled without it still counts as lying under
// this one.
constexpr char kStateKey[] = "\\Software\\Brantel\\Holvane 2\\State";

TSettingsKey UserKey(const std::string& path) {
    return TSettingsKey(TSettingsScope::CurrentUser, path);
}

TEST(SettingsStore, ProgramSettingsAreReadFromThisUserFirstThenTheMachine) {
    struct Case {
        const char* What;
        std::optional<std::string> User;
        std::optional<std::string> Machine;
        std::string Read;
    };
    // An empty value for the user counts as none, so the machine's is read; with neither file the
    // answer is an empty string, not an error.
    const std::vector<Case> cases = {
        {"user only", "/home/data", std::nullopt, "/home/data"},
        {"machine only", std::nullopt, "/srv/data", "/srv/data"},
        {"both", "/home/data", "/srv/data", "/home/data"},
        {"empty for the user", "", "/srv/data", "/srv/data"},
        {"neither", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Made anew for each case: in a shared folder, "machine only" would still find the user's
        // file that "user only" wrote.
        SettingsFolders folders;
        if (c.User) SettingsFolders::Write(folders.UserFile(), "[Folders]\nHolvaneDataDir=" + *c.User + "\n");
        if (c.Machine)
            SettingsFolders::Write(folders.MachineFile(), "[Folders]\nHolvaneDataDir=" + *c.Machine + "\n");
        EXPECT_EQ(desktop::ReadProgramSetting("Folders", "HolvaneDataDir"), c.Read) << c.What;
    }
}

TEST(SettingsStore, ProgramSettingsAreWrittenForThisUserOnly) {
    SettingsFolders folders;
    SettingsFolders::Write(folders.MachineFile(), "[Folders]\nTempDataDir=/srv/temp\n");
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "TempDataDir", "/home/temp"));
    EXPECT_EQ(desktop::ReadProgramSetting("Folders", "TempDataDir"), "/home/temp");
    EXPECT_EQ(ostest::ReadText(folders.MachineFile()), "[Folders]\nTempDataDir=/srv/temp\n");
    // Naming the machine's scope goes past the user's value, so the same setting now reads
    // /srv/temp here and /home/temp through ReadProgramSetting.
    EXPECT_EQ(TSettingsKey(TSettingsScope::LocalMachine, "Software\\Brantel\\Holvane 2\\Folders")
                  .ReadString("TempDataDir"),
              "/srv/temp");
}

TEST(SettingsStore, AnyTextComesBackAsItWasWritten) {
    SettingsFolders folders;
    const TSettingsKey key = UserKey(kStateKey);
    // Commas would split an unquoted value into a list; "@" would start a typed one.
    for (const std::string text : {"150,40,50,66,60", "3,1", "@Variant(1)", " padded ", "a;b=c", "Zoë's data",
                                   "/folder with blanks/data", ""}) {
        key.WriteString("Text", text);
        EXPECT_EQ(key.ReadString("Text"), text);
        const std::optional<TRegDataInfo> info = key.DataInfo("Text");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->RegData, desktop::rdString);
        // The size counts bytes and one more for a closing null, as the registry does for strings:
        // "3,1" gives 4 and the empty text gives 1.
        EXPECT_EQ(info->DataSize, static_cast<int32_t>(text.size()) + 1);
    }
}

TEST(SettingsStore, AValueThatIsNotOneStringIsRefusedByName) {
    struct Case {
        const char* Stored;
        desktop::TRegDataType Kind;
    };
    // These are written straight into the file, because WriteString would quote them into plain
    // strings. Unquoted, 150,40,50 is a list of three, not one text.
    const std::vector<Case> cases = {
        {"@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", desktop::rdInteger},
        {"150,40,50", desktop::rdMultiString},
        {"@ByteArray(AB)", desktop::rdBinary},
        {"@Variant(\\0\\0\\0\\x13\\0\\0\\0\\x1\\0\\0\\0\\x2)", desktop::rdUnknown},  // a point
    };
    for (const Case& c : cases) {
        SettingsFolders folders;
        SettingsFolders::Write(folders.UserFile(),
                               std::string("[State]\nBalancesSettings=") + c.Stored + "\n");
        const TSettingsKey key = UserKey(kStateKey);
        ASSERT_TRUE(key.DataInfo("BalancesSettings")) << c.Stored;
        EXPECT_EQ(key.DataInfo("BalancesSettings")->RegData, c.Kind) << c.Stored;
        EXPECT_EQ(RegistryErrorOf([&] { key.ReadString("BalancesSettings"); }),
                  "Invalid data type for 'BalancesSettings'")
            << c.Stored;
        EXPECT_EQ(RegistryErrorOf([] { desktop::ReadProgramSetting("State", "BalancesSettings"); }),
                  "Invalid data type for 'BalancesSettings'")
            << c.Stored;
    }
}

TEST(SettingsStore, KeysAreGroupsOfTheProgramsFileAndExistWhileTheyHoldValues) {
    SettingsFolders folders;
    const TSettingsKey state = UserKey(kStateKey);
    const TSettingsKey nested = UserKey("Software\\Brantel\\Holvane 2\\State\\Lists");
    EXPECT_TRUE(state.Mapped());
    // Nothing has been written yet, so the key has a file to go to and can be written, but does
    // not exist.
    EXPECT_FALSE(state.Exists());
    EXPECT_TRUE(state.Writable());
    nested.WriteString("HolvaneSort", "2,1");
    // State holds no value of its own here; the value in the key below it is enough to make it
    // exist.
    EXPECT_TRUE(state.Exists());
    EXPECT_TRUE(nested.Exists());
    // A nested key gets no group of its own: its name becomes a prefix of the value's name inside
    // [State]. The quotes keep 2,1 one string.
    EXPECT_EQ(ostest::ReadText(folders.UserFile()), "[State]\nLists\\HolvaneSort=\"2,1\"\n");
    // The program's own key stands for the whole file, so it exists once any group holds a value.
    // Its first part is matched whatever the case of its letters.
    EXPECT_TRUE(UserKey("\\software\\Brantel\\Holvane 2").Exists());
    EXPECT_FALSE(UserKey("Software\\Brantel\\Holvane 2\\Folders").Exists());
    // Only keys under a maker's program have a file.
    for (const char* path : {"Software\\Brantel", "System\\CurrentControlSet\\Services\\x", ""}) {
        EXPECT_FALSE(UserKey(path).Mapped()) << path;
        EXPECT_FALSE(UserKey(path).Writable()) << path;
        EXPECT_EQ(RegistryErrorOf([&] { UserKey(path).WriteString("Name", "x"); }),
                  "Failed to set data for 'Name'")
            << path;
    }
}

TEST(SettingsStore, DeletingAKeyRemovesItsValuesAndKeysAndNothingElse) {
    SettingsFolders folders;
    SettingsFolders::Write(
        folders.UserFile(),
        "[Folders]\nHolvaneDir=/opt/holvane\n"
        "[State]\nBalancesSettings=\"150,40\"\nBalancesSort=\"1,0\"\nLists\\HolvaneSort=\"2,1\"\n");
    EXPECT_TRUE(UserKey(kStateKey).Delete());
    EXPECT_FALSE(UserKey(kStateKey).Exists());
    // The first call took the values of State and of Lists below it, so nothing is left to delete
    // and the answer is false.
    EXPECT_FALSE(UserKey(kStateKey).Delete());
    EXPECT_EQ(desktop::ReadProgramSetting("Folders", "HolvaneDir"), "/opt/holvane");
}

TEST(SettingsStore, SettingsThatCannotBeWrittenAreReportedNotLost) {
    ostest::TempFolder folder;
    ostest::WriteText(folder / "not-a-folder", "");
    ostest::ScopedEnvironment environment;
    // A plain file stands where the settings folder should be, so no folder can be made below it,
    // even by a user whom permissions would not stop.
    environment.Set("XDG_CONFIG_HOME", folder / "not-a-folder");
    EXPECT_FALSE(UserKey(kStateKey).Writable());
    EXPECT_EQ(RegistryErrorOf([] { UserKey(kStateKey).WriteString("BalancesSettings", "1"); }),
              "Failed to set data for 'BalancesSettings'");
    // A key raises when a write fails; this function answers false instead, so its caller has to
    // look at the result.
    EXPECT_FALSE(desktop::WriteProgramSetting("Folders", "HolvaneDir", "/opt/holvane"));
}

}  // namespace
