// The main data module's start on real data folders: the folder found and
// stored, the dialog for missing files, the version check, damaged and
// unwritable files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/records/data/day_view_query.h"
#include "app/records/record_messages.h"
#include "app/ui/application_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "platform/desktop/program_settings.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace holvane::recordstest {
namespace {

namespace fs = std::filesystem;

// Removes the table's data file, whatever the case of its name.
void RemoveDataFile(const std::string& folder, const std::string& table) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // The cast keeps tolower defined for bytes above 127, which a signed char would pass as
        // negative numbers.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string wanted = table + ".dat";
        for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Both names are in lower case by now, so "Users" removes USERS.DAT as well as users.dat;
        // with no match the folder stays as it was.
        if (name == wanted) fs::remove(entry.path());
    }
}

// The file of the table with that extension, whatever the case of its name.
std::string TableFile(const std::string& folder, const std::string& table, const std::string& extension) {
    // The extension is given with its dot, and the whole name is folded: "Dept" with ".idx" finds
    // DEPT.IDX. The result is the path as it is on disk, or an empty string when no file matches.
    const auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (lower(entry.path().filename().string()) == lower(table + extension)) return entry.path().string();
    return "";
}

// Writes Bytes into the file at Offset.
void Overwrite(const std::string& file, std::streamoff offset, const std::string& bytes) {
    // Opening for reading as well as writing keeps the rest of the file; writing alone would empty
    // it first. The file must exist, as this mode does not create one.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(offset);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The files of temporary tables in the folder: the query results of the
// copies of the program that use it.
std::set<std::string> TempTableFiles(const std::string& folder) {
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        // Both the leading Q and one of the three extensions are required, so the shared tables'
        // .dat, .idx and .blb files are not counted.
        if (name.front() == 'Q' && (extension == ".tat" || extension == ".tdx" || extension == ".tlb"))
            files.insert(name);
    }
    return files;
}

std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> added;
    // The difference needs sorted input, which the sets give. With {Q1} before and {Q1, Q2} after,
    // the result is {Q2}.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return added;
}

// Counts the open ones among the 13 shared tables. The module hands out its table components even
// after a start that ended early, so a failed start gives 0 here.
int OpenTables(const THolvaneDataMod& module) {
    int open = 0;
    for (const char* name :
         {"tblDepts", "tblReasons", "tblPreferences", "tblBenefit", "tblBenefitDetail", "tblHolvane",
          "tblFields", "tblNextID", "tblEmps", "tblEmpAccrual", "tblEmpField", "tblEmpBenefit", "tblUsers"})
        open += module.Table(name)->Active() ? 1 : 0;
    return open;
}

TEST_F(DataModuleTest, AFullFolderOpensWithoutTheDialogAndIsStoredWithoutItsSlash) {
    Start();
    EXPECT_FALSE(StartupFailed);
    EXPECT_EQ(notices_.TakeInstructions(), "");
    EXPECT_TRUE(notices_.dialogFolders.empty());
    EXPECT_EQ(OpenTables(*module_), 13);
    // The module's folder ends in a slash, ready for a file name, while the stored setting has
    // none.
    EXPECT_EQ(module_->Folder(), data_.Path() + "/");
    EXPECT_EQ(Setting("HolvaneDataDir"), data_.Path());
    EXPECT_EQ(module_->PrivateFolder(), private_.Path());
    for (const char* name : {"qryHVTotalHours", "qryHolvaneList", "qryDayView", "qryLoadMemory",
                             "qryMemTotalHours", "qryUnloadMemory", "qryEmpGlobalDel", "qryMemMonthHours",
                             "qryLoadAccrual1", "qryUnloadAccrual", "qryLoadAccrual2", "qryLoadAccrual3"})
        EXPECT_TRUE(module_->Query(name)->Prepared()) << name;
    zeltra::TZELTRAQuery& dayView = *module_->Query("qryDayView");
    // Before any rebuild the query ends in the narrow condition, the same tail that DayViewSql
    // gives for a mask without 0x2000 and 0x4000.
    EXPECT_EQ(dayView.SQL().Strings(dayView.SQL().Count() - 1), "and (T.EmpID = 0 or T.EmpID = :EmpID)");
    module_->RebuildDayView(0x4000);
    EXPECT_EQ(dayView.SQL().Strings(dayView.SQL().Count() - 1),
              "  and T.EmpID >= 0 order by LastName, FirstName");
    // The rebuild replaces the text of a prepared query and must leave it prepared again.
    EXPECT_TRUE(dayView.Prepared());
}

TEST_F(DataModuleTest, AMissingDataFileAsksForTheFolderAndCancelStops) {
    RemoveDataFile(data_.Path(), "Users");
    // No folder answer is queued, so the dialog counts as cancelled.
    Start();
    ASSERT_EQ(notices_.dialogFolders, std::vector<std::string>{data_.Path()});
    EXPECT_EQ(notices_.dialogMissing, std::vector<std::string>{"Users"});
    EXPECT_TRUE(StartupFailed);
    // A cancelled dialog asks the program to end once and lets go of the splash screen once.
    EXPECT_EQ(notices_.terminateRequests, 1);
    EXPECT_EQ(notices_.splashReleases, 1);
}

TEST_F(DataModuleTest, AFolderTypedInTheDialogIsUsedAndStored) {
    ostest::TempFolder other;
    MakeSeededFolder(other.Path());
    // Seeding the second folder used the engine; it is stopped so that the start below begins with
    // it inactive.
    zeltra::GlobalEngine->SetActive(false);
    RemoveDataFile(data_.Path(), "Users");
    // The queued answer plays the folder typed by the user. It holds all the tables, so the start
    // goes on there and stores it in place of the old one.
    notices_.folderAnswers.push_back(other.Path());
    Start();
    EXPECT_FALSE(StartupFailed);
    EXPECT_EQ(module_->Folder(), other.Path() + "/");
    EXPECT_EQ(Setting("HolvaneDataDir"), other.Path());
    EXPECT_EQ(OpenTables(*module_), 13);
}

TEST_F(DataModuleTest, TablesAnotherUserMayOnlyReadAreADataFileAccessError) {
    // Permission bits do not hold root back, so the start has to run in a helper process under
    // another user id, and only root can switch to one.
    ONLY_AS_ROOT("only root can act as another user");
    Start();  // makes the folder's lock file
    module_.reset();
    // The lock file stays writable for everyone and the tables become readable only, so what fails
    // is the write access to the tables and not the locking.
    for (const fs::directory_entry& entry : fs::directory_iterator(data_.Path()))
        fs::permissions(entry.path(), entry.path().extension() == ".lck" ? fs::perms(0666) : fs::perms(0644));
    for (const std::string& folder : {data_.Path(), settings_.Path()}) ostest::OpenToAll(folder, 0755);
    // The private folder is open to writing, so it cannot be the reason for the failure.
    ostest::OpenToAll(private_.Path(), 0777);
    ostest::HelperProcess program(std::string(HOLVANE_TEST_HELPER_DIR) + "/records_program");
    // The helper changes its user before it starts the module; the other way round the files would
    // be opened with root's rights.
    ASSERT_EQ(program.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    // The reply carries the failure flag and then the notice's title; a good start answers "ok 0 "
    // with nothing after it.
    EXPECT_EQ(program.Ask("start " + settings_.Path()), "ok 1 Data file access error");
}

TEST_F(DataModuleTest, AReasonTableOfAnOlderFormatEndsTheStartWithTheVersionMessage) {
    // One changed byte at offset 8 is enough; the rows and the rest of the file stay as seeded.
    Overwrite(TableFile(data_.Path(), "Reason", ".dat"), 8, std::string(1, '\x05'));
    Start();
    EXPECT_TRUE(StartupFailed);
    const std::vector<std::string> shown = notices_.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, shown[0].find(" | ")), "Incorrect Holvane Database version");
    EXPECT_NE(shown[0].find("located in the " + data_.Path() + " folder are for version 2.7.1"),
              std::string::npos);
    // Unlike a cancelled dialog, this ending sets StartupFailed without a request to terminate,
    // and it comes before any table is opened.
    EXPECT_EQ(notices_.terminateRequests, 0);
    EXPECT_EQ(OpenTables(*module_), 0);
}

TEST_F(DataModuleTest, ADamagedIndexIsRepairedAndTheUserTold) {
    // With another user counted the start does no verification beforehand, so the damage is met
    // when the table is opened.
    options_.CountOtherUsers = [] { return 1; };
    Overwrite(TableFile(data_.Path(), "Dept", ".idx"), 512, std::string(64, '\xff'));  // the first index page
    Start();
    // One notice tells of the damage and a second of the outcome, in that order.
    EXPECT_EQ(notices_.TakeInstructions(), "Data file corruption;Repair succeeded");
    EXPECT_FALSE(StartupFailed);
    EXPECT_EQ(OpenTables(*module_), 13);
}

TEST_F(DataModuleTest, TheRepairKeepsCopiesOfDamagedTablesOnlyAndNeverReplacesAnEarlierCopy) {
    options_.CountOtherUsers = [] { return 1; };
    // An earlier repair's copies are whole sets: a data file alone under a
    // backup name is what an interrupted delete of a backup left.
    for (const char* table : {"Dept", "Reason"}) {
        // Both files of the pair are written, as the repair treats only a whole set as an earlier
        // copy to be kept.
        for (const char* extension : {".dbk", ".ibk"})
            ostest::WriteText(data_ / (std::string(table) + extension), "the copy of an earlier repair");
    }
    Overwrite(TableFile(data_.Path(), "Dept", ".idx"), 512, std::string(64, '\xff'));  // the first index page
    Start();
    EXPECT_EQ(notices_.TakeInstructions(), "Data file corruption;Repair succeeded");
    EXPECT_FALSE(StartupFailed);
    EXPECT_NE(ostest::ReadText(data_ / "Dept.dbk"), "the copy of an earlier repair") << "the damaged table's";
    // The newest copy takes the plain name and the earlier one moves to the numbered name, so
    // Dept.dbk is now the table as it was before this repair.
    EXPECT_EQ(ostest::ReadText(data_ / "Dept.1.dbk"), "the copy of an earlier repair");
    EXPECT_EQ(ostest::ReadText(data_ / "Reason.dbk"), "the copy of an earlier repair");
    // Reason was sound, so its earlier copy was neither replaced nor moved aside.
    EXPECT_FALSE(fs::exists(data_ / "Reason.1.dbk"));
    EXPECT_FALSE(fs::exists(data_ / "Employee.dbk")) << "a sound table keeps no copy";
    EXPECT_FALSE(fs::exists(data_ / "Employee.ibk"));
}

TEST_F(DataModuleTest, RowsTheRepairRemovesAreToldWithTheKeptCopy) {
    // Office's DeptID becomes Sales's 1: the rebuilt primary index has room
    // for one of them only.
    const std::string file = TableFile(data_.Path(), "Dept", ".dat");
    const std::string bytes = ostest::ReadText(file);
    const std::size_t office = bytes.find("Office");
    ASSERT_NE(office, std::string::npos);
    // DeptID is stored as four bytes, lowest first, so Office's 2 reads 02 00 00 00. The search
    // runs backwards from the name to find the id of the same row.
    const std::size_t id = bytes.rfind(std::string("\x02\0\0\0", 4), office);
    // The id must begin less than eight bytes before the name; a match further back would belong
    // to something else in the file.
    ASSERT_GT(id, office - 8);
    // Changing the lowest byte alone turns 2 into 1, the key Sales already has.
    Overwrite(file, static_cast<std::streamoff>(id), std::string(1, '\x01'));
    // No other user is set here, and the repair shows up only through the notice about the lost
    // row, without the corruption notices of the tests above.
    Start();
    EXPECT_FALSE(StartupFailed);
    const std::vector<std::string> shown = notices_.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              "Rows lost in repair | The repair of the data file Dept.DAT had to remove 1 row."
              "\r\rThe files of the table as they were before the repair are kept in " +
                  data_.Path() + " as Dept.dbk and Dept.ibk. | 0 | 0");
    // Two departments were seeded, and one of the two with key 1 had to go.
    EXPECT_EQ(module_->Table("tblDepts")->RecordCount(), 1);
    EXPECT_TRUE(fs::exists(data_ / "Dept.dbk"));
}

TEST_F(DataModuleTest, AFileMissingWhileOpeningAsksAgainAndTheTablesOpenFromTheNewFolder) {
    ostest::TempFolder other;
    MakeSeededFolder(other.Path());
    zeltra::GlobalEngine->SetActive(false);
    // The .blb file is removed and the .dat file left, so the folder passes the first check for
    // missing files and the gap appears only when Employee is opened.
    fs::remove(TableFile(data_.Path(), "Employee", ".blb"));
    options_.CountOtherUsers = [] { return 1; };  // no verification to make the file anew
    notices_.folderAnswers.push_back(other.Path());
    Start();
    EXPECT_FALSE(StartupFailed);
    EXPECT_EQ(notices_.TakeInstructions(), "Missing data file");
    // The dialog came up once, with the old folder; the answer was good enough not to ask again.
    EXPECT_EQ(notices_.dialogFolders, std::vector<std::string>{data_.Path()});
    EXPECT_EQ(module_->Folder(), other.Path() + "/");
    EXPECT_EQ(Setting("HolvaneDataDir"), other.Path());
    // All 13 tables are open, including those that come before Employee, and they belong to the
    // new folder.
    EXPECT_EQ(OpenTables(*module_), 13);
    std::string engineFolder = other.Path();
    // The engine keeps its directory with backslashes and no final separator, so the expected path
    // is converted before the comparison.
    std::replace(engineFolder.begin(), engineFolder.end(), '/', '\\');
    EXPECT_EQ(module_->HolvaneDB().Directory(), engineFolder);
}

TEST_F(DataModuleTest, TheTemporaryFolderGivesWayToADataFolderOnALocalDisk) {
    // With no temporary folder stored, the one from TMPDIR is considered.
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "TempDataDir", ""));
    environment_.Set("TMPDIR", private_.Path());
    Start();
    EXPECT_EQ(module_->PrivateFolder(), data_.Path() + "/");
    module_.reset();
    zeltra::GlobalEngine->SetActive(false);
    // The same data folder now counts as remote, so temporary files go to a folder of this user's
    // own under TMPDIR, for example zeltra-1000 for user id 1000.
    options_.Places.IsLocalDrive = [](std::string_view) { return false; };
    Start();
    EXPECT_EQ(module_->PrivateFolder(), private_ / ("zeltra-" + std::to_string(geteuid())));
}

// Anyone may plant a link in the temporary path: where this user's own
// folder belongs, it stops the start with the notice that names the folder.
TEST_F(DataModuleTest, ALinkWhereThisUsersTemporaryFolderBelongsStopsTheStartWithTheNotice) {
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "TempDataDir", ""));
    environment_.Set("TMPDIR", private_.Path());
    const std::string own = private_ / ("zeltra-" + std::to_string(geteuid()));
    // The link leads to an existing folder that this user can write to, so the start stops because
    // of the link itself and not because its target is unusable.
    fs::create_directory_symlink(data_.Path(), own);
    Start();
    EXPECT_TRUE(StartupFailed);
    const std::vector<std::string> shown = notices_.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].substr(0, shown[0].find(" | ")), msg::kTempFolderError);
    // The notice gives the path where the link stands, which is what the user has to put right.
    EXPECT_NE(shown[0].find(own), std::string::npos) << shown[0];
    EXPECT_EQ(OpenTables(*module_), 0);
}

// As text "10.00" would sort before "4.00"; as a number it is higher and passes. An empty version
// and one with letters after the number are refused.
TEST(DataVersion, ComparedAsANumber) {
    struct Case {
        const char* version;
        bool supported;
    } cases[] = {{"4.00", true}, {"10.00", true}, {"3.00", false}, {"", false}, {"4.00x", false}};
    for (const Case& c : cases) EXPECT_EQ(DataVersionSupported(c.version), c.supported) << c.version;
}

// 0x4000 opens the view to all employees and 0x2000 to the user's department; 0x6000 has both bits
// and the wider one wins. 2047 has neither, which leaves the single employee and no sorting. The
// low bits in 3 change nothing.
TEST(DayViewSql, TheTailFollowsTheRightsMask) {
    struct Case {
        int32_t rights;
        const char* tail;
    } cases[] = {
        {2047, "and (T.EmpID = 0 or T.EmpID = :EmpID)"},
        {0x4000 | 3, "  and T.EmpID >= 0 order by LastName, FirstName"},
        {0x2000 | 3, "  and (T.EmpID = 0 or E.DeptID = :DeptID) order by LastName, FirstName"},
        {0x6000, "  and T.EmpID >= 0 order by LastName, FirstName"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = DayViewSql(c.rights);
        // Only the last of the five lines depends on the mask in these cases, and RebuildDayView's
        // result is checked on that line too.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines.back(), c.tail) << c.rights;
    }
}

// Copies of the program as processes of their own on the folder: the one
// killed leaves its temporary tables behind, and the next start removes
// them; the ones of the copy still running it leaves alone.
TEST_F(DataModuleTest, TheNextStartRemovesTheTemporaryTablesOfAKilledCopyOnly) {
    Start();  // stores the folder for the copies
    module_.reset();
    zeltra::GlobalEngine->SetActive(false);
    const std::string program = std::string(HOLVANE_TEST_HELPER_DIR) + "/records_program";
    ostest::HelperProcess killed(program);
    ostest::HelperProcess running(program);
    ASSERT_EQ(killed.Ask("start " + settings_.Path()), "ok 0 ");
    // The first copy's files are listed before the second one starts; that is the only way to tell
    // later whose files are whose.
    const std::set<std::string> killedFiles = TempTableFiles(data_.Path());
    ASSERT_EQ(running.Ask("start " + settings_.Path()), "ok 0 ");
    const std::set<std::string> runningFiles = Added(killedFiles, TempTableFiles(data_.Path()));
    ASSERT_FALSE(killedFiles.empty());
    ASSERT_FALSE(runningFiles.empty());
    killed.Kill();
    // A killed process cleans up nothing, so both copies' files must still be there before the
    // next start.
    ASSERT_EQ(TempTableFiles(data_.Path()).size(), killedFiles.size() + runningFiles.size());

    Start();
    EXPECT_FALSE(StartupFailed);
    // This start adds temporary files of its own, so the check goes by name and not by number.
    const std::set<std::string> after = TempTableFiles(data_.Path());
    for (const std::string& file : killedFiles) EXPECT_EQ(after.count(file), 0u) << file;
    for (const std::string& file : runningFiles) EXPECT_EQ(after.count(file), 1u) << file;
}

}  // namespace
}  // namespace holvane::recordstest
