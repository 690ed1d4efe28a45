// Tables of operations run by a client process twice on the same fixture,
// reset between: on the local folder and through the server program. What
// the two runs print must agree line for line; rows only a server can give
// are checked against what they must print.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "engine/foundation/values/field_types.h"
#include "engine/server/configuration/configuration.h"
#include "server/support/served_tables.h"
#include "server/support/server_program.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

struct TCompared {
    std::string Op;
    // Empty: whatever the local run printed.
    std::string Expected;
};

// Runs the helper with the operations as its input; the lines it printed.
std::vector<std::string> RunClient(const std::string& mode, const std::vector<TCompared>& rows,
                                   const std::string& folder) {
    const std::string input = folder + "/ops.txt";
    const std::string output = folder + "/seen.txt";
    {
        std::ofstream ops(input);
        for (const TCompared& row : rows) ops << row.Op << "\n";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const std::string program = std::string(HOLVANE_TEST_HELPER_DIR) + "/compare_session";
    std::vector<std::string> arguments{program, mode};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the client failed: " + mode + "\n" + ostest::ReadText(output));
    std::vector<std::string> lines;
    std::ifstream seen(output);
    for (std::string line; std::getline(seen, line);) lines.push_back(line);
    return lines;
}

class CompareSessions : public ::testing::Test {
protected:
    CompareSessions() {
        testing::MakeServedTables(pristine);
        testing::WriteServerProgramFiles(folder.Path(), [&](TConfiguration& configuration) {
            configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 4});
            configuration.AddDatabase("Data", "", root + "/Data");
            configuration.AddDatabaseUser("Data", "bob", drRead | drBackup | drRestore);
            configuration.AddDatabase("Empty", "", root + "/Empty");
            configuration.AddDatabaseUser("Empty", "bob", kAllRights & ~drBackup);
            configuration.AddDatabase("Locked", "", root + "/Empty");
        });
    }

    // The fixture as it was made: Data with the three tables, Empty empty.
    void Reset() {
        fs::remove_all(root);
        fs::create_directories(root + "/Empty");
        fs::copy(pristine, root + "/Data");
    }

    // Runs the table locally and through the server, from the same fixture.
    void Compare(const std::vector<TCompared>& rows, const std::function<void()>& between = nullptr) {
        Reset();
        if (between) between();
        const std::vector<std::string> local = RunClient("--local=" + root, rows, folder.Path());
        localFiles = Snapshot();
        Reset();
        if (between) between();
        const std::vector<std::string> served =
            RunClient("--server=" + std::to_string(Port()), rows, folder.Path());
        servedFiles = Snapshot();
        ASSERT_EQ(local.size(), rows.size());
        ASSERT_EQ(served.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(served[i], local[i]) << rows[i].Op;
            if (!rows[i].Expected.empty()) {
                EXPECT_EQ(served[i], rows[i].Expected) << rows[i].Op;
            }
        }
    }

    // Only through the server: each row against what it must print.
    void Expect(const std::vector<TCompared>& rows) {
        Reset();
        const std::vector<std::string> served =
            RunClient("--server=" + std::to_string(Port()), rows, folder.Path());
        ASSERT_EQ(served.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(served[i], rows[i].Expected) << rows[i].Op;
    }

    // The table files of Empty after a run: name and bytes.
    std::map<std::string, std::string> Snapshot() {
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
            testing::TStartedProgram started = testing::StartServerProgram(folder.Path());
            server = std::move(started.Process);
            port_ = started.MainPort;
        }
        return port_;
    }

    ostest::TempFolder folder;
    const std::string pristine = folder / "pristine";
    const std::string root = folder / "run";
    std::unique_ptr<testing::TServerProcess> server;
    uint16_t port_ = 0;
    std::map<std::string, std::string> localFiles;
    std::map<std::string, std::string> servedFiles;
};

TEST_F(CompareSessions, TablesTransactionsPasswordsAndBackupsAgree) {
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
    Reset();
    RunClient("--local=" + root,
              {{"open Data"}, {"addpassword s3cret"}, {"backup all.zbk Leave,Absence,Secret"}},
              folder.Path());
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
    ASSERT_EQ(servedFiles.size(), 7u);  // Absence has a BLOB file
    for (const auto& [name, bytes] : servedFiles)
        EXPECT_EQ(bytes, ostest::ReadText(pristine + "/" + name)) << name;
}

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
    EXPECT_FALSE(fs::exists(root + "/x.zbk"));
    EXPECT_FALSE(fs::exists(root + "/Data/x.dat"));
}

// A dataset over a table shows its fields under the same labels and with the
// same origins on both branches: the descriptions only when it is asked to.
TEST_F(CompareSessions, DatasetsShowTheSameDisplayLabelsAndFieldOrigins) {
    Compare({
        {"login bob pw", "ok"},
        {"open Data", "ok"},
        {"dataset Absence 0",
         "dataset Name=Name@Absence.Name Days=Days@Absence.Days ID=ID@Absence.ID "
         "Notes=Notes@Absence.Notes"},
        {"dataset Absence 1",
         "dataset Name=Who is away@Absence.Name Days=Days away@Absence.Days ID=ID@Absence.ID "
         "Notes=Notes@Absence.Notes"},
        {"dataset Leave 1", "dataset Name=Name@Leave.Name Days=Days@Leave.Days"},
    });
}

// The client's cursor of a served table against a local cursor on the same
// files: the position after every step (record number, slot, visible count,
// cracks, bookmark) and every record and bookmark read must agree.
TEST_F(CompareSessions, EveryCursorStepThroughAClientIsTheLocalOnes) {
    const std::string entries = folder / "entries";
    testing::MakeEntryTable(entries, 600);
    const std::string data = root + "/Data";
    std::vector<TCompared> rows{{"login bob pw", "ok"}, {"open Data", "ok"}, {"opencursor Entry"}};
    // Single steps from both ends, fetched one, five and fifty records a request.
    for (const char* size : {"1", "5", "50"}) {
        for (const char* op : {"readsize ", "begin", "next 7", "prior 3", "next 60", "end", "prior 7",
                               "next 2", "prior 55", "begin", "prior 1", "end", "next 1"}) {
            const std::string text = op;
            rows.push_back({text == "readsize " ? text + size : text});
        }
    }
    // Blocks from the first, the last, an absolute number and a bookmark.
    for (const char* count : {"1", "50", "500"}) {
        for (const std::string op :
             {"block first ", "block next ", "block prior ", "block last ", "block abs 123 ",
              "block abs 590 ", "block mark m 1 ", "block mark m 7 "}) {
            if (op == "block mark m 1 ") rows.push_back({"recno 200"}), rows.push_back({"mark m"});
            const std::string restore =
                op.starts_with("block mark") ? (op == "block mark m 1 " ? " 0" : " 1") : "";
            rows.push_back({op + count + restore});
        }
    }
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
    rows.push_back({"refresh"});
    for (const char* op : {"end", "prior 2", "block last 3", "closecursor"}) rows.push_back({op});
    Compare(rows, [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(entries)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".dat") || name.ends_with(".idx"))
                fs::copy_file(entry.path(), data + "/" + name);
        }
    });
}

// Table maintenance through a client against the same steps on the local
// folder: what each step printed, its callbacks by kind (progress 2, steps 4
// and log lines 5 before a verify's or repair's result, data lost 6 when a
// field narrows, record errors 8 of a change stream) and the cursor's
// position after it. The copies come from Data, where bob may only read,
// into Empty, another configured database where he may create.
TEST_F(CompareSessions, TableMaintenanceThroughAClientIsTheLocalOnes) {
    const std::vector<TCompared> rows{
        {"login bob pw", "ok"},
        {"open Data", "ok"},
        {"opencursor Leave"},
        {"copy Empty Leave2 1"},
        {"copy Empty Leave3 0"},
        {"closecursor"},
        {"open Empty", "ok"},
        {"tables", "tables Leave2,Leave3,Old"},
        {"describe Leave2"},
        {"create Made"},
        {"describe Made"},
        {"create Made", "error 13060 database=Empty table=Made user="},
        {"openexclusive Leave2"},
        {"addindex ByDays 2 0"},
        {"addindex Unique 2 1"},
        {"block first 10"},
        {"dropindex Unique"},
        {"dropindexes"},
        {"addindex ByDays 2 0"},
        {"export leave.txt"},
        {"save plain 0"},
        {"save changes 2"},
        {"save copy 1"},
        {"empty"},
        {"load changes 2"},
        // Every record of the copy is a change of a record no longer there.
        {"load copy 2"},
        {"load plain 0"},
        {"block first 10"},
        {"empty"},
        {"import leave.txt"},
        {"block first 10"},
        {"closecursor"},
        {"verify Leave2"},
        {"repair Leave2"},
        {"optimize Leave2 ByDays"},
        {"alter Leave2 2 4", "alter progress=3 steps=0 log=0 lost=2 errors=0"},
        {"describe Leave2"},
        {"upgrade Old"},
        {"describe Old"},
        {"rename Leave3 Other"},
        {"tables", "tables Leave2,Made,Old,Other"},
        {"deletetable Other"},
        {"tables", "tables Leave2,Made,Old"},
    };
    Compare(rows, [&] {
        cursortest::TOldTable old;
        old.Version = 4;
        old.Fields = {{.Name = "Name", .Type = fieldtype::String, .Size = 20},
                      {.Name = "Days", .Type = fieldtype::Integer}};
        old.Rows = {{.Values = {std::string("Ann"), int32_t{3}}},
                    {.Values = {std::string("Bob"), int32_t{5}}}};
        old.Primary = {.Name = "", .Fields = {1}, .Unique = true};
        cursortest::WriteOldTable(root + "/Empty", "Old", old);
    });
}

// What the server refuses through a client, with nothing made: an export by
// a user who may only read (11288), a copy into a database where he may not
// create, a copy's table outside the database, and import and export files
// that are not plain names in the database's folder.
TEST_F(CompareSessions, RefusedMaintenanceThroughAClientTouchesNothing) {
    const std::string absolute = root + "/x.txt";
    const std::string refused = "error 11950 database= table=Empty user=";
    Expect({
        {"login bob pw", "ok"},
        {"open Data", "ok"},
        {"opencursor Leave", "opened 1 1 3 1 0 01416e6e000000000000000000000000000000000000"},
        {"export leave.txt", "error 11288 database=Data table= user=bob"},
        {"copy Data Copied 1", "error 11288 database=Data table= user=bob"},
        {"copy Empty ../x 1", "error 11013 database= table=../x user="},
        {"copy Empty Leave2 1",
         "copy progress=3 steps=0 log=0 lost=0 errors=0 indexes 0 | 3 3 3 0 1 "
         "01436c656f0000000000000000000000000000000000"},
        {"closecursor", "ok"},
        {"open Empty", "ok"},
        {"opencursor Leave2", "opened 1 1 3 1 0 01416e6e000000000000000000000000000000000000"},
        {"export ../x.txt", refused},
        {"export " + absolute, refused},
        {"export x.dat", refused},
        {"import ../x.txt", refused},
        {"import " + absolute, refused},
        {"import x.dat", refused},
        {"closecursor", "ok"},
        {"tables", "tables Leave2"},
    });
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(root + "/x.dat"));
    EXPECT_FALSE(fs::exists(root + "/Empty/x.dat"));
    EXPECT_FALSE(fs::exists(root + "/Data/Copied.dat"));
}

// Records written through a client against the same writes on the local
// folder: defaults, auto-increment values, a key violation, edits, deletes,
// record blocks and BLOB values; each record read back as a digest of its
// bytes (RecordID, hash, link and BLOB references), and the files afterwards.
class CompareRecords : public CompareSessions {
protected:
    // Where the data header keeps the time of its last write.
    static constexpr std::size_t kLastUpdated = 63;

    // Absence (Ann with a note) in Empty, where the user may write.
    void CompareOnAbsence(const std::vector<TCompared>& rows) { CompareOn("Absence", pristine, rows); }

    // Table, copied from the folder From into Empty; its files alike after both runs.
    void CompareOn(const std::string& table, const std::string& from, const std::vector<TCompared>& rows) {
        std::vector<TCompared> all{{"login bob pw", "ok"}, {"open Empty", "ok"}, {"opencursor " + table}};
        all.insert(all.end(), rows.begin(), rows.end());
        all.push_back({"closecursor", "ok"});
        Compare(all, [&] {
            for (const char* extension : {".dat", ".idx", ".blb"})
                fs::copy_file(from + "/" + table + extension, root + "/Empty/" + table + extension);
        });
        ASSERT_EQ(localFiles.size(), servedFiles.size());
        for (auto [name, bytes] : localFiles) {
            std::string served = servedFiles[name];
            // The time of the last header write is each run's own.
            if (name.ends_with(".dat")) {
                std::fill_n(bytes.begin() + kLastUpdated, sizeof(double), '\0');
                std::fill_n(served.begin() + kLastUpdated, sizeof(double), '\0');
            }
            const auto differ = std::mismatch(bytes.begin(), bytes.end(), served.begin(), served.end());
            EXPECT_TRUE(differ.first == bytes.end() && differ.second == served.end())
                << name << " differs from byte " << (differ.first - bytes.begin()) << " of " << bytes.size()
                << " (served: " << served.size() << ")";
        }
    }
};

TEST_F(CompareRecords, AppendModifyAndDeleteWithDefaultsAutoIncrementAndAKeyViolation) {
    CompareOnAbsence({
        {"init", "init Name=null Days=1 ID=null Notes=null"},
        {"set Name Eve"},
        {"append"},
        {"current"},
        {"init"},
        {"set Name Fay"},
        {"set ID 40"},
        {"append"},
        {"current"},
        {"init"},
        {"set Name Gus"},
        {"append"},
        {"current"},
        {"init"},
        {"set Name Eve"},
        {"append", "error 9729 database=Empty table=Absence user="},
        {"begin"},
        {"next 1"},
        {"edit"},
        {"set Days 9"},
        {"post"},
        {"current"},
        {"edit"},
        {"set Name Fay"},
        {"post", "error 9729 database=Empty table=Absence user="},
        {"cancel"},
        {"current"},
        {"delete"},
        {"current"},
        {"next 5"},
        {"flush"},
    });
}

TEST_F(CompareRecords, RecordBlocksAddUpdateAndDeleteAsTheLocalCursor) {
    CompareOnAbsence({
        {"addblock Hal 4 - -"},
        {"current"},
        {"keep h"},
        {"addblock Eve 4 - -"},
        {"addblock Ann 4 - -"},
        {"addblock Ivy - - 100"},
        {"current"},
        {"updateblock h Hal 7 - 20"},
        {"current"},
        {"appendmany R 50"},
        {"deleteblock 50 7"},
        {"begin"},
        {"next 10"},
    });
}

TEST_F(CompareRecords, AFiveMegabyteMemoWrittenReadInRangesCutAndEmptied) {
    CompareOnAbsence({
        {"init"},
        {"set Name Memo"},
        {"blobopen w", "blobopen 0"},
        {"blobput 0 5242880", "blobput 5242880"},
        {"append"},
        {"current"},
        {"blobopen r", "blobopen 5242880"},
        {"blobget 0 1000"},
        {"blobget 2621440 70000"},
        {"blobget 5242000 2000"},
        {"blobget 6000000 10"},
        {"blobfree", "blobfree"},
        {"edit"},
        {"blobopen w", "blobopen 5242880"},
        {"blobtrunc 1000", "blobtrunc 1000"},
        {"post"},
        {"current"},
        {"blobopen r", "blobopen 1000"},
        {"blobget 0 5000"},
        {"blobfree", "blobfree"},
        {"edit"},
        {"blobopen w"},
        {"blobtrunc 0", "blobtrunc 0"},
        {"post"},
        {"current"},
        // Ann's note stays when her record is posted with no value changed.
        {"begin"},
        {"next 1"},
        {"edit"},
        {"set Days 6"},
        {"post"},
        {"current"},
        {"blobopen r", "blobopen 63"},
        {"blobfree", "blobfree"},
    });
}

// Album: Absence's fields and a picture; Ann with a note and a picture, Bob
// with a picture alone. Values of several blocks whose bytes differ along them.
std::string MakeAlbum(const std::string& folder) {
    fs::create_directories(folder);
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Album", true);
    TTableDesign design = cursortest::AbsenceDesign();
    design.Fields.push_back(cursortest::Field(5, "Picture", fieldtype::Blob, 0, fieldsubtype::Graphic));
    design.Fields.back().SetCompressionLevel(6);
    cursor->CreateTable(design, true);
    const auto put = [&](const char* name, int16_t field, std::size_t size) {
        cursortest::TImage edited = cursortest::PositionOn(*cursor, name);
        cursor->GetCurrentRecord(edited.data(), true);
        std::vector<uint8_t> bytes(size);
        for (std::size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(n * 13 + n / 251 + field);
        cursor->OpenBlob(field, edited.bytes(), {.Mode = TBlobMode::ReadWrite});
        cursor->PutBlob(field, edited.bytes(), true, 0, bytes);
        cursor->ModifyRecord(edited.data(), {});
    };
    cursortest::AppendAbsence(*cursor, "Ann", 3);
    cursortest::AppendAbsence(*cursor, "Bob", 5);
    put("Ann", 4, 5000);
    put("Ann", 5, 70000);
    put("Bob", 5, 3000);
    return folder;
}

// The clone of a record holds its values but the auto-increment one, and
// BLOB values of its own: appended, both rows read back alike, the source's
// values untouched. A value the cursor holds open besides (Ann's note while
// Bob is cloned) is none of the clone's.
TEST_F(CompareRecords, AClonedRecordIsAppendedWithItsOwnCopiesOfTheBlobValues) {
    const std::string album = MakeAlbum(folder / "album");
    CompareOn("Album", album,
              {
                  {"begin"},
                  {"next 1"},
                  {"current",
                   "current 0 9564bf92768b8016 Name=Ann Days=3 ID=1 Notes=blob Picture=blob | "
                   "1 1 2 0 0 01416e6e000000000000000000000000000000000000"},
                  {"blobs", "blobs Notes=5000:381acdd679c26b83 Picture=70000:183a2de16d214120"},
                  {"clone",
                   "clone 0 Name=Ann Days=3 ID=null Notes=blob Picture=blob | "
                   "Notes=5000:381acdd679c26b83 Picture=70000:183a2de16d214120"},
                  {"set Name Ava"},
                  {"append"},
                  {"current"},
                  {"blobs", "blobs Notes=5000:381acdd679c26b83 Picture=70000:183a2de16d214120"},
                  {"begin"},
                  {"next 1"},
                  {"current"},
                  {"blobs", "blobs Notes=5000:381acdd679c26b83 Picture=70000:183a2de16d214120"},
                  {"blobopen r", "blobopen 5000"},
                  {"next 2"},
                  {"clone",
                   "clone 0 Name=Bob Days=5 ID=null Notes=null Picture=blob | Notes=- "
                   "Picture=3000:d7c5b94b5c6f4f87"},
                  {"set Name Cy"},
                  {"append"},
                  {"current",
                   "current 0 098d984c72e448bb Name=Cy Days=5 ID=4 Notes=null Picture=blob | "
                   "4 4 4 0 0 01437900000000000000000000000000000000000000"},
                  {"blobs", "blobs Notes=- Picture=3000:d7c5b94b5c6f4f87"},
                  {"begin"},
                  {"next 4"},
                  {"end"},
                  {"clone", "clone 8709"},
              });
}

// A second client process holds Ann's record and a semaphore: this one's
// edit fails after its lowered retries, the semaphore is not to be had, and
// both are once the other lets go.
TEST_F(CompareRecords, ARecordLockAndASemaphoreHeldByAnotherClientProcess) {
    CompareOnAbsence({
        {"retries 1 10", "ok"},
        {"other login bob pw", "other ok"},
        {"other open Empty", "other ok"},
        {"other opencursor Absence"},
        {"other next 1"},
        {"other lock", "other lock 0"},
        {"begin"},
        {"next 1"},
        {"edit", "error 10258 database=Empty table=Absence user="},
        {"other semaphore lock 5", "other semaphore 1"},
        {"semaphore lock 5", "semaphore 0"},
        {"other semaphore unlock 5", "other semaphore 1"},
        {"semaphore lock 5", "semaphore 1"},
        {"semaphore unlock 5", "semaphore 1"},
        {"other cancel"},
        {"edit"},
        {"cancel"},
    });
}

// Bob may only read Data: the client's cursor is read-only, and the record
// blocks it sends anyway are refused before the server reads them.
TEST_F(CompareRecords, AUserWhoMayOnlyReadIsRefusedEveryWriteWithTheTableUnchanged) {
    const std::string ann = "1 1 1 0 0 01416e6e000000000000000000000000000000000000";
    Expect({
        {"login bob pw", "ok"},
        {"open Data", "ok"},
        {"opencursor Absence", "opened 1 1 1 1 0 01416e6e000000000000000000000000000000000000"},
        {"init", "init Name=null Days=1 ID=null Notes=null"},
        {"set Name Zed", "set Name=Zed Days=1 ID=null Notes=null"},
        {"append", "error 11013 database=Data table=Absence user="},
        {"addblock Zed 1 - -", "error 11288 database=Data table= user=bob"},
        {"begin", "begin 1 1 1 1 0 01416e6e000000000000000000000000000000000000"},
        {"next 1", "next 0:e838387ca55ff2cc@" + ann},
        {"edit", "edit 0 e838387ca55ff2cc Name=Ann Days=3 ID=1 Notes=blob | " + ann},
        {"keep ann", "keep 01416e6e000000000000000000000000000000000000"},
        {"updateblock ann Ann 9 - -", "error 11288 database=Data table= user=bob"},
        {"deleteblock 1 -1", "error 11288 database=Data table= user=bob"},
        {"block first 10",
         "block 8706 1 14195340932933482584 | 1 1 1 0 1 01416e6e000000000000000000000000000000000000"},
    });
    EXPECT_EQ(ostest::ReadText(root + "/Data/Absence.dat"), ostest::ReadText(pristine + "/Absence.dat"));
}

// Finds, locates, ranges and filters of a client's cursor against a local
// cursor on the same files: each result, the record it left and the
// position (with the visible count) must agree.
class CompareSearches : public CompareSessions {
protected:
    // The program's entry table of 600 rows copied into Data before each run.
    std::function<void()> EntryTable() {
        const std::string entries = folder / "entries";
        if (!fs::exists(entries)) testing::MakeEntryTable(entries, 600);
        return [this, entries] {
            for (const fs::directory_entry& entry : fs::directory_iterator(entries)) {
                const std::string name = entry.path().filename().string();
                if (name.ends_with(".dat") || name.ends_with(".idx"))
                    fs::copy_file(entry.path(), root + "/Data/" + name);
            }
        };
    }
    static std::vector<TCompared> Opened() {
        return {{"login bob pw", "ok"}, {"open Data", "ok"}, {"opencursor Entry"}};
    }
};

TEST_F(CompareSearches, FindsLocatesAndRangesThroughAClientAreTheLocalOnes) {
    std::vector<TCompared> rows = Opened();
    for (const char* op :
         {// Exact and nearest, a key that is no name, a partial name, past both ends.
          "find E0300 - 0 0 0", "find E0300 - 0 1 0", "find E03005 - 0 0 0", "find E03005 - 0 1 0",
          "find E04 - 0 0 3", "find E04 - 0 1 3", "find E4 - 0 0 1", "find X - 0 1 0", "find A - 0 0 0",
          // Two fields without case (no index serves both), with case, one field by its index.
          "locate e0042 4 1 0", "locate e0599 13 1 0", "locate e0007 9 1 0", "locate e0042 5 1 0",
          "locate e0042 4 0 0", "locate E0100 - 0 0", "locate e01 - 1 3", "locate e0100 - 1 0",
          // Days in a non-unique index: the first of a value, nearest, above every key.
          "index ByDays", "find - 12 1 0 0", "find - 12 0 0 0", "find - 51 1 1 0", "next 2",
          // Ranges and their counts, moving inside them, finds inside them.
          "range - 10 - 20 1", "next 3", "find - 30 1 1 0", "end", "prior 2", "rows r1", "resetrange",
          "range - 45 - - 1", "rows r2", "begin", "next 1", "resetrange", "range - - - 3 1", "end",
          "rangeactive", "index -", "rangeactive", "range E0100 - E0199 - 1", "locate E0150 - 0 0",
          "locate E0250 - 0 0", "find E0199 - 0 0 0", "next 1", "resetrange", "recno 600", "closecursor"})
        rows.push_back({op});
    // An index switch takes the range with it.
    int flags = 0;
    for (TCompared& row : rows)
        if (row.Op == "rangeactive") row.Expected = flags++ == 0 ? "rangeactive 1" : "rangeactive 0";
    Compare(rows, EntryTable());
}

TEST_F(CompareSearches, ExpressionAndCallbackFiltersThroughAClientShowTheLocalRows) {
    std::vector<TCompared> rows = Opened();
    for (const char* op : {"filter Days < 10",
                           "rows expression",
                           "next 3",
                           "deactivatefilters",
                           "rows none",
                           "activatefilters",
                           "dropfilters",
                           "callbackfilter 0 9",
                           "rows callback",
                           "index ByDays",
                           "rows callbackbydays",
                           "index -",
                           "deactivatefilters",
                           "activatefilters",
                           "dropfilters",
                           "filter Days >= 40 AND Name > 'E05'",
                           "callbackfilter 45 49",
                           "rows both",
                           "dropfilters",
                           "filter Name = 'e00*'",
                           "rows nocase",
                           "dropfilters",
                           "rows all"})
        rows.push_back({op});
    rows.push_back({"rowsequal expression callback", "rowsequal 1"});
    rows.push_back({"rowsequal none all", "rowsequal 1"});
    rows.push_back({"closecursor", "ok"});
    Compare(rows, EntryTable());
}

// While the server waits for the client's answer about a record, another
// client process opens the same table and counts its records.
TEST_F(CompareSearches, AnotherClientIsServedWhileTheServerWaitsForACallbackFiltersAnswer) {
    const std::function<void()> copy = EntryTable();
    Reset();
    copy();
    std::vector<TCompared> rows = Opened();
    rows.push_back({"callbackwait " + std::to_string(Port()) + " 0 9"});
    rows.push_back({"closecursor"});
    const std::vector<std::string> served =
        RunClient("--server=" + std::to_string(Port()), rows, folder.Path());
    ASSERT_EQ(served.size(), rows.size());
    EXPECT_EQ(served[3], "callbackwait ok,ok,ok,count 600 | count 120");
}

// A client process that ends while the server waits for its answer: the
// server rejects the record, ends the evaluation and serves the next client
// with the table as it was.
TEST_F(CompareSearches, AClientProcessEndingInsideACallbackLeavesTheServerServing) {
    const std::function<void()> copy = EntryTable();
    Reset();
    copy();
    std::vector<TCompared> rows = Opened();
    rows.push_back({"callbackexit"});
    EXPECT_THROW(RunClient("--server=" + std::to_string(Port()), rows, folder.Path()), std::runtime_error);
    rows = Opened();
    rows.push_back({"rows all"});
    rows.push_back({"closecursor"});
    const std::vector<std::string> served =
        RunClient("--server=" + std::to_string(Port()), rows, folder.Path());
    ASSERT_EQ(served.size(), rows.size());
    EXPECT_TRUE(served[3].starts_with("rows 600 ")) << served[3];
}

// SQL through a client's statement against the same statement run locally:
// the rows of every result, the rows affected, the plans, the rights of
// result cursors and a transaction started and ended through SQL.
TEST_F(CompareSessions, EveryStatementThroughAClientGivesTheLocalRowsCountsAndPlans) {
    const std::string entries = folder / "entries";
    testing::MakeEntryTable(entries, 200);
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
