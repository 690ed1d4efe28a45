// What an operation by a table's name settles first, where it must not: an
// operation that is refused or fails changes nothing of a stopped commit
// (the commit stays with the files it was written for, also when a kill cuts
// the operation short), a user who may only read lists the tables as they
// stand beside a stopped move and changes nothing, and a file whose name no
// table can have never makes the table list fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/killed_commit.h"
#include "cursor/support/opened_table.h"
#include "engine/storage/tables/data_directory.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// A row appended with a memo over several BLOB blocks, in the killed commit
// beside the rows it changes.
const std::vector<std::string> kAppendedRow = {"appendnotes Hill 2000"};

enum class TRefusal { RenameOnto, RestoreFails, RestoreKilled };

struct TRefusedCase {
    const char* Label;
    TRefusal Kind;
};

const TRefusedCase kRefusedCases[] = {
    {"a rename onto Absence, refused as Absence is there", TRefusal::RenameOnto},
    {"a restore of Absence that fails at its first file rename", TRefusal::RestoreFails},
    {"a restore of Absence killed before its first file rename", TRefusal::RestoreKilled},
};

class SettlingByName : public cursortest::TKilledCommitTest {
protected:
    void SetUp() override {
        cursortest::TKilledCommitTest::SetUp();
        ostest::TempFolder completed;
        ostest::CopyFolderFiles(saved_.Path(), completed.Path());
        ASSERT_FALSE(cursortest::KillAbsenceWriter(completed.Path(), false, 1'000'000, kAppendedRow));
        withCommit_ = cursortest::SortedRows(completed.Path(), "Absence", cursortest::kAbsenceFields);
    }

    // The case's operation on folder, which reports that it did nothing or is killed.
    void Refuse(const TRefusedCase& refused, const std::string& folder) const {
        if (refused.Kind == TRefusal::RenameOnto) {
            EXPECT_EQ(cursortest::RunStatement(folder, "RENAME TABLE Other TO Absence"), "fail 13060");
            return;
        }
        ostest::HelperProcess restorer(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(restorer.Ask("open " + folder), "ok");
        const std::string command = refused.Kind == TRefusal::RestoreFails ? "restorefails" : "restoreheld";
        const std::string reply = restorer.Ask(command + " rename 1 " + backupFile_ + " Absence");
        EXPECT_EQ(reply, refused.Kind == TRefusal::RestoreFails ? "fail 0" : "held");
        restorer.Kill();
    }

    std::vector<std::string> withCommit_;
};

// A writer killed at each write, flush or cut of its commit of Absence;
// Absence's index header then damaged, the operation refused, failed or
// killed, and the index file lost: the open that makes it anew puts the
// commit back into the data and BLOB files, and Absence is whole.
TEST_F(SettlingByName, ARefusedOrFailedOperationLeavesAStoppedCommitWithItsFiles) {
    const std::vector<std::string>& before = committed_[false]["Absence"].first;
    uint32_t kills = 0;
    for (uint32_t step = 1;; ++step) {
        ostest::TempFolder killed;
        ostest::CopyFolderFiles(saved_.Path(), killed.Path());
        if (!cursortest::KillAbsenceWriter(killed.Path(), false, step, kAppendedRow)) break;
        ++kills;
        for (const TRefusedCase& refused : kRefusedCases) {
            SCOPED_TRACE(testing::Message()
                         << "the commit killed at step " << step << ", then " << refused.Label);
            ostest::TempFolder folder;
            ostest::CopyFolderFiles(killed.Path(), folder.Path());
            const std::string absence = folder.Path() + "/Absence";
            cursortest::OverwriteBytes(absence + ".idx", 8, 17);
            Refuse(refused, folder.Path());
            fs::remove(absence + ".idx");
            std::vector<std::string> rows;
            EXPECT_NO_THROW(rows =
                                cursortest::SortedRows(folder.Path(), "Absence", cursortest::kAbsenceFields))
                << "a memo that does not read";
            EXPECT_TRUE(rows == before || rows == withCommit_) << rows.size() << " rows";
            EXPECT_TRUE(cursortest::Verifies(folder.Path(), "Absence"));
        }
    }
    EXPECT_GT(kills, 10u);
    std::cout << kills << " kills, each followed by " << std::size(kRefusedCases) << " operations\n";
}

// Another user's folder and table files, which this user may only read; the lock file shared.
void LeaveToReaders(const std::string& folder) {
    ostest::OpenToAll(folder, 0755);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const bool lockFile = entry.path().filename() == "zeltra.lck";
        ASSERT_EQ(chmod(entry.path().c_str(), lockFile ? 0666 : 0644), 0);
    }
}

// A rename and an optimisation killed before each rename of a file: a user
// who may only read gets the tables whose data files are there, and whether
// a table is there by its data file, and the folder stays as it was to the
// byte. He really runs as another user, also when the tests run as root.
TEST(SettlingByNameReadOnly, AUserWhoMayOnlyReadListsTheTablesAsTheyStandBesideAStoppedMove) {
    ONLY_AS_ROOT("only root can act as another user");
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    cursortest::CreateAbsenceWithMemos(saved.Path());
    uint32_t kills = 0;
    for (const char* sql : {"RENAME TABLE Absence TO Renamed", "OPTIMIZE TABLE Absence"}) {
        for (uint32_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << sql << " killed before its rename " << nth);
            ostest::TempFolder folder;
            ostest::CopyFolderFiles(saved.Path(), folder.Path());
            {
                ostest::HelperProcess mover(fixtures::HelperPath("cursor_user"));
                ASSERT_EQ(mover.Ask("open " + folder.Path()), "ok");
                const std::string reply = mover.Ask("sqlheld rename " + std::to_string(nth) + " " + sql);
                if (reply != "held") {
                    ASSERT_EQ(reply, "ok");
                    break;
                }
                mover.Kill();
            }
            ++kills;
            LeaveToReaders(folder.Path());
            const std::map<std::string, std::string> files = ostest::FolderFiles(folder.Path());
            std::string tables = "ok";
            for (const std::string& table : cursortest::TablesThere(folder.Path())) {
                // A build's table, under a temporary name, is none of the user's.
                if (!table.starts_with("Q")) tables += " " + table;
            }

            ostest::HelperProcess reader(fixtures::HelperPath("cursor_user"));
            ASSERT_EQ(reader.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
            ASSERT_EQ(reader.Ask("open " + folder.Path()), "ok");
            EXPECT_EQ(reader.Ask("tables"), tables);
            for (const char* table : {"Absence", "Renamed"}) {
                const bool there = fs::exists(folder.Path() + "/" + table + ".dat");
                EXPECT_EQ(reader.Ask(std::string("exists ") + table), there ? "ok 1" : "ok 0") << table;
            }
            EXPECT_TRUE(ostest::FolderFiles(folder.Path()) == files) << "the reader changed the folder";
        }
    }
    EXPECT_GT(kills, 4u);
    std::cout << kills << " stopped moves\n";
}

// A file beside the tables whose name ends in a data file's extension and
// more, with a part before it that no table can have (too long, a ':', a
// ".."), is no table's: the table list passes over it.
TEST(SettlingByNameStrayFiles, TheTableListPassesOverAFileWhoseNameNoTableCanHave) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    cursortest::CreateAbsenceWithMemos(folder.Path());
    for (const std::string& stray : {std::string(70, 'n') + ".dat.old", std::string("Leave:Old.dat.ren"),
                                     std::string("Leave..Old.dat.bld")}) {
        SCOPED_TRACE(stray);
        const std::string path = folder.Path() + "/" + stray;
        std::ofstream(path) << "stray";
        std::vector<rtl::ShortString> listed;
        try {
            cursortest::TDatabase(folder.Path()).Database().GetTableNames(listed);
        } catch (const EZELTRAEngineError& error) {
            ADD_FAILURE() << "the table list fails with " << error.ErrorCode;
        }
        EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.end()),
                  std::vector<std::string>{"Absence"});
        EXPECT_TRUE(fs::exists(path));
        fs::remove(path);
    }
}

}  // namespace
}  // namespace zeltra
