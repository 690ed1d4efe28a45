// A rename or a rebuild killed while it moves a table's files leaves them
// under other names, with notes by which the next open of the table puts
// the move right. Before any open, another process then asks by a name
// whether a table is there, or makes, drops or renames one: whatever the
// kill left under the name is settled first. No committed row or memo is
// lost, the table stands whole under exactly one name (none once a drop of
// it answered ok), and a table made afterwards stays under its own name.
//
// The notes name files by the path their folder had when the operation
// ran; the folder may then be copied, moved or reached by another path,
// and its own opens settle the operation there alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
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

// A rebuild, or a move into another folder, killed part-way in a folder
// that is then copied, moved or reached by another path.
struct TElsewhereOperation {
    const char* Label;
    // Where its work tables go (the helper's worktables): "" as by default,
    // "data" or "private" (a private folder of the test's).
    std::string_view Work;
    const char* Held;  // the helper's command, held before its nth file rename
    std::string Arguments;
};

constexpr std::string_view kTarget = "%target%";

const TElsewhereOperation kElsewhere[] = {
    {"optimise", "", "sqlheld", "OPTIMIZE TABLE Absence"},
    {"optimise without backup", "", "sqlheld", "OPTIMIZE TABLE Absence NOBACKUP"},
    {"alter working in the private folder", "private", "sqlheld", "ALTER TABLE Absence ADD Extra INTEGER"},
    {"alter working in the data folder", "data", "sqlheld", "ALTER TABLE Absence ADD Extra INTEGER"},
    {"copy of Other onto Absence", "", "copyheld", "Other Absence"},
    {"move into another folder as Archive", "", "moveheld", "Absence %target% Archive"},
};

// The folders of one kill: the data folder, the private folder of an
// alter, the target of a move, and one to hold copies, the moved folder
// and the other paths.
struct TKilledFolders {
    ostest::TempFolder Data;
    ostest::TempFolder Private;
    ostest::TempFolder Target;
    ostest::TempFolder Aside;
};

// Runs the operation on a copy of saved in the data folder and kills it
// before its nth file rename; false when it finished first.
bool KilledAt(const TElsewhereOperation& operation, uint32_t nth, const std::string& saved,
              const TKilledFolders& folders) {
    ostest::CopyFolderFiles(saved, folders.Data.Path());
    ostest::HelperProcess mover(fixtures::HelperPath("cursor_user"));
    EXPECT_EQ(mover.Ask("open " + folders.Data.Path()), "ok");
    const std::string work =
        operation.Work == "private" ? folders.Private.Path() : std::string(operation.Work);
    if (!work.empty()) {
        EXPECT_EQ(mover.Ask("worktables " + work), "ok");
    }
    std::string arguments = operation.Arguments;
    if (const std::size_t at = arguments.find(kTarget); at != std::string::npos)
        arguments.replace(at, kTarget.size(), folders.Target.Path());
    const std::string reply =
        mover.Ask(std::string(operation.Held) + " rename " + std::to_string(nth) + " " + arguments);
    if (reply != "held") {
        EXPECT_EQ(reply, "ok");
        return false;
    }
    mover.Kill();
    return true;
}

// The folders' tables, as their lists name them, each opened twice: Other
// holds its own rows, and exactly one other table is whole (the rows and
// memos committed, or Other's once copied onto it); no note and no file of
// a build is left.
void ExpectSettled(const std::vector<std::string>& folders, const std::vector<std::string>& rows,
                   const std::vector<std::string>& otherRows) {
    const std::vector<std::string_view> fields = {"Name", "Notes"};
    uint32_t holding = 0;
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        std::vector<rtl::ShortString> listed;
        cursortest::TDatabase(folder).Database().GetTableNames(listed);
        std::vector<std::string> tables;
        for (const rtl::ShortString& name : listed) tables.push_back(name.str());
        std::sort(tables.begin(), tables.end());
        EXPECT_EQ(tables, TablesThere(folder)) << "the table list";
        for (const std::string& table : tables) {
            SCOPED_TRACE(table);
            for (int open = 0; open < 2; ++open) {
                const cursortest::TOpened opened = cursortest::OpenTable(folder, table, fields);
                EXPECT_TRUE(opened.Opened);
                const bool whole = table == "Other" ? opened.Rows == otherRows
                                                    : opened.Rows == rows || opened.Rows == otherRows;
                EXPECT_TRUE(whole) << opened.Rows.size() << " rows, not those committed";
            }
            EXPECT_TRUE(cursortest::Verifies(folder, table));
            holding += table == "Other" ? 0 : 1;
        }
        EXPECT_EQ(NotesThere(folder), std::vector<std::string>{});
    }
    EXPECT_EQ(holding, 1u) << "tables holding the table's rows";
}

TEST(StoppedMoveProcesses, ARebuildOrMoveKilledPartWayIsSettledInACopiedMovedOrOtherPathFolderAlone) {
    namespace fs = std::filesystem;
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    cursortest::CreateAbsenceWithMemos(saved.Path());
    ASSERT_EQ(cursortest::RunStatement(saved.Path(), "RENAME TABLE Absence TO Other"), "ok");
    ASSERT_EQ(cursortest::RunStatement(saved.Path(), "UPDATE Other SET Notes = 'copied onto Absence'"), "ok");
    cursortest::CreateAbsenceWithMemos(saved.Path());
    const std::vector<std::string_view> fields = {"Name", "Notes"};
    const std::vector<std::string> rows = cursortest::OpenTable(saved.Path(), "Absence", fields).Rows;
    const std::vector<std::string> otherRows = cursortest::OpenTable(saved.Path(), "Other", fields).Rows;
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_NE(rows, otherRows);
    uint32_t killPoints = 0;
    for (const TElsewhereOperation& operation : kElsewhere) {
        const bool intoTarget = operation.Arguments.find(kTarget) != std::string::npos;
        bool finished = false;
        for (uint32_t nth = 1; !finished; ++nth) {
            // An open settles the kill's leftovers, so each way out has a kill of its own.
            for (int half = 0; half < 2 && !finished; ++half) {
                SCOPED_TRACE(testing::Message() << operation.Label << " killed before its rename " << nth);
                const TKilledFolders folders;
                if (!KilledAt(operation, nth, saved.Path(), folders)) {
                    finished = true;
                    break;
                }
                killPoints += half;
                const std::string& data = folders.Data.Path();
                if (intoTarget) {
                    // The two notes name the folders by paths the other path is not.
                    const std::string other = folders.Aside / "other";
                    fs::create_directory_symlink(half == 0 ? data : folders.Target.Path(), other);
                    SCOPED_TRACE(half == 0 ? "the data folder by another path"
                                           : "the target by another path");
                    ExpectSettled(
                        half == 0 ? std::vector{other, folders.Target.Path()} : std::vector{other, data},
                        rows, otherRows);
                    continue;
                }
                const auto copyOf = [&](const char* name) {
                    const std::string copy = folders.Aside / name;
                    fs::create_directory(copy);
                    ostest::CopyFolderFiles(data, copy);
                    return copy;
                };
                const std::map<std::string, std::string> work = ostest::FolderFiles(folders.Private.Path());
                if (half == 0) {
                    const std::string copy = copyOf("copy");
                    const std::string moved = copyOf("moved");
                    const std::map<std::string, std::string> original = ostest::FolderFiles(data);
                    {
                        SCOPED_TRACE("moved, its first path gone");
                        const std::string away = folders.Aside / "away";
                        fs::rename(data, away);
                        ExpectSettled({moved}, rows, otherRows);
                        fs::rename(away, data);
                    }
                    {
                        SCOPED_TRACE("copied");
                        ExpectSettled({copy}, rows, otherRows);
                        EXPECT_TRUE(ostest::FolderFiles(data) == original) << "the original folder changed";
                    }
                    EXPECT_TRUE(ostest::FolderFiles(folders.Private.Path()) == work)
                        << "the private folder changed";
                    continue;
                }
                const std::string copy = copyOf("copy");
                {
                    SCOPED_TRACE("by another path");
                    const std::string other = folders.Aside / "other";
                    fs::create_directory_symlink(data, other);
                    ExpectSettled({other}, rows, otherRows);
                    EXPECT_EQ(NotesThere(folders.Private.Path()), std::vector<std::string>{});
                }
                // A note without backups drops the kept files: those of a later optimise of the original are
                // not its own.
                if (!operation.Arguments.ends_with("NOBACKUP")) continue;
                SCOPED_TRACE("copied, then the original settled and optimised keeping a backup");
                ASSERT_EQ(cursortest::RunStatement(data, "OPTIMIZE TABLE Absence"), "ok");
                const std::map<std::string, std::string> original = ostest::FolderFiles(data);
                ExpectSettled({copy}, rows, otherRows);
                EXPECT_TRUE(ostest::FolderFiles(data) == original) << "the original folder changed";
            }
        }
    }
    EXPECT_GE(killPoints, 20u);
    std::cout << killPoints << " kill points, each killed twice\n";
}

// A build's note as builds wrote it before it named its folder: the
// temporary name alone, or with a replacement's seven lines. In the folder
// it was written in, it settles as it always did.
TEST(StoppedMoveProcesses, ABuildNoteOfTheOlderLayoutSettlesInTheFolderItWasWrittenIn) {
    namespace fs = std::filesystem;
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    cursortest::CreateAbsenceWithMemos(saved.Path());
    const std::vector<std::string_view> fields = {"Name", "Notes"};
    const std::vector<std::string> rows = cursortest::OpenTable(saved.Path(), "Absence", fields).Rows;
    struct TOlderNote {
        const char* Label;
        bool Replacing;
        bool OwnFilesKept;  // moved to the backup names, as by the replacement's first renames
        const char* Last;
        std::vector<std::string> BackupsLeft;
    };
    const TOlderNote notes[] = {
        {"the temporary name alone", false, false, "", {}},
        {"a replacement stopped with the table's files kept", true, true, "drop", {}},
        {"a replacement done, its backups to stay",
         true,
         false,
         "keep",
         {"Absence.bbk", "Absence.dbk", "Absence.ibk"}},
        {"a replacement done, its backups to go", true, false, "drop", {}},
    };
    for (const TOlderNote& older : notes) {
        SCOPED_TRACE(older.Label);
        ostest::TempFolder folder;
        ostest::CopyFolderFiles(saved.Path(), folder.Path());
        const std::string base = folder.Path() + "/";
        const std::pair<const char*, const char*> extensions[] = {
            {".dat", ".dbk"}, {".idx", ".ibk"}, {".blb", ".bbk"}};
        std::string own;
        std::string kept;
        for (const auto& [ownExt, keptExt] : extensions) {
            fs::copy_file(base + "Absence" + ownExt, base + "Qvm_1_0" + ownExt);
            if (older.Replacing) fs::copy_file(base + "Absence" + ownExt, base + "Absence" + keptExt);
            if (older.OwnFilesKept) fs::remove(base + "Absence" + ownExt);
            own += base + "Absence" + ownExt + "\n";
            kept += base + "Absence" + keptExt + "\n";
        }
        ostest::WriteText(base + "Absence.dat.bld",
                          base + "Qvm_1_0\n" + (older.Replacing ? own + kept + older.Last + "\n" : ""));

        EXPECT_EQ(cursortest::OpenTable(folder.Path(), "Absence", fields).Rows, rows);
        EXPECT_EQ(TablesThere(folder.Path()), std::vector<std::string>{"Absence"});
        EXPECT_EQ(NotesThere(folder.Path()), std::vector<std::string>{});
        std::vector<std::string> backups;
        for (const auto& entry : fs::directory_iterator(folder.Path())) {
            if (entry.path().extension().string().ends_with("bk")) backups.push_back(entry.path().filename());
        }
        std::sort(backups.begin(), backups.end());
        EXPECT_EQ(backups, older.BackupsLeft);
    }
}

}  // namespace
}  // namespace zeltra
