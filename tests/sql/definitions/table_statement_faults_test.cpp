// The table statements on their failure paths, with the fault-injecting file
// layer: a statement reports failure exactly when its change was not made.
#include <gtest/gtest.h>

#include "engine/cursor/data_cursor.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "sql/support/select_fixture.h"

namespace zeltra {
namespace {

class TableStatementFaults : public testing::SelectFixture {
protected:
    bool IndexExists(std::string_view table, std::string_view index) {
        TDataCursor cursor(database_);
        cursor.SetTableName(rtl::ShortString(table));
        cursor.OpenCursor();
        const bool exists = cursor.IndexNameExists(index);
        cursor.CloseCursor();
        return exists;
    }

    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
};

// Each deletion of CREATE INDEX fails in turn (that of its safety copy of the
// index file among them): an index that was made is reported made, so that
// no retry is told it exists already.
TEST_F(TableStatementFaults, CreateIndexFailsExactlyWhenNoIndexWasMade) {
    MakeTable("T", {{"k", fieldtype::Integer}, {"v", fieldtype::Integer}}, {{"1", "5"}, {"2", "6"}}, true);
    const faults::TFault fault{"delete fails", faults::Op(faults::TFileOp::Delete)};
    uint32_t step = 0;
    const uint32_t met = faults::ForEachFaultStep(faults_, fault, [&] {
        faults_.Disarm();
        statements_.clear();
        if (IndexExists("T", "ByV")) Run("DROP INDEX T.ByV");
        statements_.clear();
        faults_.Arm(fault, ++step);
        const TRaised raised = RaisedBy([&] { Run("CREATE INDEX ByV ON T (v)"); });
        faults_.Disarm();
        statements_.clear();
        EXPECT_EQ(raised.Code != 0, !IndexExists("T", "ByV")) << "step " << step << ": " << raised.Message;
    });
    EXPECT_GT(met, 0u);
}

}  // namespace
}  // namespace zeltra
