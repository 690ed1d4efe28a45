// The field definitions a table file stores keep empty what only cursors and
// query results fill in (the source name, the source field number and the
// source database of a column): a cursor's copy of its definitions, which
// carries them, must not bring them into the files of any table made or
// rewritten from it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/storage/files/data_file.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Where the data header keeps its field count, a 16-bit little-endian number. The test reads the
// file's raw bytes instead of asking a cursor, since an open cursor fills in the very entries
// under test.
constexpr std::size_t kFieldCountOffset = 47;

struct TCursorEntry {
    const char* Name;
    // Counted from the start of one field's definition, not from the start of the file.
    std::size_t Offset;
    std::size_t Size;
};
// The ranges cover bytes 486 to 586, 587 to 588 and 591 to 691 of a definition; bytes 589 and 590
// belong to none of them and are not checked.
constexpr TCursorEntry kCursorEntries[] = {
    {"source name", 486, 101},
    {"source field number", 587, 2},
    {"source database", 591, 101},
};

// One case's own folder and database, with Leave in it.
class TLeaveFolder {
public:
    TLeaveFolder() { cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}}); }
    std::string Path() const { return folder_.Path(); }
    std::unique_ptr<TDataCursor> NewCursor(std::string_view table, bool exclusive = false) {
        return database_.NewCursor(table, exclusive);
    }

    // Every nonzero byte of the cursor-only entries of Table's stored definitions.
    std::vector<std::string> CursorEntriesStored(const std::string& table) const {
        std::ifstream in(folder_.Path() + "/" + table + ".dat", std::ios::binary);
        // A file that cannot be opened reads as empty and ends as "no header" below, so a missing
        // table fails the comparison with an empty list instead of passing it.
        const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<std::string> found;
        if (data.size() < TDataFile::kFieldDefsOffset) return {"no header"};
        const auto count = rtl::LoadLE<uint16_t>(reinterpret_cast<const uint8_t*>(&data[kFieldCountOffset]));
        for (std::size_t field = 0; field < count; ++field) {
            const std::size_t start = TDataFile::kFieldDefsOffset + field * TFieldDefinition::kSize;
            if (start + TFieldDefinition::kSize > data.size()) return {"definitions cut short"};
            for (const TCursorEntry& entry : kCursorEntries) {
                const auto bytes = std::string_view(data).substr(start + entry.Offset, entry.Size);
                // The zero is passed as a single character, so zero bytes are what the search
                // skips. One nonzero byte anywhere in the range reports the entry, once per field.
                if (bytes.find_first_not_of('\0') != std::string_view::npos)
                    found.push_back("field " + std::to_string(field + 1) + " " + entry.Name);
            }
        }
        return found;
    }
    // The design of Leave as its open cursor holds it: with the entries filled.
    TTableDesign CursorDesign() {
        std::unique_ptr<TDataCursor> cursor = NewCursor("Leave", true);
        cursor->OpenCursor();
        // If the cursor's copy had nothing filled in, the cases built on this design would pass
        // without proving anything.
        EXPECT_FALSE(cursor->FieldDefs()[0].QualifiedName().empty());
        TTableDesign design = DesignOf(*cursor);
        // Two of the cases go on to alter Leave through another exclusive cursor, so this one must
        // let go of the table first.
        cursor->CloseCursor();
        return design;
    }

private:
    // Declared before database_, which takes its path: the folder is made first and removed last.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST(StoredDefinitionBytes, EveryWayATableIsWrittenLeavesTheCursorEntriesEmpty) {
    cursortest::StartedEngine();
    struct TCase {
        const char* Name;
        std::function<void(TLeaveFolder&)> Write;
        // The table whose file is examined afterwards; it is not Leave where the case writes
        // another one.
        const char* Table;
    };
    const std::vector<TCase> cases = {
        {"create from a cursor's definitions",
         [](TLeaveFolder& folder) {
             TTableDesign design = folder.CursorDesign();
             folder.NewCursor("Created", true)->CreateTable(design, false);
         },
         "Created"},
        {"optimise",
         [](TLeaveFolder& folder) { folder.NewCursor("Leave", true)->OptimizeTable("", true, false); },
         "Leave"},
        {"copy",
         [](TLeaveFolder& folder) {
             std::unique_ptr<TDataCursor> cursor = folder.NewCursor("Leave");
             cursor->OpenCursor();
             cursor->CopyTable("", "Copied", true, false);
         },
         "Copied"},
        {"alter in place",
         [](TLeaveFolder& folder) {
             TTableDesign design = folder.CursorDesign();
             // A description does not count as a changed field, so the definitions are rewritten
             // without a rebuild. The type change in the next case forces one.
             design.Fields[1].SetDescription("Days taken");
             folder.NewCursor("Leave", true)->AlterTable(design, true, false, false);
         },
         "Leave"},
        {"alter with a restructure",
         [](TLeaveFolder& folder) {
             TTableDesign design = folder.CursorDesign();
             design.Fields[1].SetFieldType(fieldtype::SmallInt);
             folder.NewCursor("Leave", true)->AlterTable(design, true, false, false);
         },
         "Leave"},
        {"upgrade",
         [](TLeaveFolder& folder) {
             cursortest::TOldTable old;
             old.Version = 4;
             old.Fields = {{.Name = "Name", .Type = fieldtype::String, .Size = 20}};
             old.Rows = {{.Values = {std::string("Smith")}}};
             old.DefaultPrimary = true;
             cursortest::WriteOldTable(folder.Path(), "Old", old);
             folder.NewCursor("Old", true)->UpgradeTable(false, false);
         },
         "Old"},
        {"repair of a table whose definitions carry them",
         [](TLeaveFolder& folder) {
             // As an optimise of an earlier version left it.
             std::fstream file(folder.Path() + "/Leave.dat", std::ios::binary | std::ios::in | std::ios::out);
             for (const TCursorEntry& entry : kCursorEntries) {
                 file.seekp(static_cast<std::streamoff>(TDataFile::kFieldDefsOffset + entry.Offset));
                 // Two bytes go into each entry, the 0x05 and the slash. That is all the source
                 // field number has room for: a longer write at 587 would run past its end at 588.
                 file.write("\x05/tmp/", 1 + 1);
             }
             // Flushes the planted bytes to the file, which the next check reads through a stream
             // of its own.
             file.close();
             // Shows that the entries were really planted before the repair has to clear them. A
             // failure here returns from the lambda only, so the checks in the loop below still
             // run.
             ASSERT_FALSE(folder.CursorEntriesStored("Leave").empty());
             folder.NewCursor("Leave", true)->RepairTable(false, false, false, false, false, false);
         },
         "Leave"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // A new folder for each case, so that no case sees files written by an earlier one.
        TLeaveFolder folder;
        test.Write(folder);
        EXPECT_EQ(folder.CursorEntriesStored(test.Table), std::vector<std::string>{});
        // Empty entries are not enough: the table written must also still open.
        EXPECT_NO_THROW(folder.NewCursor(test.Table)->OpenCursor());
    }
}

}  // namespace
}  // namespace zeltra
