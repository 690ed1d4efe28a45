/*
 * Builds small table folders on disk through a local session, for a server to serve afterwards.
 * Both functions create the folder if missing, open a database on it, and write rows through
 * cursors, so indexes and BLOB storage come from the engine itself. Cursors and database are
 * locals, released on return.
 */
#include "server/support/served_tables.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "cursor/support/editing_fixture.h"

namespace zeltra::testing {

void MakeServedTables(const std::string& folder) {
    std::filesystem::create_directories(folder);
    cursortest::TDatabase database(folder);
    cursortest::CreateLeave(database, {{"Ann", 3}, {"Bob", 5}, {"Cleo", 8}});
    {
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        // Descriptions, which a dataset may show as its fields' labels.
        design.Fields[0].SetDescription("Who is away");
        design.Fields[1].SetDescription("Days away");
        cursor->CreateTable(design, true);
        cursortest::AppendAbsence(*cursor, "Ann", 3);
        // The row is appended first and then edited: this one image passes through the read for
        // update, the BLOB calls and the final modify, which must come last to post the memo with
        // the row.
        cursortest::TImage edited = cursortest::PositionOn(*cursor, "Ann");
        cursor->GetCurrentRecord(edited.data(), true);
        const int16_t notes = 4;
        const std::string text = "A note long enough to need a block of its own in the BLOB file.";
        cursor->OpenBlob(notes, edited.bytes(), {.Mode = TBlobMode::ReadWrite});
        cursor->PutBlob(notes, edited.bytes(), true, 0,
                        {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        cursor->ModifyRecord(edited.data(), {});
    }
    // The session gets the same password that the design carries below, before the encrypted table
    // is created and written.
    database.Session().AddPassword(kSecretPassword);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Secret", true);
    TTableDesign design = cursortest::LeaveDesign();
    design.Options.Encrypted = true;
    design.Options.Password = kSecretPassword;
    cursor->CreateTable(design, true);
    cursortest::PostLeaveRow(*cursor, "Dora", 2);
}

void MakeEntryTable(const std::string& folder, int32_t count) {
    std::filesystem::create_directories(folder);
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Entry", true);
    TTableDesign design = cursortest::LeaveDesign();
    design.IndexCount = 1;
    design.Indexes[1] = cursortest::Index("ByDays", {2});
    cursor->CreateTable(design, true);
    for (int32_t n = 1; n <= count; ++n) {
        const std::string digits = std::to_string(n);
        // Capping the length at 4 keeps the unsigned subtraction from wrapping: 7 gives "E0007",
        // 12345 gives "E12345" unpadded.
        const std::string name = "E" + std::string(4 - std::min<std::size_t>(digits.size(), 4), '0') + digits;
        // Days repeats every 50 rows, so ByDays holds duplicates: rows 7 and 57 both get 9.
        cursor->AppendRecord(cursortest::LeaveRecord(*cursor, name, n * 37 % 50).data(), {});
    }
}

}  // namespace zeltra::testing
