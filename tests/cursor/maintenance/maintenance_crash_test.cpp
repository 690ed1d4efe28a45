// A crash right after an operation that writes a table anew: the files that
// took the table's name (or that a repair keeps as the table's copy) were on
// the disk before anything made them the only copy, so the rows are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "cursor/support/cursor_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "cursor/support/opened_table.h"
#include "cursor/support/row_texts.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/backup/database_backup.h"
#include "engine/storage/tables/table_file_moves.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Leave with three rows, Archive with one and Old, a table of an older
// format with two, all on the disk before the operation starts.
void MakeTables(const std::string& folder) {
    cursortest::TDatabase database(folder);
    cursortest::CreateLeave(database, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    std::unique_ptr<TDataCursor> archive = database.NewCursor("Archive", true);
    TTableDesign design = cursortest::LeaveDesign();
    archive->CreateTable(design, true);
    cursortest::PostLeaveRow(*archive, "Old", 1);
    archive->CloseCursor();
    cursortest::TOldTable old;
    old.Version = 4;
    old.Fields = {{.Name = "Name", .Type = fieldtype::String, .Size = 20}};
    old.Rows = {{.Values = {std::string("Smith")}}, {.Values = {std::string("Jones")}}};
    old.DefaultPrimary = true;
    cursortest::WriteOldTable(folder, "Old", old);
}

TEST(MaintenanceCrash, TheTableAnOperationWroteSurvivesACrashRightAfterIt) {
    cursortest::StartedEngine();
    struct TCase {
        const char* Name;
        // Runs the operation; returns the table to read afterwards.
        std::function<std::string(cursortest::TDatabase&)> Run;
        int32_t Rows;
    };
    const std::vector<TCase> cases = {
        {"optimise",
         [](cursortest::TDatabase& database) {
             database.NewCursor("Leave", true)->OptimizeTable("", true, false);
             return std::string("Leave");
         },
         3},
        {"optimise keeping a backup",
         [](cursortest::TDatabase& database) {
             database.NewCursor("Leave", true)->OptimizeTable("", false, false);
             return std::string("Leave");
         },
         3},
        {"alter with a restructure",
         [](cursortest::TDatabase& database) {
             std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
             cursor->OpenCursor();
             TTableDesign design = DesignOf(*cursor);
             cursor->CloseCursor();
             design.Fields[0].SetDeclaredSize(30);
             cursor->AlterTable(design, true, false, false);
             return std::string("Leave");
         },
         3},
        {"copy over an existing table",
         [](cursortest::TDatabase& database) {
             std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
             cursor->OpenCursor();
             cursor->CopyTable("", "Archive", true, false);
             return std::string("Archive");
         },
         3},
        {"upgrade",
         [](cursortest::TDatabase& database) {
             database.NewCursor("Old", true)->UpgradeTable(false, false);
             return std::string("Old");
         },
         2},
    };
    faults::TFaultFileSystem faults;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        ostest::TempFolder folder;
        MakeTables(folder.Path());
        faults::TFileSystemScope scope(faults);
        std::string table;
        {
            cursortest::TDatabase database(folder.Path());
            table = test.Run(database);
        }
        faults.Crash();
        cursortest::TDatabase database(folder.Path());
        std::unique_ptr<TDataCursor> reader = database.NewCursor(table);
        ASSERT_NO_THROW(reader->OpenCursor());
        EXPECT_EQ(reader->GetRecordCount(), test.Rows);
        EXPECT_EQ(cursortest::RowTexts(*reader, {"Name"}).size(), static_cast<std::size_t>(test.Rows));
    }
}

// Leave, Archive and Old as MakeTables makes them, and Memo, Leave's fields
// with a BLOB field, with two rows.
void MakeMoveTables(const std::string& folder) {
    MakeTables(folder);
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> memo = database.NewCursor("Memo", true);
    TTableDesign design = cursortest::LeaveDesign();
    design.Fields.push_back(cursortest::Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo));
    memo->CreateTable(design, true);
    cursortest::PostLeaveRow(*memo, "Smith", 3);
    cursortest::PostLeaveRow(*memo, "Jones", 5);
    cursortest::TOldTable bare;
    bare.Version = 4;
    bare.Fields = {{.Name = "Name", .Type = fieldtype::String, .Size = 20}};
    bare.Rows = {{.Values = {std::string("Smith")}}, {.Values = {std::string("Jones")}}};
    bare.DefaultPrimary = true;
    bare.WithIndexFile = false;
    cursortest::WriteOldTable(folder, "Bare", bare);
}

// The names that keep a table's files while a move replaces them.
constexpr std::initializer_list<const char*> kKeptExtensions = {".dbk", ".ibk", ".bbk",
                                                                ".dup", ".iup", ".bup"};

// The files of the table under one set of extensions that exist.
std::vector<std::string> FilesOf(const std::string& folder, const std::string& table,
                                 std::initializer_list<const char*> extensions) {
    std::vector<std::string> found;
    for (const char* extension : extensions)
        if (std::filesystem::exists(folder + "/" + table + extension)) found.emplace_back(extension);
    return found;
}

// Whether files of a new table are left under a temporary name.
bool TemporaryFilesIn(const std::string& folder) {
    const std::vector<std::string> found = cursortest::BuildFiles(folder);
    return std::any_of(found.begin(), found.end(), [](const std::string& name) { return name[0] == 'Q'; });
}

// The machine stops at each step of each operation that moves a rebuilt
// table into an old one's place, or the disk fills up there and every write
// fails from then on. The next plain open finds the table whole under its
// name and says in the log what it put back or deleted: the table opens
// with every row it had before or every row the operation wrote, indexes
// and all; beside the old table no file is left under a kept name, beside
// the rebuilt one the whole set the operation keeps. An upgrade that did
// not finish leaves the old table alone, as it was. Nothing the build made
// under its temporary name outlives that open, nor is it in the table list.
TEST(MaintenanceCrash, ACrashOrAFullDiskAtAnyStepOfAFileMoveLeavesTheWholeTableUnderItsNames) {
    cursortest::StartedEngine();
    struct TCase {
        const char* Name;
        std::function<void(cursortest::TDatabase&)> Run;
        const char* Table;
        std::set<int32_t> Rows;  // before and after
        // The files the operation keeps under the backup or upgrade names.
        std::size_t KeptFiles;
    };
    const auto alter = [](const char* table, const std::function<void(TTableDesign&)>& change) {
        return [table, change](cursortest::TDatabase& database) {
            std::unique_ptr<TDataCursor> cursor = database.NewCursor(table, true);
            cursor->OpenCursor();
            TTableDesign design = DesignOf(*cursor);
            cursor->CloseCursor();
            change(design);
            cursor->AlterTable(design, true, false, false);
        };
    };
    const std::vector<TCase> cases = {
        {"optimise",
         [](auto& db) { db.NewCursor("Leave", true)->OptimizeTable("", true, false); },
         "Leave",
         {3},
         0},
        {"optimise keeping a backup",
         [](auto& db) { db.NewCursor("Memo", true)->OptimizeTable("", false, false); },
         "Memo",
         {2},
         3},
        {"alter with a restructure",
         alter("Memo", [](TTableDesign& design) { design.Fields[0].SetDeclaredSize(30); }),
         "Memo",
         {2},
         0},
        {"alter adding a BLOB field",
         alter("Leave",
               [](TTableDesign& design) {
                   design.Fields.push_back(
                       cursortest::Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo));
               }),
         "Leave",
         {3},
         0},
        {"copy over an existing table",
         [](auto& db) {
             std::unique_ptr<TDataCursor> cursor = db.NewCursor("Leave");
             cursor->OpenCursor();
             cursor->CopyTable("", "Archive", true, false);
         },
         "Archive",
         {1, 3},
         0},
        {"upgrade", [](auto& db) { db.NewCursor("Old", true)->UpgradeTable(false, false); }, "Old", {2}, 2},
        {"upgrade of a table without an index file",
         [](auto& db) { db.NewCursor("Bare", true)->UpgradeTable(false, false); },
         "Bare",
         {2},
         1},
    };
    // Writes that fail from a step on are swept with a stride, to keep the test short.
    const struct {
        faults::TFault Fault;
        uint32_t Stride;
    } stops[] = {
        {cursortest::MachineDown(), 1},
        {{"disk full", faults::TFileOp::Write | faults::TFileOp::Flush | faults::TFileOp::Truncate, false,
          os::TOSError::NoSpace, true},
         3},
    };
    ostest::TempFolder saved;
    MakeMoveTables(saved.Path());
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    for (const auto& stop : stops) {
        for (const TCase& test : cases) {
            SCOPED_TRACE(std::string(test.Name) + ", " + stop.Fault.Name);
            ostest::TempFolder live;
            const std::string dataFile = live / (std::string(test.Table) + ".dat");
            uint64_t oldData = 0;
            int32_t putBack = 0;
            int32_t cleared = 0;
            const uint32_t runs = cursortest::ForEachCrashStep(
                faults,
                [&](uint32_t step) {
                    for (const auto& entry : std::filesystem::directory_iterator(live.Path()))
                        std::filesystem::remove(entry.path());
                    for (const auto& entry : std::filesystem::directory_iterator(saved.Path()))
                        std::filesystem::copy_file(entry.path(), live / entry.path().filename().string());
                    oldData = cursortest::FileIdentity(dataFile);
                    cursortest::TDatabase database(live.Path());
                    database.Session().SetPrivateDirectory(live.Path());
                    // A lock the dead disk refuses is not waited for.
                    database.Session().SetLockRetryCount(0);
                    faults.Arm(stop.Fault, step);
                    try {
                        test.Run(database);
                    } catch (const std::exception&) {
                    }
                },
                [&](uint32_t) {
                    try {
                        cursortest::TDatabase database(live.Path());
                        std::vector<std::string> lines;
                        std::unique_ptr<TDataCursor> reader = database.NewCursor(test.Table, true);
                        reader->SetLogMessageCallback(
                            {[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
                        const auto kept = [&] {
                            return FilesOf(live.Path(), test.Table, kKeptExtensions).size();
                        };
                        const std::size_t keptBefore = kept();
                        const bool leftBuiltFiles = TemporaryFilesIn(live.Path());
                        // An upgrade that never finished leaves the old table, which does not open.
                        bool opened = true;
                        try {
                            reader->OpenCursor();
                        } catch (const EZELTRAEngineError& error) {
                            if (error.ErrorCode != ZELTRA_OLDVERSION) throw;
                            opened = false;
                        }
                        const auto logged = [&](const char* text) {
                            return std::any_of(lines.begin(), lines.end(), [text](const std::string& line) {
                                return line.find(text) != std::string::npos;
                            });
                        };
                        const bool putBackLogged = logged("after an interrupted move");
                        // Every file taken off a kept name is told of, also when the open fails afterwards.
                        if (kept() < keptBefore) {
                            EXPECT_TRUE(putBackLogged || logged("Incomplete backup files") ||
                                        logged("by an interrupted operation deleted"))
                                << keptBefore;
                        }
                        putBack += putBackLogged ? 1 : 0;
                        EXPECT_EQ(cursortest::BuildFiles(live.Path()), std::vector<std::string>{});
                        if (leftBuiltFiles) {
                            EXPECT_TRUE(logged("by an interrupted operation deleted") ||
                                        logged("after an interrupted rename"));
                        }
                        cleared += leftBuiltFiles ? 1 : 0;
                        std::vector<rtl::ShortString> tables;
                        database.Database().GetTableNames(tables);
                        for (const rtl::ShortString& name : tables)
                            EXPECT_NE(name.view()[0], 'Q') << name.str();
                        const bool rebuilt = cursortest::FileIdentity(dataFile) != oldData;
                        EXPECT_EQ(kept(), rebuilt ? test.KeptFiles : 0u);
                        if (!opened) {
                            // The old table as it was, file for file.
                            for (const char* extension : {".dat", ".idx", ".blb"}) {
                                const std::string file = test.Table + std::string(extension);
                                EXPECT_EQ(ostest::ReadText(live / file), ostest::ReadText(saved / file))
                                    << file;
                            }
                            return;
                        }
                        EXPECT_TRUE(test.Rows.contains(reader->GetRecordCount())) << reader->GetRecordCount();
                        EXPECT_EQ(cursortest::RowTexts(*reader, {"Name"}).size(),
                                  static_cast<std::size_t>(reader->GetRecordCount()));
                        reader->CloseCursor();
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << e.what();
                    }
                },
                stop.Stride);
            if (stop.Stride == 1) {
                EXPECT_GT(putBack, 0);
                EXPECT_GT(cleared, 0);
            }
            std::cout << test.Name << ", " << stop.Fault.Name << ": " << runs << " runs, " << putBack
                      << " tables put back, " << cleared << " builds cleared\n";
        }
    }
}

// Repair keeps a copy of the files as they were before it changes them:
// the copy is on the disk before the first change, also when the machine
// stops right after the repair.
TEST(MaintenanceCrash, TheCopiesARepairKeepsAreOnTheDiskBeforeItChangesAnything) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    MakeTables(folder.Path());
    const std::string data = ostest::ReadText(folder / "Leave.dat");
    const std::string index = ostest::ReadText(folder / "Leave.idx");
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    {
        cursortest::TDatabase database(folder.Path());
        database.NewCursor("Leave", true)->RepairTable(false, false, false, false, true, false);
    }
    faults.Crash();
    EXPECT_EQ(ostest::ReadText(folder / "Leave.dbk"), data);
    EXPECT_EQ(ostest::ReadText(folder / "Leave.ibk"), index);
}

// Table operations cut by the machine going down at each of their steps:
// the next open finds every table they touch whole under one name, as it
// was before or as the operation left it, says in the log what it put back,
// and leaves nothing under a name of the operation's own. A backup another
// operation kept stays as it was.

// The names in folder that end in one of the endings.
std::vector<std::string> FilesEndingIn(const std::string& folder, const std::vector<std::string>& endings) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        for (const std::string& ending : endings)
            if (name.size() >= ending.size() &&
                name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
                found.push_back(name);
    }
    return found;
}

// Memo: Leave's fields and a BLOB field, with the rows given.
void MakeMemo(cursortest::TDatabase& database, std::initializer_list<const char*> names) {
    std::unique_ptr<TDataCursor> memo = database.NewCursor("Memo", true);
    TTableDesign design = cursortest::LeaveDesign();
    design.Fields.push_back(cursortest::Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo));
    memo->CreateTable(design, true);
    int32_t days = 0;
    for (const char* name : names) cursortest::PostLeaveRow(*memo, name, ++days);
    memo->CloseCursor();
}

using cursortest::OpenTable;
using cursortest::TOpened;

// Runs operation on a copy of saved at every step of it, the machine going
// down there, and hands the copy to check.
uint32_t CrashEveryStep(faults::TFaultFileSystem& faults, const std::string& saved, const std::string& live,
                        const std::function<void(cursortest::TDatabase&)>& operation,
                        const std::function<void(uint32_t step)>& check) {
    return cursortest::ForEachCrashStep(
        faults,
        [&](uint32_t step) {
            ostest::CopyFolderFiles(saved, live);
            cursortest::TDatabase database(live);
            database.Session().SetPrivateDirectory(live);
            // A lock the dead disk refuses is not waited for.
            database.Session().SetLockRetryCount(0);
            faults.Arm(cursortest::MachineDown(), step);
            try {
                operation(database);
            } catch (const std::exception&) {
            }
        },
        [&](uint32_t step) {
            try {
                check(step);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        });
}

const std::vector<std::string> kMemoRows = {"Jones", "Smith"};

// CrashEveryStep on Memo with kMemoRows, the one table of its folder;
// check is given the folder each run leaves.
uint32_t CrashEveryStepOnMemo(const std::function<void(cursortest::TDatabase&)>& operation,
                              const std::function<void(const std::string& folder, uint32_t step)>& check) {
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    {
        cursortest::TDatabase database(saved.Path());
        MakeMemo(database, {"Smith", "Jones"});
    }
    ostest::TempFolder live;
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    return CrashEveryStep(faults, saved.Path(), live.Path(), operation,
                          [&](uint32_t step) { check(live.Path(), step); });
}

TEST(TableOperationsCrash, ARenameCutAtAnyStepLeavesTheTableWholeUnderOneOfItsNames) {
    int32_t finished = 0;
    const uint32_t runs = CrashEveryStepOnMemo(
        [](auto& db) { db.NewCursor("Memo")->RenameTable("Renamed"); },
        [&](const std::string& folder, uint32_t step) {
            const bool split = !FilesEndingIn(folder, {"Memo.dat", "Memo.idx", "Memo.blb"}).empty() &&
                               !FilesEndingIn(folder, {"Renamed.dat", "Renamed.idx", "Renamed.blb"}).empty();
            // Either name may be the first the next open asks for.
            const std::string first = step % 2 == 0 ? "Memo" : "Renamed";
            const std::string second = step % 2 == 0 ? "Renamed" : "Memo";
            const TOpened a = OpenTable(folder, first);
            const TOpened b = OpenTable(folder, second);
            EXPECT_NE(a.Opened, b.Opened);
            EXPECT_EQ(a.Opened ? a.Rows : b.Rows, kMemoRows);
            const std::string gone = a.Opened ? second : first;
            EXPECT_EQ(FilesEndingIn(folder, {gone + ".dat", gone + ".idx", gone + ".blb"}),
                      std::vector<std::string>{});
            EXPECT_EQ(FilesEndingIn(folder, {".ren"}), std::vector<std::string>{});
            const bool logged =
                a.Logged("after an interrupted rename") || b.Logged("after an interrupted rename");
            if (split) {
                EXPECT_TRUE(logged);
            }
            finished += logged ? 1 : 0;
        });
    EXPECT_GT(finished, 0);
    std::cout << "rename: " << runs << " crashes, " << finished << " renames finished by an open\n";
}

// The notes of a rename from Spare to Memo that outlived it, with a table
// whole under each name (Spare a table without BLOB fields): an open of
// Memo moves no file of either table and deletes the notes.
TEST(TableOperationsCrash, NotesOfARenameThatOutlivedItMoveNoFileOfATableThatStandsWhole) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    std::string directory;
    {
        cursortest::TDatabase database(folder.Path());
        MakeMemo(database, {"Smith", "Jones"});
        cursortest::CreateLeave(database, {{"Brown", 1}});
        directory = database.Database().Directory().str();
    }
    for (const char* extension : {".dat", ".idx"})
        std::filesystem::rename(folder / ("Leave" + std::string(extension)),
                                folder / ("Spare" + std::string(extension)));
    const TRenameNote note{.From = directory + "Spare", .To = directory + "Memo"};
    WriteRenameNote(RenameNoteName(directory + "Spare.dat"), note);
    WriteRenameNote(RenameNoteName(directory + "Memo.dat"), note);
    const std::string before = ostest::ReadText(folder / "Memo.blb");

    EXPECT_EQ(OpenTable(folder.Path(), "Memo").Rows, kMemoRows);
    EXPECT_EQ(ostest::ReadText(folder / "Memo.blb"), before);
    EXPECT_EQ(OpenTable(folder.Path(), "Spare").Rows, std::vector<std::string>{"Brown"});
    EXPECT_EQ(FilesEndingIn(folder.Path(), {".ren"}), std::vector<std::string>{});
}

// A copy into a table of a new name cut at any step: the next open of that
// name finds the whole copy, its move onto the name finished when it stopped
// part-way, or no table and no file of one; nothing the copy built under its
// temporary name is left, and the log says what went where. The source
// stays as it was.
TEST(TableOperationsCrash, ACopyIntoANewTableCutAtAnyStepLeavesTheWholeCopyOrNone) {
    int32_t cleared = 0;
    int32_t finished = 0;
    const uint32_t runs = CrashEveryStepOnMemo(
        [](auto& db) {
            std::unique_ptr<TDataCursor> memo = db.NewCursor("Memo");
            memo->OpenCursor();
            memo->CopyTable("", "Copied", true, false);
        },
        [&](const std::string& folder, uint32_t) {
            const bool leftBuiltFiles = TemporaryFilesIn(folder);
            const TOpened copied = OpenTable(folder, "Copied");
            if (copied.Opened) {
                EXPECT_EQ(copied.Rows, kMemoRows);
            } else {
                EXPECT_EQ(FilesEndingIn(folder, {"Copied.dat", "Copied.idx", "Copied.blb"}),
                          std::vector<std::string>{});
            }
            EXPECT_EQ(cursortest::BuildFiles(folder), std::vector<std::string>{});
            const bool moveFinished = copied.Logged("after an interrupted rename");
            if (leftBuiltFiles) {
                EXPECT_TRUE(moveFinished || copied.Logged("by an interrupted operation deleted"));
            }
            cleared += leftBuiltFiles ? 1 : 0;
            finished += moveFinished ? 1 : 0;
            EXPECT_EQ(OpenTable(folder, "Memo").Rows, kMemoRows);
        });
    EXPECT_GT(cleared, 0);
    EXPECT_GT(finished, 0);
    std::cout << "copy into a new table: " << runs << " crashes, " << cleared << " builds cleared, "
              << finished << " moves finished\n";
}

TEST(TableOperationsCrash, ARestoreCutAtAnyStepLeavesTheTableAsBeforeOrAsRestored) {
    cursortest::StartedEngine();
    ostest::TempFolder saved;
    {
        cursortest::TDatabase database(saved.Path());
        MakeMemo(database, {"Smith", "Jones"});
        ASSERT_TRUE(database.Database().Backup(saved / "memo.backup", "", {"Memo"}, 0));
        std::unique_ptr<TDataCursor> memo = database.NewCursor("Memo");
        memo->OpenCursor();
        cursortest::PostLeaveRow(*memo, "Brown", 7);
        memo->CloseCursor();
    }
    const std::vector<std::string> before = {"Brown", "Jones", "Smith"};
    ostest::TempFolder live;
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t putBack = 0;
    const uint32_t runs = CrashEveryStep(
        faults, saved.Path(), live.Path(),
        [&](auto& db) { db.Database().Restore(live / "memo.backup", {"Memo"}); },
        [&](uint32_t) {
            const TOpened memo = OpenTable(live.Path(), "Memo");
            EXPECT_TRUE(memo.Opened);
            EXPECT_TRUE(memo.Rows == before || memo.Rows == kMemoRows) << memo.Rows.size();
            EXPECT_EQ(FilesEndingIn(live.Path(), {".old", ".rst"}), std::vector<std::string>{});
            putBack += memo.Logged("after an interrupted move") ? 1 : 0;
        });
    EXPECT_GT(putBack, 0);
    std::cout << "restore: " << runs << " crashes, " << putBack << " tables put back\n";
}

// Leave with three rows and Notes, Leave's fields and a memo, with two
// rows whose memos hold values; on the disk before a backup starts.
void MakeBackupTables(cursortest::TDatabase& database) {
    cursortest::CreateLeave(database, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    std::unique_ptr<TDataCursor> notes = database.NewCursor("Notes", true);
    TTableDesign design = cursortest::LeaveDesign();
    design.Fields.push_back(cursortest::Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo));
    notes->CreateTable(design, true);
    cursortest::AppendRow(*notes, {{"Name", "Smith"}, {"Days", "3"}, {"Notes", std::string(300, 's')}});
    cursortest::AppendRow(*notes, {{"Name", "Jones"}, {"Days", "5"}, {"Notes", "back on Monday"}});
    notes->CloseCursor();
}

// A backup cut at any step: the tables it read are as they were, and the
// next open of the backup finds under its name the earlier backup as it
// was or the new one whole, which restores every table it holds, and
// nothing beside it under a name of the backup's own.
TEST(TableOperationsCrash, ABackupCutAtAnyStepLeavesTheEarlierBackupOrTheNewOneWhole) {
    cursortest::StartedEngine();
    const std::vector<std::string> leaveRows = {"Brown|1", "Jones|5", "Smith|3"};
    const std::vector<std::string> notesRows = {"Jones|5|back on Monday", "Smith|3|" + std::string(300, 's')};
    const auto tablesWhole = [&](const std::string& folder) {
        EXPECT_EQ(OpenTable(folder, "Leave", {"Name", "Days"}).Rows, leaveRows);
        EXPECT_EQ(OpenTable(folder, "Notes", {"Name", "Days", "Notes"}).Rows, notesRows);
    };
    faults::TFaultFileSystem faults;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier backup" : "without an earlier backup");
        ostest::TempFolder saved;
        {
            cursortest::TDatabase database(saved.Path());
            MakeBackupTables(database);
            if (earlier) {
                ASSERT_TRUE(database.Database().Backup(saved / "tables.backup", "", {"Leave"}, 6));
            }
        }
        const std::string earlierBackup = ostest::ReadText(saved / "tables.backup");
        ostest::TempFolder live;
        faults::TFileSystemScope scope(faults);
        const std::string backup = live / "tables.backup";
        int32_t replaced = 0;
        const uint32_t runs = CrashEveryStep(
            faults, saved.Path(), live.Path(),
            [&](auto& db) {
                db.Database().Backup(backup, "", {"Leave", "Notes"}, 0);
            },
            [&](uint32_t) {
                // Only read: the tables as they were, file for file.
                for (const char* file : {"Leave.dat", "Leave.idx", "Notes.dat", "Notes.idx", "Notes.blb"})
                    EXPECT_EQ(ostest::ReadText(live / file), ostest::ReadText(saved / file)) << file;
                // The next open of the backup.
                TBackupHeader info;
                (void)GetBackupInfo(backup, info);
                EXPECT_EQ(FilesEndingIn(live.Path(), {".rst", ".old"}), std::vector<std::string>{});
                if (earlier && ostest::ReadText(backup) == earlierBackup) return;
                // Otherwise the new backup, whole, or (without an earlier one) none at all.
                ostest::TempFolder restored;
                bool done = false;
                {
                    cursortest::TDatabase target(restored.Path());
                    done = target.Database().Restore(backup, {"Leave", "Notes"});
                }
                if (!earlier && !std::filesystem::exists(backup)) {
                    EXPECT_FALSE(done);
                    EXPECT_EQ(FilesEndingIn(restored.Path(), {".dat", ".idx", ".blb"}),
                              std::vector<std::string>{});
                    return;
                }
                EXPECT_TRUE(done);
                tablesWhole(restored.Path());
                ++replaced;
            });
        EXPECT_GT(replaced, 0);
        std::cout << "backup: " << runs << " crashes, " << replaced << " new backups found whole\n";
    }
}

// The backup an optimise kept, read as a table of its own: the table as it was.
std::vector<std::string> BackupRows(const std::string& folder) {
    ostest::TempFolder copy;
    for (const auto& [kept, own] : {std::pair{".dbk", ".dat"}, {".ibk", ".idx"}, {".bbk", ".blb"}})
        std::filesystem::copy_file(folder + "/Memo" + kept, copy / ("Memo" + std::string(own)));
    return OpenTable(copy.Path(), "Memo").Rows;
}

// Memo with two rows, optimised keeping its backup.
void MakeOptimisedMemo(const std::string& folder) {
    cursortest::StartedEngine();
    cursortest::TDatabase database(folder);
    MakeMemo(database, {"Smith", "Jones"});
    database.NewCursor("Memo", true)->OptimizeTable("", false, false);
}

TEST(TableOperationsCrash, AnIndexAddedAfterAnOptimiseLeavesTheBackupItKeptAtEveryStep) {
    ostest::TempFolder saved;
    MakeOptimisedMemo(saved.Path());
    std::vector<std::string> backup;
    for (const char* kept : {"Memo.dbk", "Memo.ibk", "Memo.bbk"})
        backup.push_back(ostest::ReadText(saved / kept));
    ostest::TempFolder live;
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    const uint32_t runs = CrashEveryStep(
        faults, saved.Path(), live.Path(),
        [](auto& db) {
            std::unique_ptr<TDataCursor> memo = db.NewCursor("Memo", true);
            memo->OpenCursor();
            memo->AddSecondaryIndex(cursortest::Index("ByDays", {2}), false);
            memo->CloseCursor();
        },
        [&](uint32_t) {
            const TOpened memo = OpenTable(live.Path(), "Memo");
            EXPECT_TRUE(memo.Opened);
            EXPECT_EQ(memo.Rows, kMemoRows);
            std::size_t kind = 0;
            for (const char* kept : {"Memo.dbk", "Memo.ibk", "Memo.bbk"})
                EXPECT_EQ(ostest::ReadText(live / kept), backup[kind++]) << kept;
            EXPECT_EQ(BackupRows(live.Path()), kMemoRows);
            EXPECT_EQ(FilesEndingIn(live.Path(), {".cpy"}), std::vector<std::string>{});
        });
    std::cout << "index added after an optimise: " << runs << " crashes\n";
}

// The index copy an index change made stays when the system refuses to
// delete it: under a name of its own, beside the backup an optimise kept,
// until the next open clears it.
TEST(TableOperationsCrash, AnIndexCopyThatCouldNotBeDeletedLeavesTheKeptBackupAlone) {
    ostest::TempFolder folder;
    MakeOptimisedMemo(folder.Path());
    const std::string keptIndex = ostest::ReadText(folder / "Memo.ibk");
    faults::TFaultFileSystem faults;
    {
        faults::TFileSystemScope scope(faults);
        cursortest::TDatabase database(folder.Path());
        std::unique_ptr<TDataCursor> memo = database.NewCursor("Memo", true);
        memo->OpenCursor();
        faults.Arm({"delete refused", faults::Op(faults::TFileOp::Delete), false, os::TOSError::InUse}, 1);
        memo->AddSecondaryIndex(cursortest::Index("ByDays", {2}), false);
        EXPECT_TRUE(faults.Fired());
        faults.Disarm();
        memo->CloseCursor();
    }
    EXPECT_EQ(ostest::ReadText(folder / "Memo.ibk"), keptIndex);
    EXPECT_EQ(FilesEndingIn(folder.Path(), {".cpy"}).size(), 1u);
    const TOpened memo = OpenTable(folder.Path(), "Memo");
    EXPECT_EQ(memo.Rows, kMemoRows);
    EXPECT_TRUE(memo.Logged("by an interrupted operation deleted"));
    EXPECT_EQ(FilesEndingIn(folder.Path(), {".cpy"}), std::vector<std::string>{});
    EXPECT_EQ(BackupRows(folder.Path()), kMemoRows);
}

// A dropped table is gone from the first step that removes anything: an
// open of its name finds no table, as for one never made, and leaves none of
// its files; a table made under the name afterwards starts empty. A backup
// an optimise kept is not the dropped table and stays as it was.
TEST(TableOperationsCrash, ADropCutAtAnyStepLeavesTheTableWholeOrGone) {
    cursortest::StartedEngine();
    for (const bool keptBackup : {false, true}) {
        SCOPED_TRACE(keptBackup ? "with a kept backup" : "without a backup");
        ostest::TempFolder saved;
        if (keptBackup) {
            MakeOptimisedMemo(saved.Path());
        } else {
            cursortest::TDatabase database(saved.Path());
            MakeMemo(database, {"Smith", "Jones"});
        }
        const std::vector<std::string> keptFiles = FilesEndingIn(saved.Path(), {".dbk", ".ibk", ".bbk"});
        ostest::TempFolder live;
        faults::TFaultFileSystem faults;
        faults::TFileSystemScope scope(faults);
        int32_t finished = 0;
        const uint32_t runs = CrashEveryStep(
            faults, saved.Path(), live.Path(), [](auto& db) { db.NewCursor("Memo")->DeleteTable(); },
            [&](uint32_t) {
                const bool split = !std::filesystem::exists(live / "Memo.dat") &&
                                   !FilesEndingIn(live.Path(), {"Memo.idx", "Memo.blb"}).empty();
                const TOpened memo = OpenTable(live.Path(), "Memo");
                for (const std::string& kept : keptFiles)
                    EXPECT_EQ(ostest::ReadText(live / kept), ostest::ReadText(saved / kept));
                if (memo.Opened) {
                    EXPECT_EQ(memo.Rows, kMemoRows);
                    return;
                }
                EXPECT_EQ(FilesEndingIn(live.Path(), {"Memo.dat", "Memo.idx", "Memo.blb", ".drp"}),
                          std::vector<std::string>{});
                if (split) {
                    EXPECT_TRUE(memo.Logged("by an interrupted drop"));
                }
                finished += split ? 1 : 0;
                // A table without BLOB fields made under the name leaves no BLOB file beside it.
                cursortest::TDatabase database(live.Path());
                std::unique_ptr<TDataCursor> made = database.NewCursor("Memo", true);
                TTableDesign design = cursortest::LeaveDesign();
                made->CreateTable(design, true);
                made->CloseCursor();
                EXPECT_FALSE(std::filesystem::exists(live / "Memo.blb"));
                EXPECT_TRUE(OpenTable(live.Path(), "Memo").Rows.empty());
            });
        EXPECT_GT(finished, 0);
        std::cout << "drop: " << runs << " crashes, " << finished << " drops finished by an open\n";
    }
}

// Emptying a table and adding or dropping an index, cut at each step: the
// table opens with every row or, emptied, none, and a walk by each of its
// indexes finds every row. A guard: each held before.
TEST(TableOperationsCrash, AnEmptyOrAnIndexChangeCutAtAnyStepLeavesEveryIndexFindingEveryRow) {
    cursortest::StartedEngine();
    constexpr int32_t kRows = 40;
    struct TCase {
        const char* Name;
        std::function<void(TDataCursor&)> Run;
        bool Empties;
    };
    const std::vector<TCase> cases = {
        {"empty", [](TDataCursor& cursor) { cursor.EmptyTable(); }, true},
        {"drop index", [](TDataCursor& cursor) { cursor.DeleteIndex("ByDays"); }, false},
        {"add index",
         [](TDataCursor& cursor) { cursor.AddSecondaryIndex(cursortest::Index("ByName", {1}), false); },
         false},
    };
    ostest::TempFolder saved;
    {
        cursortest::TDatabase database(saved.Path());
        std::unique_ptr<TDataCursor> leave = database.NewCursor("Leave", true);
        TTableDesign design = cursortest::LeaveDesign();
        design.IndexCount = 1;
        design.Indexes[1] = cursortest::Index("ByDays", {2});
        leave->CreateTable(design, true);
        cursortest::PostLeaveRows(*leave, kRows, [](int32_t n) {
            return std::pair{"Name" + std::to_string(n), n % 17};
        });
        leave->CloseCursor();
    }
    ostest::TempFolder live;
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const uint32_t runs = CrashEveryStep(
            faults, saved.Path(), live.Path(),
            [&](auto& db) {
                std::unique_ptr<TDataCursor> leave = db.NewCursor("Leave", true);
                leave->OpenCursor();
                test.Run(*leave);
                leave->CloseCursor();
            },
            [&](uint32_t) {
                cursortest::TDatabase database(live.Path());
                std::unique_ptr<TDataCursor> leave = database.NewCursor("Leave");
                leave->OpenCursor();
                const int32_t rows = leave->GetRecordCount();
                EXPECT_TRUE(rows == kRows || (test.Empties && rows == 0)) << rows;
                for (const char* index : {"", "ByDays", "ByName"}) {
                    if (*index != '\0' && !leave->IndexNameExists(index)) continue;
                    leave->SetIndexName(index);
                    EXPECT_EQ(cursortest::RowTexts(*leave, {"Name"}).size(), static_cast<std::size_t>(rows))
                        << "by " << index;
                }
                leave->CloseCursor();
                EXPECT_EQ(FilesEndingIn(live.Path(), {".cpy", ".dbk", ".ibk", ".bbk"}),
                          std::vector<std::string>{});
            });
        std::cout << test.Name << ": " << runs << " crashes\n";
    }
}

}  // namespace
}  // namespace zeltra
