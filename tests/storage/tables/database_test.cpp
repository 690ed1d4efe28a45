// Databases and their tables: names checked before any file is touched,
// tables created, opened, renamed and deleted alike on disk and in memory,
// tables kept open, and transactions of a read-only database.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/lock_file.h"
#include "foundation/support/raised_error.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/process_probes.h"
#include "storage/support/table_fixture.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::AppendRow;
using fixtures::CountRows;
using fixtures::LeaveDefinition;
using ostest::HelperProcess;

// Every file below a folder with its bytes.
std::map<std::string, std::string> FolderImage(const std::string& folder) {
    // Keyed by full path, so two images are equal only when the same files exist with the same
    // bytes. Folders themselves are not recorded, so an empty folder left behind would not show in
    // a comparison.
    std::map<std::string, std::string> image;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            image[entry.path().string()] = fixtures::FileBytes(entry.path().string());
    }
    return image;
}

// Each test gets a folder and a session of its own. Whether the database is on disk or in memory
// hangs on inMemory_ alone, which has to be set before the first OpenDatabaseOf; left as it is,
// the tests run on disk.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::StartedEngine(); }
    // The loop ends because closing a database takes it out of Databases(). For the same reason
    // front() is read again each round instead of walking a list that shrinks underneath.
    void TearDown() override {
        while (!session_.Databases().empty()) session_.CloseDataDirectory(session_.Databases().front().get());
        // session_ is only a reference to what CreateSession returned, so the engine has to be
        // told to free it; its databases are closed by now.
        GetDataEngine().FreeSession(&session_);
    }

    // The name alone chooses the kind of database: "Memory" or an ordinary one. The folder is
    // passed either way, so two sessions that open through here reach the same tables, in memory
    // as on disk.
    TDataDirectory& OpenDatabaseOf(TDataSession& session, bool keepTablesOpen = false) {
        return session.OpenDataDirectory(inMemory_ ? "Memory" : "Holvane", folder_.Path(), keepTablesOpen,
                                         false);
    }
    TDataDirectory& OpenDatabase(bool keepTablesOpen = false) {
        return OpenDatabaseOf(session_, keepTablesOpen);
    }
    // Sorted by bytes, so the expected lists do not depend on the order in which the database
    // gathers the names.
    std::vector<std::string> TableNames(TDataDirectory& database) {
        std::vector<rtl::ShortString> names;
        database.GetTableNames(names);
        std::vector<std::string> sorted(names.begin(), names.end());
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    // The table starts with 2 rows and is closed again when this returns. The row counts in the
    // tests build on that: one AppendRow makes 3, a rollback must lead back to 2.
    void CreateLeave(TDataDirectory& database, const std::string& name = "Leave") {
        fixtures::CreateLeaveTable(database, name, 2);
    }
    // Opens, counts and closes, so the count comes from what is stored under the name. The table
    // must not be open exclusively at that moment, or the open here is refused. In a database that
    // keeps tables open it stays in Tables() afterwards.
    uint32_t RowsOf(TDataDirectory& database, const std::string& name) {
        TDataTable& table = database.OpenTable(name, {.OpenName = name});
        const uint32_t rows = CountRows(table);
        database.CloseTable(table, true, {});
        return rows;
    }

    bool inMemory_ = false;
    // TearDown runs before the members are destroyed, so the databases are closed while their
    // folder still exists.
    ostest::TempFolder folder_;
    TDataSession& session_ = *GetDataEngine().CreateSession();
};

// The in-memory database behaves as one on disk.
class Database : public DatabaseTest, public ::testing::WithParamInterface<bool> {
protected:
    // Set in the constructor, so the value holds before SetUp and before any test body opens a
    // database.
    Database() { inMemory_ = GetParam(); }
};

TEST_P(Database, CreatesOpensRenamesAndDeletesTables) {
    TDataDirectory& database = OpenDatabase();
    CreateLeave(database);
    CreateLeave(database, "Other");
    EXPECT_TRUE(database.Tables().empty());
    EXPECT_EQ(TableNames(database), (std::vector<std::string>{"Leave", "Other"}));
    // Names match whatever their case, and the ".dat" extension may be given or left out, as the
    // open of "leave.dat" below shows.
    EXPECT_TRUE(database.TableExists("LEAVE", false, false));
    // With the second argument true only tables open in this database count, so a table that
    // merely exists is not found.
    EXPECT_FALSE(database.TableExists("Leave", true, false));  // not open
    EXPECT_EQ(RowsOf(database, "leave.dat"), 2u);

    // The last argument says whether an existing target may be replaced. With false the rename
    // raises when the new name is taken; with true the old target is kept as backup files.
    database.RenameTable("Leave", database, "Absences", false);
    EXPECT_EQ(TableNames(database), (std::vector<std::string>{"Absences", "Other"}));
    EXPECT_EQ(RowsOf(database, "Absences"), 2u);
    // The old name must be gone entirely: an open under it finds no file instead of reaching the
    // renamed table.
    EXPECT_EQ(RaisedBy([&] { database.OpenTable("Leave", {}); }).Code, ZELTRA_OSENOENT);

    // Renaming never replaces a table: nothing moves.
    EXPECT_EQ(RaisedBy([&] { database.RenameTable("Absences", database, "other", false); }).Code,
              ZELTRA_TABLEEXISTS);
    // "other" collided with "Other" although the case differs. Both tables must still be there
    // under their old names, so the refusal came before a single file was moved.
    EXPECT_EQ(TableNames(database), (std::vector<std::string>{"Absences", "Other"}));

    // A table in use is neither renamed nor deleted.
    TDataTable& inUse = database.OpenTable("Other", {});
    // The table is held by this very session, and that is enough to refuse: being the holder gives
    // no right to delete or rename it.
    EXPECT_EQ(RaisedBy([&] { database.DeleteTable("Other"); }).Code, ZELTRA_OSEACCES);
    EXPECT_EQ(RaisedBy([&] { database.RenameTable("Other", database, "Third", false); }).Code,
              ZELTRA_OSEACCES);
    database.CloseTable(inUse, true, {});

    // Absences can be deleted because RowsOf closed it again; Other, closed just above, must be
    // left alone.
    database.DeleteTable("Absences");
    EXPECT_EQ(TableNames(database), (std::vector<std::string>{"Other"}));
    EXPECT_FALSE(database.TableExists("Absences", false, false));
}

TEST_P(Database, ExclusiveAndSharedOpensExcludeEachOther) {
    TDataDirectory& database = OpenDatabase();
    CreateLeave(database);
    TDataTable& shared = database.OpenTable("Leave", {});
    // The conflict arises within one session and one database object, so a second user or process
    // is not needed for an open to be refused.
    EXPECT_EQ(RaisedBy([&] { database.OpenTable("Leave", {.Exclusive = true}); }).Code, ZELTRA_OSEACCES);
    database.CloseTable(shared, true, {});
    TDataTable& exclusive = database.OpenTable("Leave", {.Exclusive = true});
    // A lock slot serves to coordinate with others that have the table open. An exclusive table
    // has none, so code that uses LockSlot() must expect null.
    EXPECT_EQ(exclusive.LockSlot(), nullptr);
    EXPECT_EQ(RaisedBy([&] { database.OpenTable("Leave", {}); }).Code, ZELTRA_OSEACCES);
    database.CloseTable(exclusive, true, {});

    // A table of another database is not closed here.
    TDataSession& second = *GetDataEngine().CreateSession();
    // The second session has its own database object over the same tables. It finds the Leave
    // created by the first session, in memory too, but the table object it gets belongs to its own
    // database.
    TDataTable& elsewhere = OpenDatabaseOf(second).OpenTable("Leave", {});
    EXPECT_EQ(RaisedBy([&] { database.CloseTable(elsewhere, true, {}); }).Code, ZELTRA_OSENOENT);
    EXPECT_TRUE(elsewhere.IsOpen());
    // The session is freed with its database and table still open; the test does not close them
    // first.
    GetDataEngine().FreeSession(&second);
}

TEST_P(Database, ATableKeptOpenAndRenamedAnswersToItsNewName) {
    TDataDirectory& database = OpenDatabase(true);
    CreateLeave(database);
    TDataTable& table = database.OpenTable("Leave", {});
    // In a database that keeps tables open, closing ends the use of the table but leaves the
    // object in Tables() with its files open.
    database.CloseTable(table, true, {});
    ASSERT_EQ(database.Tables().size(), 1u);
    EXPECT_TRUE(table.IsOpen());

    // A table that is only kept open does not count as in use: this rename goes through, whereas
    // one of a table somebody has opened raises ZELTRA_OSEACCES.
    database.RenameTable("Leave", database, "Absences", false);
    ASSERT_EQ(database.Tables().size(), 1u);
    EXPECT_EQ(database.Tables().front()->Name().str(), "Absences");
    EXPECT_FALSE(database.TableExists("Leave", false, false));
    TDataTable& renamed = database.OpenTable("Absences", {});
    // The open must find the kept object under its new name. If the list still carried the old
    // name, a second object would be made for the same files.
    EXPECT_EQ(&renamed, database.Tables().front().get());
    EXPECT_EQ(CountRows(renamed), 2u);
    database.CloseTable(renamed, true, {});
}

TEST_P(Database, TheBlobFileGoesWithItsTableAndBackupsReplaceOlderOnes) {
    TDataDirectory& database = OpenDatabase();
    const TTableDefinition notes = fixtures::NotesDefinition();
    // Returns the extensions found for a base name, joined in a fixed order: the three table
    // files, then their three backups. ".dat.idx.blb" thus means a whole table without backups,
    // and "" means that nothing is left. FileExists is told the kind of database, so the check
    // serves both.
    const auto files = [&](const std::string& base) {
        std::string present;
        for (const char* ext : {".dat", ".idx", ".blb", ".dbk", ".ibk", ".bbk"}) {
            if (GetDataEngine().FileExists(database.Directory().str() + base + ext, inMemory_))
                present += ext;
        }
        return present;
    };
    // CreateTable hands the new table back open, with its blob file open as well, so it has to be
    // closed before the rename below.
    TDataTable& table = database.CreateTable("Notes", notes, false);
    EXPECT_TRUE(table.HasBlobFields());
    EXPECT_TRUE(table.BlobFile().EngineFile().IsOpen);
    database.CloseTable(table, true, {});
    EXPECT_EQ(files("Notes"), ".dat.idx.blb");
    database.RenameTable("Notes", database, "Memos", false);
    EXPECT_EQ(files("Notes"), "");
    EXPECT_EQ(files("Memos"), ".dat.idx.blb");
    TDataTable& memos = database.OpenTable("Memos", {});
    EXPECT_TRUE(memos.BlobFile().EngineFile().IsOpen);
    database.CloseTable(memos, true, {});

    // Two rounds are needed. In the first, Memos has no backups yet and its files become the first
    // set. In the second, those backups are already there and must give way to the files of the
    // Memos just replaced. Both rounds end with the same six files.
    for (int round = 0; round < 2; ++round) {
        database.CloseTable(database.CreateTable("Notes", notes, false), true, {});
        database.RenameTable("Notes", database, "Memos", true);
        EXPECT_EQ(files("Notes"), "");
        EXPECT_EQ(files("Memos"), ".dat.idx.blb.dbk.ibk.bbk");
    }
    database.DeleteTable("Memos");
    // Deleting removes the three table files only; the backups made by the replacing rename stay.
    EXPECT_EQ(files("Memos"), ".dbk.ibk.bbk");
}

TEST_P(Database, ATransactionOpensTheTablesItNamesAndClosesThemAtItsEnd) {
    TDataDirectory& database = OpenDatabase();
    CreateLeave(database, "Zeta");
    CreateLeave(database, "Alpha");
    CreateLeave(database, "Mid");
    // Opened before the transaction, so it must join it without being opened again and must
    // outlive it.
    TDataTable& mid = database.OpenTable("Mid", {.Exclusive = true});  // no lock slot
    // Both ways of ending run on the same database, so the second round also shows that the first
    // left it fit to start another transaction.
    for (const bool commit : {true, false}) {
        // The names may differ in case and carry an extension. The table opened for "zeta.dat" is
        // called "zeta": the spelling comes from the request, not from the file, which is named
        // Zeta.
        database.StartTransaction({"zeta.dat", "Alpha", "Mid"});
        ASSERT_TRUE(database.InTransaction());
        EXPECT_TRUE(database.RestrictedTransaction());
        // Mid was open already; zeta and Alpha were opened by the transaction, which makes three.
        ASSERT_EQ(database.Tables().size(), 3u);
        // Lock order: tables without a slot, then by slot (zeta was opened first).
        std::vector<std::string> order;
        for (const TDataTable* table : database.TransactionTables()) order.push_back(table->Name().str());
        EXPECT_EQ(order, (std::vector<std::string>{"Mid", "zeta", "Alpha"}));
        // Without names this would ask for a transaction of all tables. Were it not ignored, the
        // running one would lose its restriction, which the next line rules out.
        database.StartTransaction();  // ignored while one runs
        EXPECT_TRUE(database.RestrictedTransaction());
        if (commit)
            database.CommitTransaction(false, true);
        else
            database.RollbackTransaction();
        EXPECT_FALSE(database.InTransaction());
        // Only the two tables the transaction opened itself are closed at its end.
        ASSERT_EQ(database.Tables().size(), 1u);
        EXPECT_EQ(database.Tables().front().get(), &mid);
    }
}

TEST_P(Database, ATransactionOpensATableAFailedRenameLeftClosed) {
    TDataDirectory& database = OpenDatabase(true);
    CreateLeave(database);
    CreateLeave(database, "Other");
    database.CloseTable(database.OpenTable("Leave", {}), true, {});  // kept open
    EXPECT_EQ(RaisedBy([&] { database.RenameTable("Leave", database, "Other", false); }).Code,
              ZELTRA_TABLEEXISTS);
    ASSERT_EQ(database.Tables().size(), 1u);
    TDataTable& leave = *database.Tables().front();
    // After the failed rename the object is still in Tables(), but its files are closed. Being
    // listed is therefore no proof of being open.
    EXPECT_FALSE(leave.IsOpen());
    // The transaction finds Leave in the list and must still open it; merely joining it would
    // leave the append below with closed files.
    database.StartTransaction({"Leave"});
    EXPECT_TRUE(leave.IsOpen());
    EXPECT_TRUE(leave.InTransaction());
    AppendRow(leave, "Brown", -2);
    database.CommitTransaction(false, true);
    // The 2 rows from the start plus the one committed.
    EXPECT_EQ(RowsOf(database, "Leave"), 3u);
}

TEST_P(Database, TablesOpenedDuringATransactionOfAllTablesJoinIt) {
    TDataDirectory& database = OpenDatabase();
    CreateLeave(database);
    CreateLeave(database, "Other");
    // Started without names, a transaction covers all tables, those opened later included.
    database.StartTransaction();
    TDataTable& leave = database.OpenTable("Leave", {});
    // FlagA keeps this table out of the running transaction, although that one covers all tables.
    TDataTable& other = database.OpenTable("Other", {.FlagA = true});
    EXPECT_TRUE(leave.InTransaction());
    EXPECT_FALSE(other.InTransaction());
    AppendRow(leave, "Brown", -2);
    // The table outside the transaction writes at once: its slot lies in the
    // transaction lock this session holds, so nothing waits on it.
    GetDataEngine().TableWriteLockRetryCount = 2;
    // With only 2 retries a write that did have to wait would fail soon instead of going through
    // the usual 32768.
    AppendRow(other, "Brown", -2);
    // The count belongs to the engine, which all sessions share, so it is put back for the rest of
    // the program.
    GetDataEngine().TableWriteLockRetryCount = 32768;
    database.CommitTransaction(false, true);
    EXPECT_FALSE(leave.InTransaction());
    // Both tables end with 2 + 1 rows: Leave through the commit, Other through its own write
    // during the transaction.
    EXPECT_EQ(CountRows(leave), 3u);
    EXPECT_EQ(CountRows(other), 3u);
}

TEST_P(Database, AnEncryptedTableOpensOnlyWithItsPassword) {
    TDataDirectory& database = OpenDatabase();
    TTableDefinition secret = LeaveDefinition();
    secret.Header.Encrypted = true;
    secret.Password = "Sesame";
    TDataTable& created = database.CreateTable("Secret", secret, false);
    AppendRow(created, "Smith", 3);
    database.CloseTable(created, true, {});

    // Passwords are given to a session. This one has none yet, so the refusal tests the table's
    // protection and not what the creating session may do.
    TDataSession& other = *GetDataEngine().CreateSession();
    TDataDirectory& elsewhere = OpenDatabaseOf(other);
    EXPECT_EQ(RaisedBy([&] { elsewhere.OpenTable("Secret", {}); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);
    // A refused open must not leave a half-opened table in the list.
    EXPECT_TRUE(elsewhere.Tables().empty());
    other.AddPassword("Sesame");
    EXPECT_EQ(CountRows(elsewhere.OpenTable("Secret", {})), 1u);
    GetDataEngine().FreeSession(&other);
}

// A temporary name carries the computer and the process, then the process's
// counter; a name a table has on disk is passed over.
TEST_P(Database, MakesTemporaryNamesNoTableHas) {
    TDataDirectory& database = OpenDatabase();
    // The counter belongs to the process and other tests may have moved it, so one name is drawn
    // first and the expected ones are worked out from it.
    const std::string given = database.MakeTempTableName().str();
    // Everything up to and including the last underscore; what follows is the counter and ".dat".
    const std::string prefix = given.substr(0, given.rfind('_') + 1);
    EXPECT_EQ(prefix.substr(0, 1), "Q");
    EXPECT_TRUE(prefix.ends_with("_" + std::to_string(::getpid()) + "_")) << given;
    // stoi stops at the dot: with a given name ending in "_7.dat" it reads 7, and next is 8.
    const int next = std::stoi(given.substr(prefix.size())) + 1;
    // Continuing that example, 8 is now taken by a table, so the next call must skip to 9 and the
    // one after it must give 10.
    CreateLeave(database, prefix + std::to_string(next));  // on disk, not open
    const rtl::ShortString first = database.MakeTempTableName();
    EXPECT_EQ(first.str(), prefix + std::to_string(next + 1) + ".dat");
    database.CreateTable(first, LeaveDefinition(), true);  // open
    EXPECT_EQ(database.MakeTempTableName().str(), prefix + std::to_string(next + 2) + ".dat");
    EXPECT_TRUE(database.TableExists(first, true, true));
}

// Threads looking for a free name at once, before any of them creates its
// table (as a server's sessions sharing one private directory do), are each
// given names of their own.
TEST_P(Database, ThreadsAskingForTemporaryNamesAtOnceAreGivenDifferentOnes) {
    constexpr int kThreads = 4;
    constexpr int kNames = 50;
    // Sized before the threads start, so each thread appends only to its own list and no lock is
    // needed.
    std::vector<std::vector<std::string>> given(kThreads);
    std::vector<std::thread> threads;
    // The index is captured by value: the loop variable goes on changing while the threads run.
    for (int thread = 0; thread < kThreads; ++thread)
        threads.emplace_back([&, thread] {
            TDataSession& session = *GetDataEngine().CreateSession();
            TDataDirectory& database = OpenDatabaseOf(session);
            // No table is created from these names, so a look at existing tables cannot keep them
            // apart; each call has to use up a counter value of its own.
            for (int n = 0; n < kNames; ++n) given[thread].push_back(database.MakeTempTableName().str());
            session.CloseDataDirectory(&database);
            GetDataEngine().FreeSession(&session);
        });
    // The lists may be read only after every thread has ended.
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> names;
    for (const auto& list : given) names.insert(list.begin(), list.end());
    // The set drops duplicates, so a single name given twice would leave fewer than 4 * 50 = 200.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kThreads * kNames));
}

// An exclusive table has no lock slot and writes its headers only when it
// closes; a rollback undoes what it appended all the same, enough rows to
// overflow its caches included.
TEST_P(Database, ARollbackUndoesTheRowsAppendedToAnExclusiveTable) {
    // OpenedFirst says whether the table is opened before or after the transaction starts; an
    // empty Tables list makes it a transaction of all tables.
    struct TCase {
        const char* Name;
        bool OpenedFirst;
        std::vector<rtl::ShortString> Tables;
    };
    const TCase cases[] = {{"opened before a transaction of all tables", true, {}},
                           {"opened during a transaction of all tables", false, {}},
                           {"named by the transaction", true, {"Leave"}}};
    TDataDirectory& database = OpenDatabase();
    CreateLeave(database);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto open = [&] { return &database.OpenTable("Leave", {.Exclusive = true}); };
        // In the second case the table stays null until the transaction runs, so that the open
        // itself has to make it join.
        TDataTable* table = c.OpenedFirst ? open() : nullptr;
        database.StartTransaction(c.Tables);
        if (!c.OpenedFirst) table = open();
        ASSERT_TRUE(table->InTransaction());
        for (int32_t row = 0; row < 500; ++row) AppendRow(*table, "Brown", row);
        database.RollbackTransaction();
        EXPECT_FALSE(table->InTransaction());
        EXPECT_EQ(CountRows(*table), 2u);
        // The row count alone would not show index entries left over from the 500 undone rows, so
        // the primary index is checked against 2 entries as well.
        EXPECT_TRUE(fixtures::TTableCursor(*table).PrimaryIndexHolds(2));
        database.CloseTable(*table, true, {});
        // Closing writes the headers, so this fresh open shows that the stored count was rolled
        // back too. It also gives the next case its 2 rows to start from.
        EXPECT_EQ(RowsOf(database, "Leave"), 2u);
    }
}

// Runs every Database test twice; the suffix names the kind of database instead of a bare
// parameter number.
INSTANTIATE_TEST_SUITE_P(OnDiskAndInMemory, Database, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InMemory" : "OnDisk"; });

using DatabaseOnDisk = DatabaseTest;

TEST_F(DatabaseOnDisk, BadNamesAreRefusedBeforeAnyFileIsTouched) {
    TDataDirectory& database = OpenDatabase();
    CreateLeave(database);
    // Taken after Leave was made, so its files and the lock file are part of the image and a write
    // to them shows as well as a new file.
    const auto before = FolderImage(folder_.Path());
    // The names cover blanks, path separators, double dots, a drive prefix and control characters.
    // "a..b" is refused although it leads nowhere else, and the last name, at 61 characters, is
    // one too long.
    const std::string badNames[] = {"",
                                    "   ",
                                    "a/b",
                                    "a\\b",
                                    "..",
                                    "a..b",
                                    "../Leave",
                                    "/tmp/Leave",
                                    "c:Leave",
                                    "Tab\tName",
                                    "Del\x7F",
                                    "Line\n",
                                    std::string(61, 'x')};
    for (const std::string& name : badNames) {
        SCOPED_TRACE(name);
        EXPECT_EQ(RaisedBy([&] { database.CreateTable(name, LeaveDefinition(), false); }).Code,
                  ZELTRA_OSEACCES);
        EXPECT_EQ(RaisedBy([&] { database.OpenTable(name, {}); }).Code, ZELTRA_OSEACCES);
        // A rename takes two names and both must be checked, so the bad one is tried first as
        // target and then as source.
        EXPECT_EQ(RaisedBy([&] { database.RenameTable("Leave", database, name, false); }).Code,
                  ZELTRA_OSEACCES);
        EXPECT_EQ(RaisedBy([&] { database.RenameTable(name, database, "Leave2", false); }).Code,
                  ZELTRA_OSEACCES);
        EXPECT_EQ(RaisedBy([&] { database.DeleteTable(name); }).Code, ZELTRA_OSEACCES);
        // A bad name raises here too; answering false would make it look like a free name.
        EXPECT_EQ(RaisedBy([&] { database.TableExists(name, false, false); }).Code, ZELTRA_OSEACCES);
        // A database name keys the database: the same rule, and no lock file is made.
        const std::string other = folder_ / "other";
        std::filesystem::create_directory(other);
        // The empty and the blank name are not tried as database names. The others are refused
        // with a code of their own, ZELTRA_REMOTEINVDB, not the one used for tables.
        if (name.find_first_not_of(' ') != std::string::npos) {
            EXPECT_EQ(RaisedBy([&] { session_.OpenDataDirectory(name, other, false, true); }).Code,
                      ZELTRA_REMOTEINVDB);
        }
        EXPECT_FALSE(std::filesystem::exists(other + "/zeltra.lck"));
        // Removes the folder only if it is empty and throws otherwise, so any file left in it
        // would also fail the test.
        std::filesystem::remove(other);
    }
    EXPECT_EQ(FolderImage(folder_.Path()), before);
    EXPECT_TRUE(database.Tables().empty());

    // Sixty characters are a name.
    const std::string longest(60, 'L');
    database.RenameTable("Leave", database, longest, false);
    EXPECT_EQ(RowsOf(database, longest), 2u);
    // The same limit of 60 holds for database names. This is a second database of the same session
    // over the same folder.
    TDataDirectory& named = session_.OpenDataDirectory(std::string(60, 'D'), folder_.Path(), false, true);
    EXPECT_EQ(named.DatabaseName().size(), 60u);
}

TEST_F(DatabaseOnDisk, ATableClosedButKeptOpenHoldsItsFilesAndNoLocks) {
    TDataDirectory& database = OpenDatabase(true);
    CreateLeave(database);
    TDataTable& table = database.OpenTable("Leave", {});
    // Three kinds of lock are taken and the test releases none of them; CloseTable has to give
    // them all back, although the table stays open.
    table.LockRecord(1);
    table.LockSemaphore(3);
    table.ReadLock();
    database.CloseTable(table, true, {});
    ASSERT_EQ(database.Tables().size(), 1u);
    EXPECT_TRUE(table.IsOpen());
    EXPECT_TRUE(table.DataFile().EngineFile().IsOpen);
    EXPECT_TRUE(table.IndexFile().EngineFile().IsOpen);

    // Another process may take every lock the table held.
    HelperProcess other(fixtures::HelperPath("table_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    ASSERT_EQ(other.Ask("table Leave"), "ok");
    // Without retries a lock still held here is refused at once, so the answers below cannot come
    // from waiting.
    ASSERT_EQ(other.Ask("retries 0 0"), "ok");
    EXPECT_EQ(other.Ask("lockrecord 1"), "ok");
    EXPECT_EQ(other.Ask("unlockrecord 1"), "ok");
    EXPECT_EQ(other.Ask("writelock"), "ok");
    EXPECT_EQ(other.Ask("writeunlock"), "ok");

    // Opened again, the same object with the same files.
    EXPECT_EQ(&database.OpenTable("Leave", {}), &table);
}

TEST_F(DatabaseOnDisk, AReadOnlyDatabaseRefusesWritesAndRunsNoTransactions) {
    TDataDirectory& writable = OpenDatabase();
    CreateLeave(writable);
    // Closed first, so that the next open has to look for the lock file again instead of going on
    // with the one it had.
    session_.CloseDataDirectory(&writable);
    const std::string lockFile = folder_ / "zeltra.lck";
    std::filesystem::remove(lockFile);
    std::filesystem::create_directory(lockFile);  // no lock file can be made
    TDataDirectory& database = OpenDatabase();
    // Failing to make the lock file does not fail the open; the database can then only be read.
    ASSERT_TRUE(database.ReadOnly());
    EXPECT_EQ(RaisedBy([&] { database.CreateTable("New", LeaveDefinition(), false); }).Code, ZELTRA_OSEACCES);
    EXPECT_EQ(RaisedBy([&] { database.DeleteTable("Leave"); }).Code, ZELTRA_OSEACCES);
    TDataTable& table = database.OpenTable("Leave", {});
    // The table was opened with default options and takes its read-only state from the database.
    EXPECT_TRUE(table.ReadOnly());
    EXPECT_EQ(RaisedBy([&] { table.WriteLock(); }).Code, ZELTRA_OSEACCES);
    // Starting is passed over without an error, so callers that need a transaction must ask
    // InTransaction() afterwards.
    database.StartTransaction();
    EXPECT_FALSE(database.InTransaction());
    // With no transaction running, commit and rollback must return quietly: an error raised by
    // either would end the test here.
    database.CommitTransaction(true, true);
    database.RollbackTransaction();
    EXPECT_EQ(CountRows(table), 2u);
}

}  // namespace
}  // namespace zeltra
