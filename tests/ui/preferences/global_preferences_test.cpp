// The preference globals filled from the store and written back: how each
// stored text reads, the window states of another dpi dropped, the printer,
// and the save that skips the shared rows another copy holds.
#include "app/ui/preferences/global_preferences.h"

#include <gtest/gtest.h>
#include <linux/fs.h>

#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/preferences/printer_state.h"
#include "app/ui/preferences/startup_state.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"
#include "qt_support/message_answers.h"
#include "records/support/preference_data.h"
#include "report/support/fake_printers.h"
#include "support/helper_process.h"
#include "support/inode_flags.h"
#include "support/only_as_root.h"

namespace holvane::recordstest {
namespace {

// The default for Load: a single printer named "Laser", so a test that isn't about printers finds
// NoPrinter false and PrinterName filled.
const reporttest::TFakePrinterService kOnePrinter({{"Laser"}});

// The stored window states share this one key, so the tests ask whether the key exists to learn
// whether the states were kept or dropped.
desktop::TSettingsKey StateKey() {
    return desktop::TSettingsKey(desktop::TSettingsScope::CurrentUser,
                                 std::string(desktop::kProgramKey) + "\\State");
}

// The globals outlive a test, so each test calls Load before it reads or changes the preferences,
// and TearDown puts back the dpi and printer globals set outside the store.
class GlobalPreferences : public PreferenceStoreTest {
protected:
    void TearDown() override {
        ScreenDpi = 96;
        NoPrinter = false;
        PrinterName.clear();
        PrinterOrientation = report::TOrientation::Portrait;
        PreferenceStoreTest::TearDown();
    }

    void Load(const report::TPrinterService& printers = kOnePrinter) {
        LoadGlobalPreferences(list_, printers);
    }

    // One list serves both the loads and the saves of a test.
    TPreferenceListClass list_;
};

// Each case stores its text over the one before and loads again, so a value left in the global by
// the previous case cannot pass for a fresh read.
TEST_F(GlobalPreferences, EachStoredTextReadsAsItsGlobal) {
    struct Case {
        const char* name;
        const char* text;
        std::function<int()> global;
        int expected;
    };
    // Numbers above the range come down to its top: "5" reads as 2 for EmpDisplay and "9" as 3 for
    // ToolBar. ShowButtonBorder is stored inverted: "0" means true, and the other texts tried,
    // even "yes", mean false.
    const std::vector<Case> cases = {
        {"EmpDisplay", "0", [] { return int(PrefEmpDisplay); }, 0},
        {"EmpDisplay", "1", [] { return int(PrefEmpDisplay); }, 1},
        {"EmpDisplay", "5", [] { return int(PrefEmpDisplay); }, 2},
        {"ToolBar", "2", [] { return int(PrefToolBar); }, 2},
        {"ToolBar", "9", [] { return int(PrefToolBar); }, 3},
        {"ShowButtonBorder", "0", [] { return int(PrefShowButtonBorder); }, 1},
        {"ShowButtonBorder", "1", [] { return int(PrefShowButtonBorder); }, 0},
        {"ShowButtonBorder", "yes", [] { return int(PrefShowButtonBorder); }, 0},
        {"Printer", "1", [] { return int(PrinterOrientation); }, int(report::TOrientation::Landscape)},
        {"Printer", "0", [] { return int(PrinterOrientation); }, int(report::TOrientation::Portrait)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.name) + " " + each.text);
        PutSetting(false, "Initialization", each.name, each.text);
        Load();
        EXPECT_EQ(each.global(), each.expected);
    }

    // RecordTime "1" switches to days, where a default time that was not stored is 1.0. UserDay
    // and AdminSecLevel are not stored here either and read as 1 and 2047.
    PutPreferRow("RecordTime", "1");
    PutPreferRow("EmpDaysPast", "14");
    PutPreferRow("UserMonth", "7");
    // 16387 is 16384 + 3, well above the administrator's 2047, and has to come through uncut.
    PutPreferRow("EmpSecLevel", "16387");
    PutSetting(false, "Initialization", "HourFormat", "0.00");
    Load();
    EXPECT_TRUE(PrefRecordInDays);
    EXPECT_EQ(PrefDefaultHours, 1.0f);
    EXPECT_EQ(PrefEmpDaysPast, 14);
    EXPECT_EQ(PrefUserMonth, 7);
    EXPECT_EQ(PrefUserDay, 1);
    EXPECT_EQ(PrefHourFormat, "0.00");
    EXPECT_EQ(PrefAdminSecLevel, 2047);
    EXPECT_EQ(PrefEmpSecLevel, 16387);
    EXPECT_FALSE(NoPrinter);
    EXPECT_EQ(PrinterName, "Laser");
}

TEST_F(GlobalPreferences, WithoutAPrinterNothingPrintsAndItsOrientationIsNotSaved) {
    // The offscreen platform offers no printer.
    PutSetting(false, "Initialization", "Printer", "1");
    Load(report::TSystemPrinterService());
    EXPECT_TRUE(NoPrinter);
    // Set to differ from the stored "1": a save that wrote the orientation without a printer would
    // leave "0" behind.
    PrinterOrientation = report::TOrientation::Portrait;
    SaveGlobalPreferences(list_, "0");
    EXPECT_EQ(UserSetting("Initialization", "Printer"), "1");

    // The same steps with a printer present do write "0", so it is the missing printer that holds
    // the orientation back.
    Load();
    EXPECT_FALSE(NoPrinter);
    PrinterOrientation = report::TOrientation::Portrait;
    SaveGlobalPreferences(list_, "0");
    EXPECT_EQ(UserSetting("Initialization", "Printer"), "0");
}

TEST_F(GlobalPreferences, ADpiChangeDropsTheWindowStatesOnce) {
    StateKey().WriteString("grdBalancesSettings", "60,80");
    StateKey().WriteString("grdListSort", "1,0");
    ScreenDpi = 96;
    Load();
    // The states survive a load with no dpi stored yet. The save then records 96, which the next
    // load compares with ScreenDpi.
    SaveGlobalPreferences(list_, "0");
    EXPECT_TRUE(StateKey().Exists());

    // In place before the first dpi change, so the empty list at the end also shows that a
    // successful drop at 120 is silent.
    qttest::MessageAnswers answers(QMessageBox::Ok);
    ScreenDpi = 120;
    Load();
    EXPECT_FALSE(StateKey().Exists());
    // Without this save the stored dpi would still be 96, and the next load would drop the newly
    // written states again.
    SaveGlobalPreferences(list_, "0");
    EXPECT_EQ(UserSetting("Initialization", "FontSettings"), "120");
    StateKey().WriteString("grdBalancesSettings", "75,100");
    Load();
    EXPECT_TRUE(StateKey().Exists());
    // A dpi change with no states stored has nothing to drop and says nothing.
    ASSERT_TRUE(StateKey().Delete());
    ScreenDpi = 144;
    Load();
    EXPECT_TRUE(answers.shown.empty());
}

TEST_F(GlobalPreferences, StatesThatCannotBeDroppedAreToldAndTheStartGoesOn) {
    ONLY_AS_ROOT("only root can make a file immutable");
    StateKey().WriteString("grdBalancesSettings", "60,80");
    // Written by hand, since no save runs here, and before the file is locked against every write.
    PutSetting(false, "Initialization", "FontSettings", "96");
    const std::string file = settings_ / "user/Brantel/Holvane 2.conf";
    if (!ostest::SetInodeFlag(file, FS_IMMUTABLE_FL, true)) GTEST_SKIP() << "inode flags cannot be set here";
    qttest::MessageAnswers answers(QMessageBox::Ok);
    ScreenDpi = 120;
    Load();
    // Cleared before the first assertion that can leave the test, or the immutable file would stay
    // behind and its folder could not be removed.
    EXPECT_TRUE(ostest::SetInodeFlag(file, FS_IMMUTABLE_FL, false));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_TRUE(
        (answers.shown[0].Text + answers.shown[0].InformativeText).contains("Failed to Delete State Key"));
    EXPECT_EQ(PrefToolBar, 3);
}

TEST_F(GlobalPreferences, TheGlobalsAndThePlacementAreWrittenBack) {
    // Loads with a printer, so NoPrinter is false and the orientation set below will be written.
    Load();
    PrefHourFormat = "#,##0.00";
    PrefEmpDisplay = edFormerEmployees;
    PrefRecordInDays = true;
    PrefDefaultHours = 7.5f;
    PrefEmpDaysPast = 3;
    PrefShowButtonBorder = true;
    PrefUserMonth = 4;
    PrefUserDay = 6;
    PrefToolBar = 1;
    PrinterOrientation = report::TOrientation::Landscape;
    PrefManagerSecLevel = 31;
    // The stored placement puts the top before the left: x 10 and y 20 become "20,10", followed by
    // width and height.
    SaveGlobalPreferences(list_, FormatStartupState({false, QRect(10, 20, 640, 480)}));
    const std::vector<std::pair<const char*, const char*>> settings = {
        {"HourFormat", "#,##0.00"},        {"EmpDisplay", "2"},    {"DefaultHours", "7.5"},
        {"ShowButtonBorder", "0"},         {"ToolBar", "1"},       {"Printer", "1"},
        {"StartupState", "20,10,640,480"}, {"FontSettings", "96"},
    };
    for (const auto& [name, value] : settings) EXPECT_EQ(UserSetting("Initialization", name), value) << name;
    // A row reads as its value, a bar and its holder. Nothing after the bar means that nobody
    // holds the row.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"RecordTime", "1|"}, {"EmpDaysPast", "3|"},      {"UserMonth", "4|"},
        {"UserDay", "6|"},    {"ManagerSecLevel", "31|"},
    };
    for (const auto& [name, row] : rows) EXPECT_EQ(PreferRow(name), row) << name;

    // With the flag true no rectangle is stored, just "0".
    SaveGlobalPreferences(list_, FormatStartupState({true, {}}));
    EXPECT_EQ(UserSetting("Initialization", "StartupState"), "0");
    EXPECT_EQ(notices_.Take(), std::vector<std::string>{});
}

TEST_F(GlobalPreferences, WhileAnotherCopyHoldsAPreferRowOnlyTheSettingsAreSaved) {
    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/records_copy");
    ASSERT_EQ(other.Ask("open " + data_.Path()), "ok");
    // The row has to be stored before the other process can hold it.
    PutPreferRow("UserMonth", "1");
    ASSERT_EQ(other.Ask("hold UserMonth bob"), "ok 1");
    Load();
    PrefToolBar = 0;
    PrefUserDay = 9;
    SaveGlobalPreferences(list_, "0");
    EXPECT_EQ(notices_.TakeInstructions(), "Record lock error");
    EXPECT_EQ(UserSetting("Initialization", "ToolBar"), "0");
    EXPECT_EQ(UserSetting("Initialization", "HourFormat"), "#,##0.0");
    // UserDay was changed to 9 but has no row. The count staying at 1 shows that one held row
    // stops the save of them all, not just its own.
    EXPECT_EQ(PreferRows(), 1);
    EXPECT_EQ(PreferRow("UserMonth"), "1|bob");
}

}  // namespace
}  // namespace holvane::recordstest
