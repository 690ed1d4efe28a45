// A rebuild that runs in another process, held just before its rebuilt
// files move into place: what it built under its temporary name is its own
// while the process lives, whoever opens the table meanwhile, and a leftover
// for the next open once the process is killed. Killed while the table's
// files change names, it leaves the table whole for the next plain open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/opened_table.h"
#include "engine/foundation/core/data_engine.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// The table's read lock, which a rebuild that moves its files holds, tried once.
class TReadLockTriedOnce {
public:
    TReadLockTriedOnce() { engine_.TableReadLockRetryCount = 0; }
    ~TReadLockTriedOnce() { engine_.TableReadLockRetryCount = retries_; }
    TReadLockTriedOnce(const TReadLockTriedOnce&) = delete;
    TReadLockTriedOnce& operator=(const TReadLockTriedOnce&) = delete;

private:
    TDataEngine& engine_ = GetDataEngine();
    const uint16_t retries_ = engine_.TableReadLockRetryCount;
};

// A table, opened as the next user of the folder opens it.
cursortest::TOpened OpenPlainly(const std::string& folder, const std::string& table,
                                const std::vector<std::string_view>& fields = {"Name"}) {
    const TReadLockTriedOnce once;
    return cursortest::OpenTable(folder, table, fields);
}

cursortest::TOpened OpenLeave(const std::string& folder) {
    return OpenPlainly(folder, "Leave");
}

// The folder's table list, as a process that has not opened any table reads it.
std::vector<rtl::ShortString> ListedTables(const std::string& folder) {
    cursortest::TDatabase database(folder);
    std::vector<rtl::ShortString> tables;
    database.Database().GetTableNames(tables);
    return tables;
}

TEST(RebuildProcesses, AnOpenLeavesARunningRebuildAloneAndClearsOneWhoseProcessWasKilled) {
    cursortest::StartedEngine();
    const std::vector<std::string> rows = {"Brown", "Jones", "Smith"};
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "running");
        ostest::TempFolder folder;
        {
            cursortest::TDatabase database(folder.Path());
            cursortest::CreateLeave(database, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
        }
        ostest::HelperProcess builder(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(builder.Ask("open " + folder.Path()), "ok");
        ASSERT_EQ(builder.Ask("optimizeheld Leave"), "held");
        const std::vector<std::string> built = cursortest::BuildFiles(folder.Path());
        ASSERT_GE(built.size(), 3u) << "the rebuilt table's files and the note";

        const cursortest::TOpened meanwhile = OpenLeave(folder.Path());
        EXPECT_EQ(cursortest::BuildFiles(folder.Path()), built);
        EXPECT_EQ(meanwhile.Log, std::vector<std::string>{});
        if (killed) {
            builder.Kill();
        } else {
            EXPECT_EQ(builder.Ask("go"), "ok");
        }

        const cursortest::TOpened after = OpenLeave(folder.Path());
        EXPECT_EQ(after.Rows, rows);
        EXPECT_EQ(cursortest::BuildFiles(folder.Path()), std::vector<std::string>{});
        const bool cleared = after.Log.size() == 1 &&
                             after.Log[0].find("Files of table Leave left under Q") == 0 &&
                             after.Log[0].ends_with("by an interrupted operation deleted");
        EXPECT_EQ(cleared, killed) << testing::PrintToString(after.Log);
    }
}

// An optimise killed just before each flush and each rename of its files in
// turn, with and without a backup: another process then opens the table
// plainly and reads every row; the backup set is there only beside the
// rebuilt table and only when kept; nothing of the build is left, nor in the
// table list, which names no table of the build even before that open.
TEST(RebuildProcesses, AnOptimiseKilledWhileItsFilesMoveLeavesTheTableWholeForAPlainOpen) {
    cursortest::StartedEngine();
    const std::vector<std::string> rows = {"Brown", "Jones", "Smith"};
    for (const auto& [keep, kind] : {std::pair{false, "flush"}, {true, "flush"}, {true, "rename"}}) {
        int32_t killed = 0;
        for (uint32_t nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message()
                         << (keep ? "keeping a backup" : "without backup") << ", " << kind << " " << nth);
            ostest::TempFolder folder;
            {
                cursortest::TDatabase database(folder.Path());
                cursortest::CreateLeave(database, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
            }
            const std::string dataFile = folder / "Leave.dat";
            const uint64_t oldData = cursortest::FileIdentity(dataFile);
            {
                ostest::HelperProcess builder(fixtures::HelperPath("cursor_user"));
                ASSERT_EQ(builder.Ask("open " + folder.Path()), "ok");
                const std::string reply = builder.Ask("optimizeheld Leave " + std::string(kind) + " " +
                                                      std::to_string(nth) + (keep ? " keep" : ""));
                if (reply != "held") {
                    ASSERT_EQ(reply, "ok");
                    break;
                }
                builder.Kill();
                ++killed;
            }
            for (const rtl::ShortString& table : ListedTables(folder.Path()))
                EXPECT_EQ(table, rtl::ShortString("Leave")) << "listed before the table's next open";
            ostest::HelperProcess reader(fixtures::HelperPath("cursor_user"));
            ASSERT_EQ(reader.Ask("open " + folder.Path()), "ok");
            EXPECT_EQ(reader.Ask("opencursor Leave"), "ok");
            EXPECT_EQ(reader.Ask("count"), "ok 3");

            EXPECT_EQ(OpenLeave(folder.Path()).Rows, rows);
            EXPECT_EQ(cursortest::BuildFiles(folder.Path()), std::vector<std::string>{});
            EXPECT_EQ(ListedTables(folder.Path()), std::vector<rtl::ShortString>{"Leave"});
            const bool backupKept = cursortest::FileIdentity(dataFile) != oldData && keep;
            for (const char* backup : {"Leave.dbk", "Leave.ibk"})
                EXPECT_EQ(std::filesystem::exists(folder / backup), backupKept) << backup;
        }
        EXPECT_GE(killed, 3);
    }
}

// The files of the folder that are neither Absence's own, its journal nor the lock file.
std::vector<std::string> FilesBesideAbsence(const std::string& folder) {
    const std::vector<std::string> own = {"Absence.dat", "Absence.idx", "Absence.blb", "Absence.rjn",
                                          "zeltra.lck"};
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::ranges::find(own, name) == own.end()) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// An optimise stopped just before its files move, or in the middle of their
// move, is cleared by another process's open, held in turn before each
// delete and each open of a file it makes, while a third process starts an
// optimise of its own, killed in turn before each rename of its files. No
// process ever deletes the note of another's build: the next plain open
// finds the table whole under its own name, every memo in its own BLOB
// file, no table of a build in the table list, and after two opens nothing
// of either build is left.
TEST(RebuildProcesses, AStoppedBuildClearedWhileANewOneStartsLeavesTheTableWholeForAPlainOpen) {
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    cursortest::CreateAbsenceWithMemos(saved.Path());
    const std::vector<std::string> rows = OpenPlainly(saved.Path(), "Absence", {"Name", "Notes"}).Rows;
    ASSERT_EQ(rows.size(), 3u);
    const std::string helper = fixtures::HelperPath("cursor_user");
    uint32_t runs = 0;
    uint32_t killedBuilds = 0;
    for (const uint32_t stoppedAt : {1u, 4u}) {
        for (const char* kind : {"delete", "open"}) {
            bool openerDone = false;
            for (uint32_t nth = 1; !openerDone; ++nth) {
                for (uint32_t rename = 1;; ++rename) {
                    SCOPED_TRACE(testing::Message()
                                 << "first build stopped at rename " << stoppedAt << ", opener held at "
                                 << kind << " " << nth << ", second build killed at rename " << rename);
                    ostest::TempFolder folder;
                    ostest::CopyFolderFiles(saved.Path(), folder.Path());
                    {
                        ostest::HelperProcess first(helper);
                        ASSERT_EQ(first.Ask("open " + folder.Path()), "ok");
                        ASSERT_EQ(first.Ask("optimizeheld Absence rename " + std::to_string(stoppedAt)),
                                  "held");
                        first.Kill();
                    }
                    ostest::HelperProcess opener(helper);
                    ASSERT_EQ(opener.Ask("open " + folder.Path()), "ok");
                    const std::string held =
                        opener.Ask("openheld Absence " + std::string(kind) + " " + std::to_string(nth));
                    if (held != "held") {
                        EXPECT_EQ(held, "ok");
                        openerDone = true;
                        break;
                    }
                    ++runs;
                    std::string second;
                    {
                        ostest::HelperProcess builder(helper);
                        ASSERT_EQ(builder.Ask("open " + folder.Path()), "ok");
                        // The opener holds the table's locks while it is held: no use waiting for them.
                        ASSERT_EQ(builder.Ask("tablelocksonce"), "ok");
                        second = builder.Ask("optimizeheld Absence rename " + std::to_string(rename));
                        if (second == "held") {
                            builder.Kill();
                            ++killedBuilds;
                        }
                    }
                    EXPECT_EQ(opener.Ask("go"), "ok");

                    for (const rtl::ShortString& table : ListedTables(folder.Path()))
                        EXPECT_EQ(table, rtl::ShortString("Absence"))
                            << "listed before the table's next open";
                    EXPECT_EQ(OpenPlainly(folder.Path(), "Absence", {"Name", "Notes"}).Rows, rows);
                    EXPECT_EQ(OpenPlainly(folder.Path(), "Absence", {"Name", "Notes"}).Rows, rows);
                    EXPECT_EQ(FilesBesideAbsence(folder.Path()), std::vector<std::string>{});
                    EXPECT_EQ(ListedTables(folder.Path()), std::vector<rtl::ShortString>{"Absence"});
                    // Refused, or done before it reached this rename.
                    if (second != "held") break;
                }
            }
        }
    }
    EXPECT_GT(killedBuilds, 3u);
    std::cout << runs << " clearing opens held, " << killedBuilds
              << " second builds killed while moving files\n";
}

}  // namespace
}  // namespace zeltra
