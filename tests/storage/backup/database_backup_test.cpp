// Backup and restore through a database and its tables: rows that come back
// whole in another process, and tables in use that a restore never replaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/backup/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "storage/support/backup_fixture.h"
#include "storage/support/process_probes.h"
#include "storage/support/table_fixture.h"
#include "storage/support/table_rows.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::FileBytes;
using fixtures::MD5Hex;
using fixtures::TableRows;
using ostest::HelperProcess;
using ostest::TempFolder;

// Sessions opened by a test stay open until TearDown frees them. That runs before the fixture's
// members are destroyed, so lastLine_ and the temporary folder still exist while the sessions end.
class DatabaseBackup : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::StartedEngine();
        std::filesystem::create_directories(source_);
        std::filesystem::create_directories(target_);
    }
    void TearDown() override {
        for (TDataSession* session : sessions_) GetDataEngine().FreeSession(session);
    }
    TDataDirectory& OpenDatabase(const std::string& folder, const char* name = "Holvane") {
        // Two calls with the same folder give two separate sessions on it. The session is recorded
        // before the open, so TearDown frees it even when a later ASSERT leaves the test early.
        sessions_.push_back(GetDataEngine().CreateSession());
        TDataDirectory& database = sessions_.back()->OpenDataDirectory(name, folder, false, false);
        // The callback keeps just the latest message, and all databases of a test share that one
        // string. Assertions print it on failure, and the refusal checks search it.
        database.SetMessageCallback({[this](void*, const std::string& text) { lastLine_ = text; }});
        return database;
    }
    // Leave with 40 rows, Absences with 3, and Notes with 12 rows whose
    // bodies run to 48 KB; the rows of Leave and Notes as they were written.
    void MakeTables(TDataDirectory& database) {
        fixtures::CreateLeaveTable(database, "Leave", 3);
        fixtures::CreateLeaveTable(database, "Absences", 3);
        TDataTable& notes = database.CreateTable("Notes", fixtures::NotesDefinition(), false);
        // The size passed is i * i * 333: 0 for the first note, 333 for the second and 40293 for
        // the last, so the set includes an empty body.
        for (int i = 0; i < 12; ++i)
            fixtures::AppendNote(notes, "Note " + std::to_string(i),
                                 fixtures::PatternBytes(static_cast<std::size_t>(i * i * 333), i));
        notesRows_ = TableRows(notes);
        database.CloseTable(notes, true, {});
        TDataTable& leave = database.OpenTable("Leave", {.OpenName = "Leave"});
        // The table was created with 3 rows, so i runs from 3 to 39 and adds 37 to make 40.
        for (int i = 3; i < 40; ++i) fixtures::AppendRow(leave, "Staff" + std::to_string(i), i);
        // Taken after the last append and before the close, so this is the content a following
        // backup has to hold.
        leaveRows_ = TableRows(leave);
        database.CloseTable(leave, false, {});
    }
    std::string Bytes(const std::string& folder, const std::string& file) const {
        return FileBytes(folder + "/" + file);
    }

    TempFolder folder_;
    // Members are initialised in order of declaration, so folder_ has to stay above the paths
    // built from it.
    const std::string source_ = folder_ / "source";
    const std::string target_ = folder_ / "target";
    const std::string backupFile_ = folder_ / "weekly.zbk";
    std::vector<TDataSession*> sessions_;
    std::string lastLine_;
    std::string notesRows_, leaveRows_;
};

TEST_F(DatabaseBackup, TablesRestoredIntoAFreshFolderHoldEveryRowForAnotherProcess) {
    TDataDirectory& source = OpenDatabase(source_);
    MakeTables(source);
    ASSERT_TRUE(source.Backup(backupFile_, "Weekly", {"Leave", "Notes", "Absences"}, 6)) << lastLine_;
    TBackupHeader info;
    ASSERT_TRUE(source.GetBackupInfo(backupFile_, info));
    // Vector equality is sensitive to order, so the header must list the tables in the order given
    // to Backup.
    EXPECT_EQ(info.Tables, (std::vector<rtl::ShortString>{"Leave", "Notes", "Absences"}));

    TDataDirectory& target = OpenDatabase(target_);
    // The request says "notes" while the backup was made with "Notes". The name matches regardless
    // of case, and the files checked next carry the backup's spelling.
    ASSERT_TRUE(target.Restore(backupFile_, {"notes"})) << lastLine_;
    for (const char* file : {"Notes.dat", "Notes.idx", "Notes.blb"})
        EXPECT_EQ(Bytes(target_, file), Bytes(source_, file)) << file;
    EXPECT_FALSE(std::filesystem::exists(target_ + "/Leave.dat"));

    // The helper is a process of its own, so its answers come from the restored files and not from
    // anything this process holds in memory.
    HelperProcess user(fixtures::HelperPath("table_user"));
    ASSERT_EQ(user.Ask("open " + target_), "ok");
    ASSERT_EQ(user.Ask("table Notes"), "ok");
    EXPECT_EQ(user.Ask("count"), "ok 12");
    EXPECT_EQ(user.Ask("rows"), "ok " + MD5Hex(notesRows_));

    // The helper still has the folder open here. That does not block the restore, because it has
    // not asked for Leave yet.
    ASSERT_TRUE(target.Restore(backupFile_, {"Leave"})) << lastLine_;
    ASSERT_EQ(user.Ask("table Leave"), "ok");
    EXPECT_EQ(user.Ask("count"), "ok 40");
    EXPECT_EQ(user.Ask("rows"), "ok " + MD5Hex(leaveRows_));
}

TEST_F(DatabaseBackup, ARestoreNeverReplacesATableInUse) {
    TDataDirectory& source = OpenDatabase(source_);
    MakeTables(source);
    ASSERT_TRUE(source.Backup(backupFile_, "", {"Leave"}, 0)) << lastLine_;
    TDataDirectory& target = OpenDatabase(target_);
    // Two rows here against 40 in the backup make it plain which version of the table is in place
    // after each attempt.
    fixtures::CreateLeaveTable(target, "Leave", 2);
    const std::string before = Bytes(target_, "Leave.dat");

    {  // A cursor of this database uses it.
        TDataTable& used = target.OpenTable("Leave", {.OpenName = "Leave"});
        EXPECT_FALSE(target.Restore(backupFile_, {"Leave"}));
        EXPECT_NE(lastLine_.find("11013"), std::string::npos) << lastLine_;
        // The cursor has to be gone before the next block, so that the helper alone accounts for
        // the second refusal.
        target.CloseTable(used, false, {});
    }
    {  // Another process has it open.
        // Scoped so that the helper is gone before the last restore of this test, which needs the
        // table free of other users.
        HelperProcess user(fixtures::HelperPath("table_user"));
        ASSERT_EQ(user.Ask("open " + target_), "ok");
        ASSERT_EQ(user.Ask("table Leave"), "ok");
        EXPECT_FALSE(target.Restore(backupFile_, {"Leave"}));
        EXPECT_NE(lastLine_.find("11013"), std::string::npos) << lastLine_;
        EXPECT_EQ(user.Ask("count"), "ok 2");
    }
    EXPECT_EQ(Bytes(target_, "Leave.dat"), before);

    // A table only kept open by the database is closed for the restore.
    target.KeepTablesOpen = true;
    // With KeepTablesOpen set, opening and closing at once leaves the table open with no cursor on
    // it.
    target.CloseTable(target.OpenTable("Leave", {.OpenName = "Leave"}), false, {});
    ASSERT_TRUE(target.Restore(backupFile_, {"Leave"})) << lastLine_;
    target.KeepTablesOpen = false;
    TDataTable& restored = target.OpenTable("Leave", {.OpenName = "Leave"});
    EXPECT_EQ(TableRows(restored), leaveRows_);
    target.CloseTable(restored, false, {});
}

// A writer killed part-way through its commit leaves the commit in the
// table's journal. A restore over that table brings in the backup's rows,
// which no later open takes for the stopped commit's files and puts back.
TEST_F(DatabaseBackup, ARestoreOverATableAKilledWriterLeftMidCommitHoldsTheBackupsRows) {
    TDataDirectory& source = OpenDatabase(source_);
    MakeTables(source);
    ASSERT_TRUE(source.Backup(backupFile_, "", {"Leave"}, 0)) << lastLine_;
    // The loop has no fixed bound: it goes on until the writer finishes its commit without
    // reaching the given step. If a commit had 5 steps, rounds 1 to 5 would each test a restore
    // and round 6 would break out.
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "the writer stops at step " << step);
        // A folder per step gives each round a fresh table, untouched by the previous round's kill
        // and restore.
        const std::string folder = target_ + "/" + std::to_string(step);
        std::filesystem::create_directories(folder);
        fixtures::CreateLeaveTable(OpenDatabase(folder), "Leave", 2);
        const bool stopped = fixtures::KillWriterInCommit({.Folder = folder}, {"Brown"}, step);
        if (!stopped) break;
        ASSERT_TRUE(OpenDatabase(folder).Restore(backupFile_, {"Leave"})) << lastLine_;
        // A new session opens the table after the restore, because an open is where a leftover
        // journal would be applied and bring back the old files.
        TDataDirectory& later = OpenDatabase(folder);
        TDataTable& restored = later.OpenTable("Leave", {.OpenName = "Leave"});
        EXPECT_EQ(TableRows(restored), leaveRows_);
        later.CloseTable(restored, false, {});
    }
}

TEST_F(DatabaseBackup, TheInMemoryDatabaseBacksUpToADiskFileAndRestoresInMemory) {
    TDataDirectory& memory = OpenDatabase(source_, "Memory");
    MakeTables(memory);
    ASSERT_TRUE(memory.Backup(backupFile_, "", {"Leave", "Notes"}, 6)) << lastLine_;
    EXPECT_FALSE(std::filesystem::exists(source_ + "/Leave.dat"));

    // The extra row makes 41, so equality with the 40 saved rows below proves that the restore
    // replaced the table's content.
    TDataTable& leave = memory.OpenTable("Leave", {.OpenName = "Leave"});
    fixtures::AppendRow(leave, "Later", 1);
    memory.CloseTable(leave, false, {});
    ASSERT_TRUE(memory.Restore(backupFile_, {"Leave"})) << lastLine_;
    TDataTable& restored = memory.OpenTable("Leave", {.OpenName = "Leave"});
    EXPECT_EQ(TableRows(restored), leaveRows_);
    memory.CloseTable(restored, false, {});

    // The same backup file, written from memory, also restores into a database on disk.
    TDataDirectory& disk = OpenDatabase(target_);
    ASSERT_TRUE(disk.Restore(backupFile_, {"Notes"})) << lastLine_;
    TDataTable& notes = disk.OpenTable("Notes", {.OpenName = "Notes"});
    EXPECT_EQ(TableRows(notes), notesRows_);
    disk.CloseTable(notes, false, {});
}

}  // namespace
}  // namespace zeltra
