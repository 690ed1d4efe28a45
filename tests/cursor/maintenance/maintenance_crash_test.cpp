// A crash right after an operation that writes a table anew: the files that
// took the table's name (or that a repair keeps as the table's copy) were on
// the disk before anything made them the only copy, so the rows are there.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "engine/cursor/maintenance/table_rebuild.h"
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
