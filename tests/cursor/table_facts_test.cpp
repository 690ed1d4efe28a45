// The facts of a cursor's table (record slots, index pages, BLOB blocks,
// description, last write, encryption and password) as an open cursor gives
// them, and the same read from the table's headers while it is closed, also
// for a table of an older format.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/tables/data_session.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/clock.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Compared as a whole, so a single expectation covers every fact, the time of the last write
// included, which must match exactly.
struct TTableFacts {
    int32_t PhysicalRecords = 0;
    int32_t IndexPages = 0;
    int32_t BlobBlocks = 0;
    std::string Description;
    double LastUpdated = 0;
    bool Encrypted = false;
    std::string Password;
    friend bool operator==(const TTableFacts&, const TTableFacts&) = default;
};

// Asks the cursor the same questions whether it is open or closed. Description and password are
// copied into strings, so a result taken while open can still be compared after the cursor has
// closed.
TTableFacts FactsOf(TDataCursor& cursor) {
    return {.PhysicalRecords = cursor.GetPhysicalRecordCount(),
            .IndexPages = cursor.GetIndexPageCount(),
            .BlobBlocks = cursor.GetBlobBlockCount(),
            .Description = std::string(cursor.GetDescription()),
            .LastUpdated = cursor.GetLastUpdated(),
            .Encrypted = cursor.IsEncrypted(),
            .Password = std::string(cursor.GetPassword())};
}

// Runs once with an encrypted table that has a memo and once with a plain one without, so that
// encryption, password and BLOB blocks are each seen both present and absent.
TEST(TableFacts, AClosedCursorReadsWhatTheOpenTableSays) {
    cursortest::StartedEngine();
    const struct {
        const char* table;
        bool encrypted;
        bool memo;
    } cases[] = {{"Absence", true, true}, {"Leave", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        TTableDesign design = c.memo ? cursortest::AbsenceDesign() : cursortest::LeaveDesign();
        design.Options.Description = "Days away";
        design.Options.Encrypted = c.encrypted;
        if (c.encrypted) design.Options.Password = "Fjord";
        const double created = rtl::Now();
        // The exclusive cursor is a temporary that is gone at the end of this statement, before
        // the next cursor opens the table.
        database.NewCursor(c.table, true)->CreateTable(design, false);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor(c.table);
        cursor->OpenCursor();
        for (const char* name : {"Ann", "Bo", "Cy"}) cursortest::AppendAbsence(*cursor, name, 2);
        if (c.memo) cursortest::AppendWithNotes(*cursor, "Di", std::string(900, 'n'));
        cursortest::TImage bo = cursortest::PositionOn(*cursor, "Bo");
        // The deleted record's slot still counts as physical. Absence has 4 slots and 3 records
        // afterwards, Leave 3 slots and 2 records.
        cursor->DeleteRecord(bo.data(), true);

        const TTableFacts open = FactsOf(*cursor);
        EXPECT_EQ(open.PhysicalRecords, c.memo ? 4 : 3);
        EXPECT_EQ(cursor->GetRecordCount(), open.PhysicalRecords - 1);
        EXPECT_GT(open.IndexPages, 0);
        EXPECT_EQ(open.BlobBlocks > 0, c.memo);
        EXPECT_EQ(open.Description, "Days away");
        // Times count in days, so 1.0 / 86400 is one second: the stored time may lie that much
        // before the clock reading taken ahead of the creation.
        EXPECT_GE(open.LastUpdated, created - 1.0 / 86400);
        EXPECT_EQ(open.Encrypted, c.encrypted);
        EXPECT_EQ(open.Password, c.encrypted ? "Fjord" : "");
        cursor->CloseCursor();
        // The cursor is closed by now, so these facts come from the table's headers. The check
        // after it makes sure that asking for them did not leave the cursor open.
        EXPECT_EQ(FactsOf(*cursor), open);
        EXPECT_FALSE(cursor->Active());
    }
}

TEST(TableFacts, AClosedTableOfAnOlderFormatShowsTheFactsOfItsDataHeader) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    // Two slots, the second deleted and therefore the head of the free chain. Only a password is
    // given, and the table is still expected to report itself as encrypted below.
    const cursortest::TOldTable old{
        .Version = 3,
        .Fields = {{.Name = "Name", .Type = fieldtype::String, .Size = 20}},
        .Rows = {{.Values = {std::string("Ann")}}, {.Values = {std::string("Bo")}, .Deleted = true}},
        .FreeRecordHead = 2,
        .Primary = {.Fields = {1}},
        .Password = "Fjord",
        .Description = "Days away",
    };
    cursortest::WriteOldTable(folder.Path(), "Absence", old);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
    // The session does not know the password yet, so even the description is refused. The cursor
    // is never opened in this test.
    EXPECT_EQ(RaisedBy([&] { cursor->GetDescription(); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);

    database.Session().AddPassword("Fjord");
    // The same cursor answers once the session has the password, so the earlier refusal does not
    // stick. The count of 2 includes the slot of the deleted Bo.
    EXPECT_EQ(cursor->GetPhysicalRecordCount(), 2);
    EXPECT_EQ(std::string(cursor->GetDescription()), "Days away");
    // The old format stored no time here: the header's zero is the day the stored dates count from.
    EXPECT_EQ(cursor->GetLastUpdated(), TDataHeader::kDateDelta);
    EXPECT_TRUE(cursor->IsEncrypted());
    EXPECT_EQ(std::string(cursor->GetPassword()), "Fjord");
}

}  // namespace
}  // namespace zeltra
