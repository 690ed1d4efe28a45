// A crash right after an operation that writes a table anew: the files that
// took the table's name (or that a repair keeps as the table's copy) were on
// the disk before anything made them the only copy, so the rows are there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "cursor/support/cursor_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "cursor/support/row_texts.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

// The machine stops at each step of each operation that moves a rebuilt
// table into an old one's place; the next open (or, when the table's own
// names hold no file at all, a verification) puts the files back, and says
// so in the log whatever the open does next: the table opens with every
// row it had before or every row the operation wrote, indexes and all, and
// no file is left under a backup name but a whole set (one the operation
// keeps, or had yet to delete). An upgrade that did not finish leaves the
// old table alone, as it was.
TEST(MaintenanceCrash, ACrashAtAnyStepOfAFileMoveLeavesTheWholeTableUnderItsNames) {
    cursortest::StartedEngine();
    struct TCase {
        const char* Name;
        std::function<void(cursortest::TDatabase&)> Run;
        const char* Table;
        std::set<int32_t> Rows;  // before and after
        // The files of a whole backup set: a move that stopped keeps all of them or none
        // (an upgrade keeps none).
        std::size_t BackupFiles;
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
         2},
        {"optimise keeping a backup",
         [](auto& db) { db.NewCursor("Memo", true)->OptimizeTable("", false, false); },
         "Memo",
         {2},
         3},
        {"alter with a restructure",
         alter("Memo", [](TTableDesign& design) { design.Fields[0].SetDeclaredSize(30); }),
         "Memo",
         {2},
         3},
        {"alter adding a BLOB field",
         alter("Leave",
               [](TTableDesign& design) {
                   design.Fields.push_back(
                       cursortest::Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo));
               }),
         "Leave",
         {3},
         2},
        {"copy over an existing table",
         [](auto& db) {
             std::unique_ptr<TDataCursor> cursor = db.NewCursor("Leave");
             cursor->OpenCursor();
             cursor->CopyTable("", "Archive", true, false);
         },
         "Archive",
         {1, 3},
         2},
        {"upgrade", [](auto& db) { db.NewCursor("Old", true)->UpgradeTable(false, false); }, "Old", {2}, 0},
        {"upgrade of a table without an index file",
         [](auto& db) { db.NewCursor("Bare", true)->UpgradeTable(false, false); },
         "Bare",
         {2},
         0},
    };
    ostest::TempFolder saved;
    MakeMoveTables(saved.Path());
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        ostest::TempFolder live;
        int32_t putBack = 0;
        const uint32_t runs = cursortest::ForEachCrashStep(
            faults,
            [&](uint32_t step) {
                for (const auto& entry : std::filesystem::directory_iterator(live.Path()))
                    std::filesystem::remove(entry.path());
                for (const auto& entry : std::filesystem::directory_iterator(saved.Path()))
                    std::filesystem::copy_file(entry.path(), live / entry.path().filename().string());
                cursortest::TDatabase database(live.Path());
                database.Session().SetPrivateDirectory(live.Path());
                // A lock the dead disk refuses is not waited for.
                database.Session().SetLockRetryCount(0);
                faults.Arm(cursortest::MachineDown(), step);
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
                    // An upgrade that never finished leaves the old table, which does not open.
                    const auto opens = [&](const std::function<void()>& open) {
                        try {
                            open();
                            return true;
                        } catch (const EZELTRAEngineError& error) {
                            if (error.ErrorCode != ZELTRA_OLDVERSION) throw;
                            return false;
                        }
                    };
                    bool opened = false;
                    try {
                        opened = opens([&] { reader->OpenCursor(); });
                    } catch (const EZELTRAEngineError&) {
                        // No file under the table's own names: the move stopped between its halves.
                        EXPECT_TRUE(FilesOf(live.Path(), test.Table, {".dat", ".idx", ".blb"}).empty());
                        opened = opens([&] {
                            reader->RepairTable(true, false, false, false, false, false);
                            reader->OpenCursor();
                        });
                    }
                    const auto logged = [&](const char* text) {
                        return std::any_of(lines.begin(), lines.end(), [text](const std::string& line) {
                            return line.find(text) != std::string::npos;
                        });
                    };
                    const bool putBackLogged = logged("after an interrupted move");
                    // Every file taken off a kept name is told of, also when the open fails afterwards.
                    if (kept() < keptBefore) {
                        EXPECT_TRUE(putBackLogged || logged("Incomplete backup files")) << keptBefore;
                    }
                    putBack += putBackLogged ? 1 : 0;
                    if (!opened) {
                        // The old table as it was, file for file, and alone.
                        for (const char* extension : {".dat", ".idx", ".blb"}) {
                            const std::string file = test.Table + std::string(extension);
                            EXPECT_EQ(Bytes(live / file), Bytes(saved / file)) << file;
                        }
                        EXPECT_EQ(kept(), 0u);
                        return;
                    }
                    EXPECT_TRUE(test.Rows.contains(reader->GetRecordCount())) << reader->GetRecordCount();
                    EXPECT_EQ(cursortest::RowTexts(*reader, {"Name"}).size(),
                              static_cast<std::size_t>(reader->GetRecordCount()));
                    reader->CloseCursor();
                    const std::vector<std::string> backups =
                        FilesOf(live.Path(), test.Table, {".dbk", ".ibk", ".bbk"});
                    EXPECT_TRUE(backups.empty() || backups.size() == test.BackupFiles)
                        << backups.size() << " backup files";
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            });
        EXPECT_GT(putBack, 0);
        std::cout << test.Name << ": " << runs << " crashes, " << putBack << " tables put back\n";
    }
}

// Repair keeps a copy of the files as they were before it changes them:
// the copy is on the disk before the first change, also when the machine
// stops right after the repair.
TEST(MaintenanceCrash, TheCopiesARepairKeepsAreOnTheDiskBeforeItChangesAnything) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    MakeTables(folder.Path());
    const std::string data = Bytes(folder / "Leave.dat");
    const std::string index = Bytes(folder / "Leave.idx");
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    {
        cursortest::TDatabase database(folder.Path());
        database.NewCursor("Leave", true)->RepairTable(false, false, false, false, true, false);
    }
    faults.Crash();
    EXPECT_EQ(Bytes(folder / "Leave.dbk"), data);
    EXPECT_EQ(Bytes(folder / "Leave.ibk"), index);
}

}  // namespace
}  // namespace zeltra
