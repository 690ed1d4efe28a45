// What an append reads of the data file: only the slot it writes. The
// cursor stands on the written record from the image it put there, and
// reads its current record again only when the append is refused, under
// the write's locks, as the files hold it then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

class WrittenRecordReads : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        TTableDesign design = cursortest::AbsenceDesign();
        database_.NewCursor("Absence", true)->CreateTable(design, false);
        cursor_ = Open();
    }
    // In physical order, which positions on a written record without a search.
    std::unique_ptr<TDataCursor> Open() {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        cursor->SwitchIndex(kPhysicalOrder);
        return cursor;
    }
    static void Append(TDataCursor& cursor, const std::string& name, int32_t days) {
        TImage image(cursor);
        cursor.InitRecord(image.data());
        image.SetText("Name", name);
        image.SetInt("Days", days);
        cursor.AppendRecord(image.data(), {});
    }
    int64_t DataRequests() const { return cursor_->Table()->DataFile().UnitRequests(); }
    TImage Current() const {
        TImage image(*cursor_);
        std::copy_n(cursor_->RecordBuffer().data(), cursor_->RecordSize(), image.data());
        return image;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(WrittenRecordReads, AnAppendAsksTheDataFileOnlyForTheSlotItWrites) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        const std::string prefix = inTransaction ? "T" : "A";
        if (inTransaction) database_.Database().StartTransaction({"Absence"});
        for (int32_t n = 1; n <= 20; ++n) {
            const int64_t before = DataRequests();
            Append(*cursor_, prefix + std::to_string(n), n);
            EXPECT_EQ(DataRequests() - before, 1) << "row " << n;
            // The cursor stands on the record as the file holds it.
            EXPECT_EQ(Current().Text("Name"), prefix + std::to_string(n));
            EXPECT_EQ(Current().Int("Days"), n);
        }
        if (inTransaction) database_.Database().CommitTransaction(true, true);
    }
    std::unique_ptr<TDataCursor> reader = Open();
    EXPECT_EQ(reader->GetRecordCount(), 40);
}

TEST_F(WrittenRecordReads, ARefusedAppendLeavesTheCursorOnItsRecordAsChangedMeanwhile) {
    Append(*cursor_, "Adams", 3);
    // Another cursor changes the record this one stands on.
    std::unique_ptr<TDataCursor> other = database_.NewCursor("Absence");
    other->OpenCursor();
    TImage adams = cursortest::PositionOn(*other, "Adams");
    ASSERT_EQ(other->GetCurrentRecord(adams.data(), true), 0);
    adams.SetInt("Days", 9);
    other->ModifyRecord(adams.data(), {});
    EXPECT_EQ(Current().Int("Days"), 3);

    int32_t refused = 0;
    try {
        Append(*cursor_, "Adams", 5);
    } catch (const EZELTRAEngineError& error) {
        refused = error.ErrorCode;
    }
    EXPECT_EQ(refused, ZELTRA_KEYVIOL);
    EXPECT_EQ(Current().Text("Name"), "Adams");
    EXPECT_EQ(Current().Int("Days"), 9);
}

}  // namespace
}  // namespace zeltra
