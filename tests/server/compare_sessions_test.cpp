// Tables of operations run by a client process twice on the same fixture,
// reset between: on the local folder and through the server program. What
// the two runs print must agree line for line; rows only a server can give
// are checked against what they must print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/configuration.h"
#include "engine/server/server_log.h"
#include "server/support/remote_client.h"
#include "server/support/served_tables.h"
#include "server/support/server_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// One line of the helper's input and, if given, the line it must print for it. The helper answers
// with one line per operation, so an Op must not hold a line break.
struct TCompared {
    std::string Op;
    // Empty: whatever the local run printed.
    std::string Expected;
};

// Runs the helper with the operations as its input; the lines it printed.
std::vector<std::string> RunClient(const std::string& mode, const std::vector<TCompared>& rows,
                                   const std::string& folder) {
    // Both names are fixed, so a second run in the same folder overwrites the first one's files.
    // Runs must follow one another, and the lines have to be read back before the next starts.
    const std::string input = folder + "/ops.txt";
    const std::string output = folder + "/seen.txt";
    {
        // The inner scope closes the stream, so the operations are on disk before the child opens
        // the file as its input.
        std::ofstream ops(input);
        for (const TCompared& row : rows) ops << row.Op << "\n";
    }
    posix_spawn_file_actions_t actions;
    // The redirections take place in the child, so the test's own input and output stay as they
    // are. Standard error is not redirected.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const std::string program = std::string(HOLVANE_TEST_HELPER_DIR) + "/compare_session";
    std::vector<std::string> arguments{program, mode};
    // These pointers lead into the strings of arguments, which must not be changed or resized
    // until the spawn call has returned. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno. The file actions are
    // destroyed before the result is looked at, so the throwing path releases them too.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal counts as a failure just like a non-zero exit code. The exception carries
    // what was printed so far, which shows the operation the client reached.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the client failed: " + mode + "\n" + ostest::ReadText(output));
    std::vector<std::string> lines;
    std::ifstream seen(output);
    for (std::string line; std::getline(seen, line);) lines.push_back(line);
    return lines;
}

// Each test has its own temporary folder: a pristine copy of the tables, a run folder rebuilt from
// it by Reset, and a configuration for the server program. The server starts at the first call of
// Port and then serves the rest of the test.
class CompareSessions : public ::testing::Test {
protected:
    CompareSessions() {
        testing::MakeServedTables(pristine);
        TDataEngine engine;
        TServerLog log(engine);
        // The administrator's password here and the configuration password below are written again
        // into server.ini and must stay the same in both places.
        TConfiguration configuration(log, engine, {.UserName = "Admin", .Password = "admin secret"});
        configuration.SetFileName(folder / "server.scf");
        configuration.SetPassword("config secret");
        configuration.Load();
        configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 4});
        configuration.AddDatabase("Data", "", root + "/Data");
        // The rights differ on purpose. On Data bob may read, back up and restore but not write;
        // on Empty he may do everything except back up, which the test of refused operations
        // relies on.
        configuration.AddDatabaseUser("Data", "bob", drRead | drBackup | drRestore);
        configuration.AddDatabase("Empty", "", root + "/Empty");
        configuration.AddDatabaseUser("Empty", "bob", kAllRights & ~drBackup);
        // Locked is configured over the same folder as Empty but gets no database user, so bob's
        // attempt to open it must fail although the folder exists.
        configuration.AddDatabase("Locked", "", root + "/Empty");
        // The stream is a temporary and closes at the end of this statement, so the settings are
        // complete before Port starts the server with them.
        std::ofstream(folder / "server.ini") << "encryption-password=" << testing::kWirePassword << "\n"
                                             << "config-password=config secret\n"
                                             << "admin-password=admin secret\n"
                                             << "config-file=" << (folder / "server") << "\n";
    }

    // The fixture as it was made: Data with the three tables, Empty empty.
    void Reset() {
        // Removing a folder that does not exist is no error, so the first call works too. Creating
        // Empty also creates the run folder, which must exist before the copy since that makes
        // only the last folder, Data.
        fs::remove_all(root);
        fs::create_directories(root + "/Empty");
        fs::copy(pristine, root + "/Data");
    }

    // Runs the table locally and through the server, from the same fixture.
    void Compare(const std::vector<TCompared>& rows, const std::function<void()>& between = nullptr) {
        // Both runs start from a fresh Reset followed by the same between step, so files a test
        // adds there are present for each. What the local run changed cannot reach the served one.
        Reset();
        if (between) between();
        const std::vector<std::string> local = RunClient("--local=" + root, rows, folder.Path());
        // Taken now because the next Reset deletes the files the local run left.
        localFiles = Snapshot();
        Reset();
        if (between) between();
        const std::vector<std::string> served =
            RunClient("--server=" + std::to_string(Port()), rows, folder.Path());
        servedFiles = Snapshot();
        // The loop below indexes both results by row, so a missing or extra line has to end the
        // comparison here.
        ASSERT_EQ(local.size(), rows.size());
        ASSERT_EQ(served.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(served[i], local[i]) << rows[i].Op;
            // The expected text is held against the served line alone; as that line must also
            // equal the local one, both runs are covered.
            if (!rows[i].Expected.empty()) {
                EXPECT_EQ(served[i], rows[i].Expected) << rows[i].Op;
            }
        }
    }

    // Only through the server: each row against what it must print.
    void Expect(const std::vector<TCompared>& rows) {
        // Unlike in Compare, an empty Expected is compared as it stands, so each row passed here
        // needs its full text.
        Reset();
        const std::vector<std::string> served =
            RunClient("--server=" + std::to_string(Port()), rows, folder.Path());
        ASSERT_EQ(served.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(served[i], rows[i].Expected) << rows[i].Op;
    }

    // The table files of Empty after a run: name and bytes.
    std::map<std::string, std::string> Snapshot() {
        // Keyed by bare file name and sorted by the map, so two runs compare equal whatever order
        // the folder was listed in. Backup files are left out by their suffix.
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(root + "/Empty")) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".dat") || name.ends_with(".idx") || name.ends_with(".blb"))
                files[name] = ostest::ReadText(entry.path().string());
        }
        return files;
    }

    uint16_t Port() {
        if (!server) {
            // Port 0 lets the system pick a free port, so tests can run side by side. The chosen
            // main port is read from what the server prints.
            server = std::make_unique<testing::TServerProcess>(
                std::vector<std::string>{"--settings=" + (folder / "server.ini"), "--main-address=127.0.0.1",
                                         "--main-port=0", "--admin-address=127.0.0.1", "--admin-port=0"});
            const std::optional<std::string> port = server->ReadUntil("main port ");
            if (!port) throw std::runtime_error("the server did not start");
            port_ = static_cast<uint16_t>(std::stoi(*port));
        }
        return port_;
    }

    // Must stay the first member: the two paths below are built from it. Members are destroyed in
    // reverse order, so the server object goes before the folder it works in.
    ostest::TempFolder folder;
    const std::string pristine = folder / "pristine";
    const std::string root = folder / "run";
    std::unique_ptr<testing::TServerProcess> server;
    uint16_t port_ = 0;
    // Filled by Compare after each run for tests that check files as well as output; Expect does
    // not touch them.
    std::map<std::string, std::string> localFiles;
    std::map<std::string, std::string> servedFiles;
};

// The rows share one session and build on each other. After "commit 1 0" the transaction is still
// reported as 1, and only "commit 1 1" brings it to 0; a second rollback with none open is still
// ok.
TEST_F(CompareSessions, TablesTransactionsPasswordsAndBackupsAgree) {
    // Secret cannot be backed up without its password, and both clearing and removing the password
    // must bring error 10498 back. The last expected line ends in two blanks, one before each
    // empty field.
    Compare({
        {"login bob pw", "ok"},
        {"open Data", "ok"},
        {"tables", "tables Absence,Leave,Secret"},
        {"exists leave", "exists 1"},
        {"exists Missing", "exists 0"},
        {"exists ../Leave", "error 11013 database=Data table=../Leave user="},
        {"start", "ok"},
        {"transaction", "transaction 1 0"},
        {"commit 1 0", "ok"},
        {"transaction", "transaction 1 0"},
        {"commit 1 1", "ok"},
        {"transaction", "transaction 0 0"},
        {"start Leave,Absence", "ok"},
        {"transaction", "transaction 1 1"},
        {"rollback", "ok"},
        {"transaction", "transaction 0 1"},
        {"rollback", "ok"},
        {"backup secret.zbk Secret", "backup 0 10498"},
        {"addpassword s3cret", "ok"},
        {"backup secret.zbk Secret", "backup 1"},
        {"clearpasswords", "ok"},
        {"backup secret.zbk Secret", "backup 0 10498"},
        {"addpassword s3cret", "ok"},
        {"removepassword s3cret", "ok"},
        {"backup secret.zbk Secret", "backup 0 10498"},
        {"addpassword s3cret", "ok"},
        {"backup all.zbk Leave,Absence,Secret", "backup 1"},
        {"info all.zbk", "info 1 compared Absence,Leave,Secret"},
        {"info missing.zbk", "info 0  "},
    });
}

TEST_F(CompareSessions, ABackupOfThreeTablesRestoresIntoAnEmptyDatabaseByteForByte) {
    // The backup both runs restore, made once from the fixture.
    const std::string backup = folder / "all.zbk";
    // This preparation runs outside Compare, so it needs its own Reset to create the Data folder
    // first.
    Reset();
    RunClient("--local=" + root,
              {{"open Data"}, {"addpassword s3cret"}, {"backup all.zbk Leave,Absence,Secret"}},
              folder.Path());
    // Moved out of the run folder, which Compare deletes before each of its runs; the between step
    // then puts a copy into Empty.
    fs::copy_file(root + "/Data/all.zbk", backup);
    Compare(
        {
            {"login bob pw", "ok"},
            {"open Empty", "ok"},
            {"tables", "tables "},
            {"restore all.zbk Leave,Absence,Secret", "restore 1"},
            {"tables", "tables Absence,Leave,Secret"},
            {"exists Absence", "exists 1"},
        },
        [&] { fs::copy_file(backup, root + "/Empty/all.zbk"); });
    EXPECT_EQ(localFiles, servedFiles);
    // Three tables with a .dat and an .idx file each make six, and the one .blb file makes seven.
    // Without this check an empty snapshot would pass the loop below.
    ASSERT_EQ(servedFiles.size(), 7u);  // Absence has a BLOB file
    for (const auto& [name, bytes] : servedFiles)
        EXPECT_EQ(bytes, ostest::ReadText(pristine + "/" + name)) << name;
}

// Missing and Locked must give the same error, so a client cannot tell an unconfigured database
// from one it has no rights to. The backup names try a parent folder, an absolute path and a table
// file's suffix.
TEST_F(CompareSessions, OnlyConfiguredDatabasesTheUserMayReadOpenThroughTheServer) {
    Expect({
        {"login bob pw", "ok"},
        {"open Missing", "error 11294 database=Missing table= user="},
        {"open Locked", "error 11294 database=Locked table= user="},
        {"open Data", "ok"},
        {"backup ../x.zbk Leave", "error 11013 database=Data table=../x.zbk user="},
        {"backup /tmp/x.zbk Leave", "error 11013 database=Data table=/tmp/x.zbk user="},
        {"backup x.dat Leave", "error 11013 database=Data table=x user="},
        {"open Empty", "ok"},
        {"backup x.zbk Leave", "error 11288 database=Empty table= user=bob"},
    });
    // A refusal must also leave nothing behind: "../x.zbk" seen from Data would have landed in the
    // run folder itself.
    EXPECT_FALSE(fs::exists(root + "/x.zbk"));
    EXPECT_FALSE(fs::exists(root + "/Data/x.dat"));
}

// The client's cursor of a served table against a local cursor on the same
// files: the position after every step (record number, slot, visible count,
// cracks, bookmark) and every record and bookmark read must agree.
TEST_F(CompareSessions, EveryCursorStepThroughAClientIsTheLocalOnes) {
    const std::string entries = folder / "entries";
    // The 600 records set the limits used below: record 600 is the last, 0 and 601 lie outside,
    // and a block of 50 from 590 would run to 639, past the end.
    testing::MakeEntryTable(entries, 600);
    const std::string data = root + "/Data";
    // Rows without an expected text are checked only for agreement between the two runs.
    std::vector<TCompared> rows{{"login bob pw", "ok"}, {"open Data", "ok"}, {"opencursor Entry"}};
    // Single steps from both ends, fetched one, five and fifty records a request.
    for (const char* size : {"1", "5", "50"}) {
        // The first entry is completed with the size, giving "readsize 5" for example. The steps
        // of 60 and 55 exceed even the largest read size of 50, so they cross from one fetched
        // block to another.
        for (const char* op : {"readsize ", "begin", "next 7", "prior 3", "next 60", "end", "prior 7",
                               "next 2", "prior 55", "begin", "prior 1", "end", "next 1"}) {
            // A std::string is needed for the comparison below; comparing the two char pointers
            // would compare addresses.
            const std::string text = op;
            rows.push_back({text == "readsize " ? text + size : text});
        }
    }
    // Blocks from the first, the last, an absolute number and a bookmark.
    for (const char* count : {"1", "50", "500"}) {
        for (const std::string op :
             {"block first ", "block next ", "block prior ", "block last ", "block abs 123 ",
              "block abs 590 ", "block mark m 1 ", "block mark m 7 "}) {
            // The bookmark is set at record 200 again for each count, just before its first use,
            // as the blocks before it have moved the cursor.
            if (op == "block mark m 1 ") rows.push_back({"recno 200"}), rows.push_back({"mark m"});
            // The bookmark form takes one more argument after the count: the rows become "block
            // mark m 1 50 0" and "block mark m 7 50 1".
            const std::string restore =
                op.starts_with("block mark") ? (op == "block mark m 1 " ? " 0" : " 1") : "";
            rows.push_back({op + count + restore});
        }
    }
    // Each step starts from the position and order the one before it left, so moving or inserting
    // a row changes what the later ones exercise.
    for (const char* op : {
             // Bookmarks set and found, also on the cracks.
             "recno 321",
             "mark b",
             "begin",
             "goto b 0",
             "end",
             "goto b 1",
             "next 1",
             // Another order.
             "index ByDays",
             "next 5",
             "mark d",
             "block abs 42 50",
             "goto d 0",
             "prior 2",
             "index -",
             "next 1",
             // Past the end.
             "recno 601",
             "recno 0",
             "recno 600",
             "next 1",
             "block abs 700 50",
             "block abs 0 3",
             // Inside a received block, then a request from there: the server
             // takes the client's position back first.
             "readsize 50",
             "begin",
             "next 5",
             "prior 1",
             "next 3",
             "index ByDays",
             "next 2",
             "refresh",
             "next 1",
             "index -",
             // The full-text parameters the server reads.
             "textparams",
         })
        rows.push_back({op});
    // Another process appends; the refresh shows it.
    rows.push_back({"otherappend " + data + " Entry Z9999 4", "otherappend ok,ok,ok"});
    // The append makes a 601st record while the cursor is open, and the rows after this one read
    // the end of the table, where a stale count would show.
    rows.push_back({"refresh"});
    for (const char* op : {"end", "prior 2", "block last 3", "closecursor"}) rows.push_back({op});
    // The pristine folder has no Entry table, so it is copied into Data after each Reset, which
    // also removes the record appended by the run before.
    Compare(rows, [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(entries)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".dat") || name.ends_with(".idx"))
                fs::copy_file(entry.path(), data + "/" + name);
        }
    });
}

// SQL through a client's statement against the same statement run locally:
// the rows of every result, the rows affected, the plans, the rights of
// result cursors and a transaction started and ended through SQL.
TEST_F(CompareSessions, EveryStatementThroughAClientGivesTheLocalRowsCountsAndPlans) {
    const std::string entries = folder / "entries";
    testing::MakeEntryTable(entries, 200);
    // The word after "sql" or "plan" holds the values for the question marks in order, as 10,20
    // for BETWEEN ? AND ?, or "-" for none. The changes to Entry come after "open Empty" because
    // bob may only read in Data. The SELECT after ROLLBACK shows whether the deleted rows are
    // back.
    const std::vector<TCompared> rows{
        {"login bob pw", "ok"},
        {"open Data", "ok"},
        {"sql - SELECT * FROM Entry WHERE Days > 30"},
        {"sql 10,20 SELECT * FROM Entry WHERE Days BETWEEN ? AND ? ORDER BY Name"},
        {"sql - SELECT DISTINCT Days FROM Entry"},
        {"sql - select sum(Days) as Total, count(*) as Reccount from Entry"},
        {"sql - select E.Name, L.Days from Entry E inner join Leave L on E.Days = L.Days where E.Days "
         "between 3 and 8"},
        {"plan 5 SELECT * FROM Entry WHERE Days = ?"},
        {"plan - select E.Name, L.Days from Entry E inner join Leave L on E.Days = L.Days"},
        {"sql - select Name, Days into Memory\\Glance from Entry where Days between 3 and 9"},
        {"sql - insert into Memory\\Glance select Name, 0 from Leave"},
        {"sql - select * from Memory\\Glance order by Days, Name"},
        {"sql - update Memory\\Glance set Days = 12 where Days = 0"},
        {"sql - delete from Memory\\Glance"},
        {"sql - SELECT * FROM Entry WHERE Dayz > 1"},
        {"open Empty", "ok"},
        {"sql - START TRANSACTION"},
        {"transaction", "transaction 1 0"},
        {"sql - DELETE FROM Entry WHERE Days < 10"},
        {"sql - ROLLBACK"},
        {"transaction", "transaction 0 0"},
        {"sql - SELECT * FROM Entry"},
        {"sql 7 UPDATE Entry SET Days = Days + 1 WHERE Days < ?"},
        {"sql - INSERT INTO Entry (Name, Days) VALUES ('Z0001', 3)"},
        {"sql - SELECT * FROM Entry WHERE Days BETWEEN 3 AND 4"},
    };
    // Entry goes into both databases: Data for the queries and Empty for the statements that
    // change it.
    Compare(rows, [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(entries)) {
            const std::string name = entry.path().filename().string();
            if (!name.ends_with(".dat") && !name.ends_with(".idx")) continue;
            for (const char* database : {"/Data/", "/Empty/"})
                fs::copy_file(entry.path(), root + database + name);
        }
        for (const char* name : {"Leave.dat", "Leave.idx"})
            fs::copy_file(pristine + "/" + name, root + "/Empty/" + name);
    });
}

}  // namespace
}  // namespace zeltra
