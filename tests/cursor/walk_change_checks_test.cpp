// The change check of a walk's steps: a cursor that holds its table alone
// has only a rollback to find, and its steps look for nothing else; every
// other cursor looks before each step, and sees what another process wrote
// between two of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/storage/tables/data_session.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Counts the change checks the cursor asks for.
class TCheckCountingCursor : public TDataCursor {
public:
    using TDataCursor::TDataCursor;
    void CheckForChangeDetection() override {
        ++Checks;
        TDataCursor::CheckForChangeDetection();
    }
    int32_t Checks = 0;
};

// The names of the rows the cursor's steps reach from where it stands, to the end.
std::vector<std::string> NamesToTheEnd(TDataCursor& cursor) {
    std::vector<uint8_t> record(cursor.RecordSize());
    std::vector<std::string> names;
    while (cursor.GetNextRecord(record.data()) == 0) names.push_back(cursortest::CurrentName(cursor));
    return names;
}

TEST(WalkChangeChecks, OnlyACursorThatHoldsItsTableAloneStepsWithoutACheckWhileNoRollbackCame) {
    enum class TWalk { Shared, Exclusive, ExclusiveAfterRollback };
    struct TCase {
        const char* Name;
        TWalk Walk;
        int32_t Checks;  // asked by the walk's steps, the one past the end included
    };
    cursortest::StartedEngine();
    for (const TCase& c : {TCase{"shared", TWalk::Shared, 5}, TCase{"exclusive", TWalk::Exclusive, 0},
                           TCase{"exclusive, after a rollback", TWalk::ExclusiveAfterRollback, 1}}) {
        SCOPED_TRACE(c.Name);
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        cursortest::CreateLeave(database, {{"Adams", 1}, {"Baker", 2}, {"Clark", 3}, {"Dixon", 4}});
        TCheckCountingCursor cursor(database.Database());
        cursor.SetTableName("Leave");
        cursor.Exclusive = c.Walk != TWalk::Shared;
        cursor.OpenCursor();
        cursor.SetToBegin();
        if (c.Walk == TWalk::ExclusiveAfterRollback) {
            // The row goes again, and the cursor's place with it: the first
            // step finds the table changed and its place among what is left.
            database.Database().StartTransaction({"Leave"});
            cursortest::PostLeaveRow(cursor, "Aaron", 5);
            database.Database().RollbackTransaction();
        }
        cursor.Checks = 0;
        EXPECT_EQ(NamesToTheEnd(cursor), (std::vector<std::string>{"Adams", "Baker", "Clark", "Dixon"}));
        EXPECT_EQ(cursor.Checks, c.Checks);
        cursor.CloseCursor();
    }
}

// Another process changes the rows after the one read: under strict change
// detection the step reads the next row as that process left the table.
TEST(WalkChangeChecks, ASharedCursorsStepReadsTheRowsAsAnotherProcessLeftThemSinceTheStepBefore) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Requests;  // of the other process
        const char* Reached;
        int32_t Days;
    };
    cursortest::StartedEngine();
    for (const TCase& c : {TCase{"changed", {"edit Baker", "post 77"}, "Baker", 77},
                           TCase{"inserted", {"append Allen 9"}, "Allen", 9},
                           TCase{"deleted", {"delete Baker"}, "Clark", 3}}) {
        SCOPED_TRACE(c.Name);
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        database.Session().SetStrictChangeDetection(true);
        cursortest::CreateLeave(database, {{"Adams", 1}, {"Baker", 2}, {"Clark", 3}});
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
        cursor->OpenCursor();
        cursortest::TImage image(*cursor);
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(image.data()), 0);
        ASSERT_EQ(image.Text("Name"), "Adams");

        ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
        ASSERT_EQ(other.Ask("open " + folder.Path()), "ok");
        ASSERT_EQ(other.Ask("opencursor Leave"), "ok");
        for (const std::string& request : c.Requests) ASSERT_EQ(other.Ask(request), "ok");

        ASSERT_EQ(cursor->GetNextRecord(image.data()), 0);
        EXPECT_EQ(image.Text("Name"), c.Reached);
        EXPECT_EQ(image.Int("Days"), c.Days);
    }
}

}  // namespace
}  // namespace zeltra
