/*
 * Drives TAltRegistry through opening, reading, writing and deleting keys, and checks the results
 * against settings files on disk. The registry object carries its root, current key and access
 * rights from call to call, so the order of steps within a test matters. Each test creates its
 * SettingsFolders before the registry, and some write the user or machine file directly to set up
 * a value. Failures come in two kinds: opening or deleting a missing key returns false, while a
 * refused read or write raises an error naming the value.
 */
#include "app/ui/lists/alt_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "desktop/support/settings_folders.h"

namespace {

using desktop::TSettingsScope;
using desktoptest::RegistryErrorOf;
using desktoptest::SettingsFolders;
using holvane::TAltRegistry;

TEST(AltRegistry, KeysOpenFromTheRootOrFromTheCurrentKey) {
    SettingsFolders folders;
    TAltRegistry registry;
    EXPECT_EQ(registry.RootKey(), TSettingsScope::CurrentUser);
    EXPECT_EQ(registry.Access(), holvane::KEY_ALL_ACCESS);
    // A missing key opens only when it may be created.
    EXPECT_FALSE(registry.OpenKey("\\Software\\Brantel\\Holvane 2", false));
    ASSERT_TRUE(registry.OpenKey("\\Software\\Brantel\\Holvane 2", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Brantel\\Holvane 2");
    // Without a leading backslash the path is taken from the current key, so State opens below the
    // key opened just before.
    ASSERT_TRUE(registry.OpenKey("State", true));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Brantel\\Holvane 2\\State");
    registry.WriteString("BalancesSort", "1,0");
    registry.CloseKey();
    EXPECT_EQ(registry.CurrentPath(), "");
    // With no key open, a read quietly gives an empty string, but the write that follows raises an
    // error.
    EXPECT_EQ(registry.ReadString("BalancesSort"), "");
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteString("BalancesSort", "2,1"); }),
              "Failed to set data for 'BalancesSort'");

    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Brantel\\Holvane 2\\State"));
    EXPECT_EQ(registry.Access(), holvane::KEY_READ);
    EXPECT_EQ(registry.ReadString("BalancesSort"), "1,0");
    // The size counts a terminator: "1,0" is 3 characters, so 4. A missing value gives -1, which
    // tells it apart from an empty one; ReadString alone can't.
    EXPECT_EQ(registry.GetDataSize("BalancesSort"), 4);
    EXPECT_EQ(registry.GetDataSize("MonthGlanceSort"), -1);
    EXPECT_EQ(registry.ReadString("MonthGlanceSort"), "");
    // Read rights do not write.
    EXPECT_EQ(RegistryErrorOf([&] { registry.WriteString("BalancesSort", "2,1"); }),
              "Failed to set data for 'BalancesSort'");
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\Software\\Brantel\\Holvane 2\\Folders"));
    // The failed open left the earlier key current, so a caller must check the result or it goes
    // on reading from the old key.
    EXPECT_EQ(registry.CurrentPath(), "Software\\Brantel\\Holvane 2\\State");
}

TEST(AltRegistry, TheMachineIsAnotherRoot) {
    SettingsFolders folders;
    SettingsFolders::Write(folders.MachineFile(), "[Folders]\nHolvaneDataDir=/srv/data\n");
    TAltRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Brantel\\Holvane 2\\Folders", true));
    // Changing the root drops the current key, so the same path has to be opened again to reach
    // the machine's values.
    registry.SetRootKey(TSettingsScope::LocalMachine);
    EXPECT_EQ(registry.CurrentPath(), "");
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Brantel\\Holvane 2\\Folders"));
    EXPECT_EQ(registry.ReadString("HolvaneDataDir"), "/srv/data");
    desktop::TRegDataInfo info;
    ASSERT_TRUE(registry.GetDataInfo("HolvaneDataDir", info));
    EXPECT_EQ(info.RegData, desktop::rdString);
    // "/srv/data" has 9 characters, plus one for the terminator.
    EXPECT_EQ(info.DataSize, 10);
}

TEST(AltRegistry, ATypedValueIsRefusedByName) {
    SettingsFolders folders;
    // @Variant is the notation Qt's settings files use for values that aren't plain strings. The
    // doubled backslashes put single ones in the file.
    SettingsFolders::Write(folders.UserFile(),
                           "[State]\nBalancesSettings=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n");
    TAltRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Brantel\\Holvane 2\\State"));
    // Opening the key succeeds; the type is checked only when the value is read.
    EXPECT_EQ(RegistryErrorOf([&] { registry.ReadString("BalancesSettings"); }),
              "Invalid data type for 'BalancesSettings'");
}

TEST(AltRegistry, DeletingTheStateKeyRemovesEveryGridWidthAndSortState) {
    SettingsFolders folders;
    TAltRegistry registry;
    ASSERT_TRUE(registry.OpenKey("\\Software\\Brantel\\Holvane 2\\State", true));
    for (const char* name :
         {"BalancesSettings", "BalancesSort", "HolvaneSettings", "HolvaneSort", "MonthGlanceSettings"})
        registry.WriteString(name, "1,0");
    // The leading backslash leaves State for a sibling key, so State is no longer current when it
    // is deleted.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Brantel\\Holvane 2\\Folders", true));
    registry.WriteString("HolvaneDir", "/opt/holvane");

    ASSERT_TRUE(registry.DeleteKey("\\Software\\Brantel\\Holvane 2\\State"));
    EXPECT_FALSE(registry.OpenKeyReadOnly("\\Software\\Brantel\\Holvane 2\\State"));
    // Deleting a key that is already gone returns false and raises nothing.
    EXPECT_FALSE(registry.DeleteKey("\\Software\\Brantel\\Holvane 2\\State"));
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Brantel\\Holvane 2\\Folders"));
    EXPECT_EQ(registry.ReadString("HolvaneDir"), "/opt/holvane");
    // Comparing the whole file shows that the State section heading went along with its values,
    // and that Folders was left untouched.
    EXPECT_EQ(ostest::ReadText(folders.UserFile()), "[Folders]\nHolvaneDir=/opt/holvane\n");
}

}  // namespace
