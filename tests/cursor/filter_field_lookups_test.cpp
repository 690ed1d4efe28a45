// A filter that tests each record finds the definition of its column's field
// once, not for every record it tests, while the table's definitions stay as
// they were; read again, they are looked up again, and the filter shows the
// records it holds for either way.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cursor/support/counting_cursor.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

constexpr int32_t kRows = 200;
constexpr int32_t kDayValues = 10;
// Days >= 7 holds for three of every ten rows.
constexpr int32_t kRowsFromDay7 = kRows / kDayValues * 3;

// Leave with its primary index on Name only, so that a condition on Days is
// tested record by record.
class FilterFieldLookups : public ::testing::Test {
protected:
    void SetUp() override {
        TTableDesign design = cursortest::LeaveDesign();
        database_.NewCursor("Leave", true)->CreateTable(design, false);
        cursor_.SetTableName("Leave");
        cursor_.OpenCursor();
        cursortest::PostLeaveRows(cursor_, kRows, [](int32_t n) {
            return std::pair{"N" + std::to_string(n), n % kDayValues};
        });
        cursor_.Refresh();
    }
    void TearDown() override { cursor_.CloseCursor(); }

    // How often the cursor was asked for a field definition while the
    // filter's records were tested, and how many it let through.
    std::pair<int32_t, int32_t> AskedAndShownWhenActivated(TFilter& filter) {
        const int32_t before = cursor_.Asked;
        cursor_.ActivateFilter(&filter);
        const int32_t asked = cursor_.Asked - before;
        const int32_t shown = cursor_.GetRecordCount();
        cursor_.DeactivateFilter(&filter);
        return {asked, shown};
    }

    const bool started_ = (cursortest::StartedEngine(), true);
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    cursortest::TCountingCursor cursor_{database_.Database()};
};

TEST_F(FilterFieldLookups, EachColumnsDefinitionIsFoundOnceWhileTheDefinitionsStayAsTheyWere) {
    TFilter& filter = cursor_.AddFilter("Days >= 7");
    const auto [asked, shown] = AskedAndShownWhenActivated(filter);
    EXPECT_LE(asked, 1);
    EXPECT_EQ(shown, kRowsFromDay7);
    // The same tree tested again finds its definition where it left it.
    EXPECT_EQ(AskedAndShownWhenActivated(filter), std::pair(0, kRowsFromDay7));

    // Read again, the definitions may say otherwise: the field is looked up again, once.
    cursor_.Table()->DataFile().ReadFieldDefs();
    EXPECT_EQ(AskedAndShownWhenActivated(filter), std::pair(1, kRowsFromDay7));
    EXPECT_EQ(AskedAndShownWhenActivated(filter), std::pair(0, kRowsFromDay7));
}

}  // namespace
}  // namespace zeltra
