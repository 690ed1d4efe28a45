// A restore cut short by a kill, one run again over what the first left,
// and one that looked at the files while the first held them:
// the table comes back as it was, its stopped commit put back whole with
// the commit's other tables in whichever order they are opened, or as the
// backup has it, and nothing the restore set aside or named outlives the
// next opens. A drop frees the name of a table whose data file a power cut
// left empty; a verification writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/killed_commit.h"
#include "cursor/support/opened_table.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_directory.h"
#include "faults/fault_file_system.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// More steps than any commit here has.
constexpr uint32_t kNeverStopped = 1'000'000;

// The rows of Absence and Leave: both as before the cut commit, or both with it.
using TRows = std::pair<std::vector<std::string>, std::vector<std::string>>;

// A writer's commit of Absence (and Leave, when the case says so), that
// changes a memo over several BLOB blocks: killed at each of its steps,
// Absence's index then damaged so that no restore can put it back first;
// or completed, so that the table restored over differs from the backup
// in the blocks they share.
enum class TCommit { CutAtEachStep, Completed };

struct TStoppedRestoreCase {
    const char* Name;
    const char* Label;
    TCommit Commit;
    bool WithLeave;
    // A first restore killed once its data file is in, before it deletes
    // what it set aside; the restore killed at each rename is run after it.
    bool RestoreAgain;
};

const TStoppedRestoreCase kStoppedRestoreCases[] = {
    {"OverACommitOfTwoTables", "a restore over a commit of Absence and Leave", TCommit::CutAtEachStep, true,
     false},
    {"AgainBesideACutCommit", "a restore run again over a stopped one, beside a cut commit",
     TCommit::CutAtEachStep, false, true},
    {"Again", "a restore run again over a stopped one", TCommit::Completed, false, true},
};

class StoppedRestore : public cursortest::TKilledCommitTest {
protected:
    // A restore of Absence from the backup, killed just before its nth call
    // of a kind on a file; false when it had fewer and completed.
    bool KillRestore(const std::string& folder, const std::string& kind, uint32_t nth) const {
        ostest::HelperProcess restorer(fixtures::HelperPath("cursor_user"));
        EXPECT_EQ(restorer.Ask("open " + folder), "ok");
        const std::string reply =
            restorer.Ask("restoreheld " + kind + " " + std::to_string(nth) + " " + backupFile_ + " Absence");
        if (reply != "held") {
            EXPECT_EQ(reply, "ok");
            return false;
        }
        restorer.Kill();
        return true;
    }

    // Absence's rows, the stopped restore settled by whatever asks for the
    // table first; with remakeIndex, the damaged index file of the table
    // that was, back again, then lost and made anew.
    static std::vector<std::string> AbsenceRows(const std::string& folder, bool remakeIndex) {
        cursortest::TDatabase(folder).Database().TableExists("Absence", false, false);
        if (remakeIndex) fs::remove(folder + "/Absence.idx");
        return cursortest::SortedRows(folder, "Absence", cursortest::kAbsenceFields);
    }

    // Opens the tables in the order given, Leave first or Absence first.
    static TRows RowsOpened(const std::string& folder, bool leaveFirst, bool remakeIndex) {
        TRows rows;
        if (leaveFirst) rows.second = cursortest::SortedRows(folder, "Leave", cursortest::kLeaveFields);
        rows.first = AbsenceRows(folder, remakeIndex);
        if (!leaveFirst) rows.second = cursortest::SortedRows(folder, "Leave", cursortest::kLeaveFields);
        return rows;
    }

    static void ExpectNothingLeftAside(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string ending = entry.path().extension().string();
            EXPECT_TRUE(ending != ".old" && ending != ".rst" && ending != ".sjn") << name << " is left";
        }
    }
};

void PrintTo(const TStoppedRestoreCase& test, std::ostream* out) {
    *out << test.Label;
}

class StoppedRestoreCases : public StoppedRestore,
                            public ::testing::WithParamInterface<TStoppedRestoreCase> {};

// The case's restore killed before each of its renames of a file, then the
// folder opened as its next users do.
TEST_P(StoppedRestoreCases, AKilledRestoreLeavesTheTableAsItWasOrAsTheBackupHasIt) {
    const TStoppedRestoreCase& test = GetParam();
    const std::map<std::string, TRows>& committed = committed_[test.WithLeave];
    const TRows before{committed.at("Absence").first, committed.at("Leave").first};
    const TRows withCommit{committed.at("Absence").second, committed.at("Leave").second};
    const bool cut = test.Commit == TCommit::CutAtEachStep;
    uint32_t checked = 0;
    for (uint32_t step = 1;; ++step) {
        ostest::TempFolder killed;
        ostest::CopyFolderFiles(saved_.Path(), killed.Path());
        if (cursortest::KillAbsenceWriter(killed.Path(), test.WithLeave, cut ? step : kNeverStopped)) {
            cursortest::OverwriteBytes(killed.Path() + "/Absence.idx", 8, 17);
        } else if (cut) {
            break;
        }
        if (test.RestoreAgain) {
            ASSERT_TRUE(KillRestore(killed.Path(), "delete", 1));
            ASSERT_TRUE(fs::exists(killed.Path() + "/Absence.dat.old"))
                << "the first restore set nothing aside";
        }
        for (uint32_t rename = 1;; ++rename) {
            ostest::TempFolder stopped;
            ostest::CopyFolderFiles(killed.Path(), stopped.Path());
            if (!KillRestore(stopped.Path(), "rename", rename)) break;
            for (const bool leaveFirst : {true, false}) {
                if (leaveFirst && !test.WithLeave) continue;
                SCOPED_TRACE(testing::Message()
                             << test.Label << ": the commit " << (cut ? "killed at step " : "completed")
                             << (cut ? std::to_string(step) : "") << ", the restore before its rename "
                             << rename << ", " << (leaveFirst ? "Leave" : "Absence") << " opened first");
                ostest::TempFolder folder;
                ostest::CopyFolderFiles(stopped.Path(), folder.Path());
                TRows rows;
                EXPECT_NO_THROW(rows = RowsOpened(folder.Path(), leaveFirst, !test.RestoreAgain))
                    << "a memo that does not read";
                if (test.RestoreAgain) {
                    EXPECT_EQ(rows.first, backupAbsence_);
                } else {
                    EXPECT_TRUE(rows == before || rows == withCommit)
                        << rows.first.size() << " rows of Absence, " << rows.second.size() << " of Leave";
                }
                EXPECT_TRUE(cursortest::Verifies(folder.Path(), "Absence"));
                if (test.WithLeave) {
                    EXPECT_TRUE(cursortest::Verifies(folder.Path(), "Leave"));
                }
                ExpectNothingLeftAside(folder.Path());
                ++checked;
            }
        }
        if (!cut) break;
    }
    EXPECT_GT(checked, 5u);
    std::cout << checked << " stopped restores opened\n";
}

INSTANTIATE_TEST_SUITE_P(EachCase, StoppedRestoreCases, ::testing::ValuesIn(kStoppedRestoreCases),
                         [](const ::testing::TestParamInfo<TStoppedRestoreCase>& info) {
                             return std::string(info.param.Name);
                         });

// A restore of Absence that looked at the table's files while another
// restore held them, its files staged and just before its first rename,
// and that takes the lock only once that one has been killed before each
// of its renames in turn: what it took for that one's leftovers beside a
// whole table may be the table set aside by then. Absence stands as it
// was or as a backup has it once the waiting restore is done, before any
// open, and nothing is left aside.
TEST_F(StoppedRestore, ARestoreThatWaitedBesideAKilledRestoreLeavesTheTableWhole) {
    const std::string otherBackup = elsewhere_.Path() + "/other.zbk";
    ASSERT_TRUE(cursortest::TDatabase(saved_.Path()).Database().Backup(otherBackup, "", {"Other"}, 0));
    const std::vector<std::string> before = committed_[false].at("Absence").first;
    // What the waiting restore restores from: a backup file that is not
    // there, one of another table only, or the first restore's own.
    const struct {
        const char* Label;
        std::string Backup;
        bool HoldsAbsence;
        const char* Answer;
    } cases[] = {
        {"its backup file missing", elsewhere_.Path() + "/none.zbk", false, "fail 0"},
        {"its backup of Other only", otherBackup, false, "ok"},
        {"its backup of Absence", backupFile_, true, "ok"},
    };
    uint32_t checked = 0;
    for (const auto& test : cases) {
        for (uint32_t kill = 1;; ++kill) {
            SCOPED_TRACE(testing::Message() << "the waiting restore from " << test.Label
                                            << ", the first killed before its rename " << kill);
            ostest::TempFolder folder;
            ostest::CopyFolderFiles(saved_.Path(), folder.Path());
            ostest::HelperProcess first(fixtures::HelperPath("cursor_user"));
            ostest::HelperProcess waiting(fixtures::HelperPath("cursor_user"));
            ASSERT_EQ(first.Ask("open " + folder.Path()), "ok");
            ASSERT_EQ(waiting.Ask("open " + folder.Path()), "ok");
            ASSERT_EQ(first.Ask("restoreheld rename each " + backupFile_ + " Absence"), "held");
            ASSERT_EQ(waiting.Ask("restoreheld lock 1 " + test.Backup + " Absence"), "held");
            std::string reply = "held";
            for (uint32_t rename = 1; rename < kill && reply == "held"; ++rename) reply = first.Ask("go");
            if (reply != "held") {
                EXPECT_EQ(reply, "ok") << "the first restore failed";
                waiting.Kill();
                break;
            }
            first.Kill();
            EXPECT_EQ(waiting.Ask("go"), test.Answer);
            ExpectNothingLeftAside(folder.Path());
            const std::vector<std::string> rows =
                cursortest::SortedRows(folder.Path(), "Absence", cursortest::kAbsenceFields);
            if (test.HoldsAbsence) {
                EXPECT_EQ(rows, backupAbsence_);
            } else {
                EXPECT_TRUE(rows == before || rows == backupAbsence_) << rows.size() << " rows of Absence";
            }
            EXPECT_TRUE(cursortest::Verifies(folder.Path(), "Absence"));
            EXPECT_EQ(cursortest::SortedRows(folder.Path(), "Other", cursortest::kAbsenceFields), otherRows_);
            ++checked;
        }
    }
    EXPECT_GT(checked, 9u);
    std::cout << checked << " waiting restores beside a killed one\n";
}

// A restore of Absence that settled the table's files before it locked,
// and meets behind its locks what another restore, killed once it had set
// the data file aside, left meanwhile; each of its renames in turn then
// fails. The failed restore changes nothing: Absence opens as it was.
TEST_F(StoppedRestore, ARestoreThatFailsOverWhatAKilledRestoreLeftBehindItsLocksChangesNothing) {
    const std::vector<std::string> before = committed_[false].at("Absence").first;
    uint32_t failed = 0;
    for (uint32_t rename = 1;; ++rename) {
        SCOPED_TRACE(testing::Message() << "the restore's rename " << rename << " failing");
        ostest::TempFolder folder;
        ostest::CopyFolderFiles(saved_.Path(), folder.Path());
        bool restored = false;
        bool fired = false;
        {
            cursortest::TDatabase database(folder.Path());
            faults::TFaultFileSystem files;
            faults::TFileSystemScope scope(files);
            files.BeforeNext(faults::TFileOp::Lock, [&] {
                ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
                EXPECT_EQ(other.Ask("open " + folder.Path()), "ok");
                EXPECT_EQ(other.Ask("restoreheld rename 2 " + backupFile_ + " Absence"), "held");
                other.Kill();
            });
            files.Arm({"fail", faults::Op(faults::TFileOp::Rename)}, rename);
            restored = database.Database().Restore(backupFile_, {"Absence"});
            fired = files.Fired();
        }
        // What a failed rename of the restore's own leaves aside, the next open puts back.
        const std::vector<std::string> rows =
            cursortest::SortedRows(folder.Path(), "Absence", cursortest::kAbsenceFields);
        EXPECT_TRUE(cursortest::Verifies(folder.Path(), "Absence"));
        ExpectNothingLeftAside(folder.Path());
        if (!fired) {
            EXPECT_TRUE(restored);
            EXPECT_EQ(rows, backupAbsence_);
            break;
        }
        EXPECT_FALSE(restored) << "a restore that failed reported success";
        EXPECT_EQ(rows, before);
        ++failed;
    }
    EXPECT_GT(failed, 2u);
    std::cout << failed << " failed restores behind a killed one\n";
}

// A writer killed in its commit, then the data file cut to nothing, as a
// power cut leaves a file whose size never reached the disk: the drop
// deletes the table with its journal unread, and the name can be made again.
TEST_F(StoppedRestore, ADropDeletesATableWhoseDataFileIsEmptyWithItsJournal) {
    const std::string folder = saved_.Path();
    ASSERT_TRUE(cursortest::KillAbsenceWriter(folder, false, 3)) << "the commit had fewer steps";
    fs::resize_file(folder + "/Absence.dat", 0);
    EXPECT_EQ(cursortest::RunStatement(folder, "DROP TABLE Absence"), "ok");
    for (const char* file : {"Absence.dat", "Absence.idx", "Absence.blb", "Absence.rjn"})
        EXPECT_FALSE(fs::exists(folder + "/" + file)) << file;
    EXPECT_EQ(cursortest::RunStatement(folder, "CREATE TABLE Absence (Name VARCHAR(20))"), "ok");
    EXPECT_EQ(cursortest::RunStatement(folder, "INSERT INTO Absence VALUES ('Young')"), "ok");
    EXPECT_EQ(cursortest::SortedRows(folder, "Absence", {"Name"}), std::vector<std::string>{"Young"});
}

// An index file cut at its end, shorter than its header and descriptors:
// the verification reports that it cannot read it and writes no byte of
// any file.
TEST_F(StoppedRestore, AVerificationOfATableWithAnIndexFileCutShortWritesNothing) {
    const std::string folder = saved_.Path();
    constexpr uintmax_t kLeft = 3326;
    static_assert(kLeft < TIndexFile::kPagesOffset, "cut within the header and descriptors");
    fs::resize_file(folder + "/Absence.idx", kLeft);
    const std::map<std::string, std::string> files = ostest::FolderFiles(folder);
    EXPECT_EQ(cursortest::RunStatement(folder, "VERIFY TABLE Absence"),
              "fail " + std::to_string(ZELTRA_READERR));
    EXPECT_FALSE(cursortest::Verifies(folder, "Absence"));
    EXPECT_TRUE(ostest::FolderFiles(folder) == files) << "the verification wrote";
}

}  // namespace
}  // namespace zeltra
