// A rename or a rebuild killed while it moves a table's files leaves them
// under other names, with notes by which the next open of the table puts
// the move right. Before any open, another process then asks by a name
// whether a table is there, or makes, drops or renames one: whatever the
// kill left under the name is settled first. No committed row or memo is
// lost, the table stands whole under exactly one name (none once a drop of
// it answered ok), and a table made afterwards stays under its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/opened_table.h"
#include "engine/storage/tables/data_directory.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

struct TStoppedMove {
    const char* Label;
    const char* Sql;
    // The kinds of file call the operation is killed just before, each at every count it reaches.
    std::vector<const char*> Kinds;
};

const TStoppedMove kStoppedMoves[] = {
    // Its last rename done, only the notes are left to delete.
    {"rename", "RENAME TABLE Absence TO Renamed", {"rename", "delete"}},
    {"optimise", "OPTIMIZE TABLE Absence", {"rename"}},
    {"optimise without backup", "OPTIMIZE TABLE Absence NOBACKUP", {"rename"}},
    {"alter", "ALTER TABLE Absence ADD Extra INTEGER", {"rename"}},
};

constexpr std::string_view kHolder = "%holder%";

// What another process does next, before any open: statements run in turn,
// kHolder standing for the table whose data file is there (Absence when
// neither Absence nor Renamed has one).
struct TFollowing {
    const char* Label;
    std::vector<std::string> Statements;
};

const TFollowing kFollowing[] = {
    {"a table made under the rename's new name", {"CREATE TABLE Renamed (k INTEGER, notes MEMO)"}},
    {"a rename onward", {"RENAME TABLE Absence TO Third"}},
    {"a drop, then a table made", {"DROP TABLE %holder%", "CREATE TABLE Absence (k INTEGER, notes MEMO)"}},
    {"a table made when none is there", {"CREATE TABLE Absence (k INTEGER, notes MEMO)"}},
};

using cursortest::TablesThere;

// The folder's files that a move keeps only while it runs: its notes and the files of a build's table.
std::vector<std::string> NotesThere(const std::string& folder) {
    std::vector<std::string> notes;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".ren") || name.ends_with(".bld") || name.starts_with("Q")) notes.push_back(name);
    }
    return notes;
}

TEST(StoppedMoveProcesses, OperationsByANameSettleAMoveKilledPartWayAndLoseNothing) {
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    cursortest::CreateAbsenceWithMemos(saved.Path());
    const std::vector<std::string_view> fields = {"Name", "Notes"};
    const std::vector<std::string> rows = cursortest::OpenTable(saved.Path(), "Absence", fields).Rows;
    ASSERT_EQ(rows.size(), 3u);
    const std::string helper = fixtures::HelperPath("cursor_user");
    uint32_t killPoints = 0;
    for (const TStoppedMove& move : kStoppedMoves) {
        for (const char* kind : move.Kinds) {
            bool finished = false;
            for (uint32_t nth = 1; !finished; ++nth) {
                for (const TFollowing& following : kFollowing) {
                    SCOPED_TRACE(testing::Message() << move.Label << " killed before its " << kind << " "
                                                    << nth << ", then " << following.Label);
                    // Killed anew for each: the notes name the folder the operation ran in.
                    ostest::TempFolder folder;
                    ostest::CopyFolderFiles(saved.Path(), folder.Path());
                    {
                        ostest::HelperProcess mover(helper);
                        ASSERT_EQ(mover.Ask("open " + folder.Path()), "ok");
                        const std::string reply = mover.Ask("sqlheld " + std::string(kind) + " " +
                                                            std::to_string(nth) + " " + move.Sql);
                        if (reply != "held") {
                            ASSERT_EQ(reply, "ok");
                            finished = true;
                            break;
                        }
                        mover.Kill();
                    }
                    killPoints += &following == &kFollowing[0] ? 1 : 0;
                    const std::vector<std::string> there = TablesThere(folder.Path());
                    const bool renamedHolds = std::ranges::find(there, "Renamed") != there.end();
                    const std::string holder = renamedHolds ? "Renamed" : "Absence";
                    bool dropped = false;
                    std::set<std::string> created;
                    for (std::string sql : following.Statements) {
                        if (const std::size_t at = sql.find(kHolder); at != std::string::npos)
                            sql.replace(at, kHolder.size(), holder);
                        const std::string outcome = cursortest::RunStatement(folder.Path(), sql);
                        SCOPED_TRACE(sql + ": " + outcome);
                        if (outcome != "ok") continue;
                        if (sql.starts_with("DROP")) dropped = true;
                        if (sql.starts_with("CREATE")) created.insert(sql.substr(13, sql.find(' ', 13) - 13));
                    }

                    std::vector<rtl::ShortString> listed;
                    cursortest::TDatabase(folder.Path()).Database().GetTableNames(listed);
                    std::vector<std::string> tables;
                    for (const rtl::ShortString& name : listed) tables.push_back(name.str());
                    std::sort(tables.begin(), tables.end());
                    EXPECT_EQ(tables, TablesThere(folder.Path())) << "the table list";
                    uint32_t holding = 0;
                    for (const std::string& table : tables) {
                        SCOPED_TRACE(table);
                        const bool made = created.contains(table);
                        for (int open = 0; open < 2; ++open) {
                            const cursortest::TOpened opened = cursortest::OpenTable(
                                folder.Path(), table, made ? std::vector<std::string_view>{"k"} : fields);
                            EXPECT_TRUE(opened.Opened);
                            const bool whole = opened.Rows == rows;
                            if (made) {
                                EXPECT_TRUE(opened.Rows.empty()) << "made afterwards, and holds rows";
                            } else {
                                EXPECT_TRUE(whole) << opened.Rows.size() << " rows, not those committed";
                                holding += open == 0 && whole ? 1 : 0;
                            }
                        }
                        EXPECT_TRUE(cursortest::Verifies(folder.Path(), table));
                    }
                    for (const std::string& table : created)
                        EXPECT_TRUE(std::ranges::find(tables, table) != tables.end())
                            << table << " made, then lost";
                    EXPECT_EQ(holding, dropped ? 0u : 1u) << "tables holding every committed row and memo";
                    EXPECT_EQ(NotesThere(folder.Path()), std::vector<std::string>{});
                }
            }
        }
    }
    EXPECT_GE(killPoints, 15u);
    std::cout << killPoints << " kill points, each followed by " << std::size(kFollowing) << " operations\n";
}

// A copy of a folder where a rename was killed part-way: the notes name the
// folder the rename ran in, and the copy's open finishes the rename in the
// copy, leaving the folder it was copied from as the kill left it.
TEST(StoppedMoveProcesses, ARenameKilledPartWayIsFinishedInACopyOfItsFolderAndNowhereElse) {
    cursortest::StartedEngine();
    ostest::TempFolder killed;
    cursortest::CreateAbsenceWithMemos(killed.Path());
    const std::vector<std::string_view> fields = {"Name", "Notes"};
    const std::vector<std::string> rows = cursortest::OpenTable(killed.Path(), "Absence", fields).Rows;
    {
        ostest::HelperProcess mover(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(mover.Ask("open " + killed.Path()), "ok");
        ASSERT_EQ(mover.Ask("sqlheld rename 3 RENAME TABLE Absence TO Renamed"), "held");
        mover.Kill();
    }
    const auto files = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> left = files(killed.Path());
    ASSERT_TRUE(std::ranges::find(left, "Renamed.dat.ren") != left.end());
    ostest::TempFolder copy;
    ostest::CopyFolderFiles(killed.Path(), copy.Path());

    EXPECT_EQ(cursortest::OpenTable(copy.Path(), "Renamed", fields).Rows, rows);
    EXPECT_EQ(TablesThere(copy.Path()), std::vector<std::string>{"Renamed"});
    EXPECT_EQ(NotesThere(copy.Path()), std::vector<std::string>{});
    EXPECT_EQ(files(killed.Path()), left);
}

}  // namespace
}  // namespace zeltra
