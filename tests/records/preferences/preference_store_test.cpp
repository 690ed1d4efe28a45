// The preference store: one preference in its three places, the program's
// list with its defaults, and the windows' own settings through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/records/preferences/owner_info.h"
#include "app/records/preferences/preference_list.h"
#include "app/records/preferences/stored_user_preferences.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "records/support/preference_data.h"

namespace holvane::recordstest {
namespace {

// The preference comes back unloaded: it knows only its name and its place, and a test calls Load
// or SetValue itself to give it a value.
TPreferenceRecClass Preference(const std::string& name, TPreferenceStorage storage) {
    TPreferenceRecClass preference;
    preference.SetName(name);
    preference.SetStorage(storage);
    return preference;
}

// The dpi of the screen for one test.
class ScopedScreenDpi {
public:
    // The old value is taken in the initializer list, before the body overwrites the global, so
    // the destructor can put it back even when a failed ASSERT leaves the test early.
    explicit ScopedScreenDpi(int32_t dpi) : previous_(ScreenDpi) { ScreenDpi = dpi; }
    ~ScopedScreenDpi() { ScreenDpi = previous_; }

private:
    int32_t previous_;
};

TEST_F(PreferenceStoreTest, NothingStoredGivesEveryDefaultAndSaveAllWritesEachToItsPlace) {
    // The default of FontSettings is the screen's dpi, expected as 120 below, so the dpi must be
    // fixed before LoadAll works out the defaults.
    const ScopedScreenDpi dpi(120);
    TPreferenceListClass list;
    ASSERT_TRUE(list.LoadAll());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"HourFormat", "#,##0.0"}, {"EmpDisplay", "0"},       {"RecordTime", "0"},
        {"DefaultHours", "8"},     {"EmpDaysPast", "0"},      {"ListOrder", "0"},
        {"UserMonth", "1"},        {"UserDay", "1"},          {"ShowButtonBorder", "1"},
        {"ToolBar", "3"},          {"FontSettings", "120"},   {"StartupState", "0"},
        {"Printer", "0"},          {"AdminSecLevel", "2047"}, {"ManagerSecLevel", "23"},
        {"EmpSecLevel", "3"},
    };
    // The loop below only looks up names it knows; the count makes the test fail as well when the
    // list gains a preference that is not in the table above.
    ASSERT_EQ(list.Count(), expected.size());
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(list.GetValue(name), value) << name;
        // A default taken for want of a stored value is marked modified. The reload at the end
        // finds the same values stored and expects no mark.
        EXPECT_TRUE(list.Preference(name).Modified()) << name;
    }

    ASSERT_TRUE(list.SaveAll());
    for (const auto& [name, value] : expected) {
        // The bar at the end is followed by the empty LockedBy: UserMonth reads "1|", so a saved
        // row must also be left unlocked.
        if (list.Preference(name).Storage() == psTable)
            EXPECT_EQ(PreferRow(name), value + "|") << name;
        else
            EXPECT_EQ(UserSetting("Initialization", name), value) << name;
    }
    // Seven of the sixteen preferences belong in the Prefer table and nine in the settings.
    // Counting the rows also catches a setting that was written to the table as well.
    EXPECT_EQ(PreferRows(), 7);
    EXPECT_EQ(notices_.Take(), std::vector<std::string>{});

    // What was written is found by the next load, and nothing is new.
    TPreferenceListClass again;
    again.LoadAll();
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(again.GetValue(name), value) << name;
        EXPECT_FALSE(again.Preference(name).Modified()) << name;
    }
}

TEST_F(PreferenceStoreTest, TheDefaultHoursFollowHowTimeIsRecorded) {
    struct Case {
        const char* recordTime;    // nullptr: no row
        const char* defaultHours;  // nullptr: not stored
        const char* expected;
    };
    // The default depends on RecordTime: no row or "0" gives 8, while "1" and "2" give 1. The last
    // case shows that a stored 7.5 wins over the default of 1.
    for (const Case& each : {Case{nullptr, nullptr, "8"}, Case{"0", nullptr, "8"}, Case{"1", nullptr, "1"},
                             Case{"2", nullptr, "1"}, Case{"1", "7.5", "7.5"}}) {
        SCOPED_TRACE(std::string(each.recordTime ? each.recordTime : "-") + "/" +
                     (each.defaultHours ? each.defaultHours : "-"));
        TPreferenceRecClass recordTime = Preference("RecordTime", psTable);
        // PutPreferRow appends, so the row of the case before must go first. Load is asked
        // beforehand because Delete returns false when there is no row, which would fail the
        // ASSERT.
        if (recordTime.Load()) {
            ASSERT_TRUE(recordTime.Delete(CurrentUser));
        }
        if (each.recordTime) PutPreferRow("RecordTime", each.recordTime);
        // The setting is written on every pass, also when the case stores none, so no value
        // carries over from an earlier case.
        PutSetting(false, "Initialization", "DefaultHours", each.defaultHours ? each.defaultHours : "");
        TPreferenceListClass list;
        list.LoadAll();
        EXPECT_EQ(list.GetValue("DefaultHours"), each.expected);
    }
}

TEST_F(PreferenceStoreTest, APreferRowWithAnEmptyValueIsFoundAsItIs) {
    // This row exists but its PreferValue stays null. Being found is what counts: the default "0"
    // is not put in its place and nothing is marked modified, unlike UserMonth, which has no row
    // at all.
    PutPreferRow("EmpDaysPast", "");
    TPreferenceListClass list;
    list.LoadAll();
    EXPECT_EQ(list.GetValue("EmpDaysPast"), "");
    EXPECT_FALSE(list.Preference("EmpDaysPast").Modified());
    EXPECT_TRUE(list.Preference("UserMonth").Modified());
}

TEST_F(PreferenceStoreTest, ASettingIsReadAsThisUserStoredItBeforeTheMachine) {
    struct Case {
        const char* user;
        const char* machine;
        const char* expected;
        bool found;
    };
    for (const Case& each : {Case{"", "", "kept", false}, Case{"", "2", "2", true}, Case{"1", "2", "1", true},
                             Case{"1", "", "1", true}}) {
        SCOPED_TRACE(std::string(each.user) + "/" + each.machine);
        PutSetting(false, "Initialization", "ToolBar", each.user);
        PutSetting(true, "Initialization", "ToolBar", each.machine);
        TPreferenceRecClass toolBar = Preference("ToolBar", psInitialization);
        // A Load that finds nothing must leave the value alone, so a marker is set first: with
        // neither scope filled it is still "kept", with 1 for the user and 2 for the machine it
        // becomes 1.
        toolBar.SetValue("kept");
        EXPECT_EQ(toolBar.Load(), each.found);
        EXPECT_EQ(toolBar.Value(), each.expected);
    }
    // The folders are a section of their own.
    PutSetting(true, "Folders", "TempDataDir", "/srv/temp");
    TPreferenceRecClass folder = Preference("TempDataDir", psFolders);
    EXPECT_EQ(folder.Section(), "Folders");
    EXPECT_TRUE(folder.Load());
    EXPECT_EQ(folder.Value(), "/srv/temp");
}

TEST_F(PreferenceStoreTest, ASettingNotStoredAsTextCountsAsMissing) {
    // An unquoted comma makes a list of the value, which is no text.
    std::filesystem::create_directories(settings_ / "user/Brantel");
    // SetUp points the user's scope at this folder, so LoadAll reads this file. It is written by
    // hand because PutSetting hands over a single string and could not make a list.
    std::ofstream(settings_ / "user/Brantel/Holvane 2.conf") << "[Initialization]\nListOrder=1, 2\n";
    TPreferenceListClass list;
    ASSERT_TRUE(list.LoadAll());
    EXPECT_EQ(list.GetValue("ListOrder"), "0");
    EXPECT_TRUE(list.Preference("ListOrder").Modified());
}

TEST_F(PreferenceStoreTest, APreferRowIsSavedOnlyUnderItsHoldersLock) {
    PutPreferRow("UserMonth", "4");
    TPreferenceRecClass month = Preference("UserMonth", psTable);
    ASSERT_TRUE(month.Load());
    month.SetValue("7");
    EXPECT_TRUE(month.Modified());
    EXPECT_EQ(PreferRow("UserMonth"), "4|");  // setting a value takes no lock

    // Saving a row nobody locked is refused as the record base refuses it.
    EXPECT_FALSE(month.Save("ann"));
    EXPECT_EQ(notices_.TakeInstructions(), "Record save error");
    // The refused save kept the 7 in the object. Lock writes only the holder, giving "4|ann", and
    // the next Save writes the value and gives up the lock in one step, giving "7|".
    ASSERT_TRUE(month.Lock("ann"));
    EXPECT_EQ(PreferRow("UserMonth"), "4|ann");
    ASSERT_TRUE(month.Save("ann"));
    EXPECT_FALSE(month.Modified());
    EXPECT_EQ(PreferRow("UserMonth"), "7|");
    // Save has already let go of the lock, so this Unlock must succeed and change nothing.
    EXPECT_TRUE(month.Unlock("ann"));
    EXPECT_EQ(PreferRow("UserMonth"), "7|");

    // A row not there yet locks and unlocks in the object alone.
    TPreferenceRecClass day = Preference("UserDay", psTable);
    EXPECT_TRUE(day.Lock("ann"));
    EXPECT_EQ(day.LockedBy(), "ann");
    EXPECT_EQ(PreferRow("UserDay"), "none");
    EXPECT_TRUE(day.Unlock("ann"));
    EXPECT_EQ(day.LockedBy(), "");
}

TEST_F(PreferenceStoreTest, DeleteRemovesTheUsersSettingOrThePreferRowForGood) {
    PutSetting(false, "Initialization", "NextTip", "4");
    PutSetting(true, "Initialization", "NextTip", "9");
    TPreferenceRecClass tip = Preference("NextTip", psInitialization);
    // Delete reaches only the user's scope, so the machine's 9 shows through at the next Load.
    EXPECT_TRUE(tip.Delete("ann"));
    EXPECT_EQ(UserSetting("Initialization", "NextTip"), "");
    ASSERT_TRUE(tip.Load());
    EXPECT_EQ(tip.Value(), "9");

    PutPreferRow("Organization", "Brantel");
    TPreferenceRecClass organization = Preference("Organization", psTable);
    ASSERT_TRUE(organization.Load());
    EXPECT_TRUE(organization.Delete("ann"));
    EXPECT_EQ(organization.Value(), "");
    EXPECT_EQ(PreferRow("Organization"), "none");
    // The first Delete took the row away, so the second finds none and answers false.
    EXPECT_FALSE(organization.Delete("ann"));
}

TEST_F(PreferenceStoreTest, UnlockAllLetsGoOfTheRowsThisUserHolds) {
    PutPreferRow("UserMonth", "4");
    PutPreferRow("UserDay", "2", "bob");
    TPreferenceListClass list;
    TPreferenceRecClass month = Preference("UserMonth", psTable);
    ASSERT_TRUE(month.Lock("ann"));
    list.LoadAll();  // UserMonth now shows ann as its holder
    // The answer is true although bob still holds UserDay: a row held by somebody else is passed
    // over and is no failure.
    EXPECT_TRUE(list.UnlockAll("ann"));
    EXPECT_EQ(PreferRow("UserMonth"), "4|");
    EXPECT_EQ(PreferRow("UserDay"), "2|bob");
}

TEST_F(PreferenceStoreTest, TheWindowsSettingsGoThroughTheStore) {
    TStoredUserPreferences preferences;
    PutSetting(true, "Initialization", "ShowTips", "1");
    EXPECT_EQ(preferences.Read("ShowTips"), "1");
    // Read falls back on the machine's value, as ShowTips shows, while Write must land in the
    // user's own scope.
    preferences.Write("NextTip", "3");
    EXPECT_EQ(UserSetting("Initialization", "NextTip"), "3");
    EXPECT_EQ(preferences.Read("NextTip"), "3");
    EXPECT_EQ(preferences.Read("Missing"), "");
}

TEST_F(PreferenceStoreTest, TheOrganisationsNameComesFromItsPreferRow) {
    OrganizationName = "before";
    // Without an Organization row the name already set must stay, not be emptied.
    LoadOwnerInfo();
    EXPECT_EQ(OrganizationName, "before");
    PutPreferRow("Organization", "Brantel Ltd");
    LoadOwnerInfo();
    EXPECT_EQ(OrganizationName, "Brantel Ltd");
    // The name is a global that the fixture's TearDown does not reset, so it is cleared here for
    // the tests that follow.
    OrganizationName.clear();
}

}  // namespace
}  // namespace holvane::recordstest
