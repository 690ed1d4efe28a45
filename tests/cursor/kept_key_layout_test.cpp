// The key layouts a cursor keeps for its table's indexes: every write asks
// for each index's layout, so an unchanged table is not asked for its key
// fields again; a change of a descriptor or of the field definitions, even
// one the cursor is not told of, gives the next step the layout as it is now.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cursor/support/counting_cursor.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Leave with a second index on Days.
class KeptKeyLayouts : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::CreateLeaveWithDaysIndex(database_);
        cursor_.SetTableName("Leave");
        cursor_.Exclusive = true;
        cursor_.OpenCursor();
    }
    void TearDown() override { cursor_.CloseCursor(); }

    // The layout a scope on the slot builds keys by.
    TIndexKeyLayout ScopedLayout(uint8_t slot) {
        const TStorageCursor::TKeyLayoutScope scope(cursor_, slot);
        return cursor_.KeyLayout();
    }

    const bool started_ = (cursortest::StartedEngine(), true);
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    cursortest::TCountingCursor cursor_{database_.Database()};
};

TEST_F(KeptKeyLayouts, AnUnchangedTableIsNotAskedForItsKeyFieldsAgain) {
    ASSERT_EQ(ScopedLayout(0).Fields[0].FieldNo, 1);
    ASSERT_EQ(ScopedLayout(1).Fields[0].FieldNo, 2);
    cursor_.Asked = 0;
    for (int round = 0; round < 50; ++round) {
        EXPECT_EQ(ScopedLayout(0).Fields[0].FieldNo, 1);
        EXPECT_EQ(ScopedLayout(1).Fields[0].FieldNo, 2);
    }
    EXPECT_EQ(cursor_.Asked, 0);
}

TEST_F(KeptKeyLayouts, AChangedDescriptorOrFieldDefinitionIsReadAgain) {
    TDataTable& table = *cursor_.Table();
    const struct {
        const char* What;
        std::function<void()> Change;
    } cases[] = {
        {"another definition in the slot",
         [&] {
             const TIndexDescriptor byName = table.IndexFile().GetIndexDesc(kPrimaryIndexSlot);
             table.IndexFile().SetIndexDesc(1, byName);
         }},
        {"the descriptors read again", [&] { table.IndexFile().ReadIndexDescs(); }},
        // Copied anew, the definitions the layout pointed at are gone.
        {"the field definitions set anew",
         [&] {
             const std::vector<TFieldDefinition> defs = table.DataFile().FieldDefs();
             table.DataFile().SetFieldDefs(defs);
         }},
        {"the field definitions read again", [&] { table.DataFile().ReadFieldDefs(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ScopedLayout(1);
        c.Change();
        cursor_.Asked = 0;
        const TIndexKeyLayout now = ScopedLayout(1);
        EXPECT_GT(cursor_.Asked, 0);
        const int16_t fieldNo = table.IndexFile().GetIndexDesc(1).KeyFieldNo(1);
        EXPECT_EQ(now.Fields[0].FieldNo, fieldNo);
        EXPECT_EQ(now.Fields[0].Def, table.DataFile().FindFieldDefByNumber(fieldNo));
    }
}

// A step builds keys by its scope's layout to its end: a nested step that
// reads the slot's changed definition meanwhile must not take it away.
TEST_F(KeptKeyLayouts, AScopesLayoutOutlivesTheSlotReadAgainWithinIt) {
    TIndexFile& index = cursor_.Table()->IndexFile();
    const TStorageCursor::TKeyLayoutScope scope(cursor_, 1);
    const TIndexKeyLayout& byDays = cursor_.KeyLayout();
    index.SetIndexDesc(1, index.GetIndexDesc(kPrimaryIndexSlot));
    EXPECT_EQ(ScopedLayout(1).Fields[0].FieldNo, 1);
    EXPECT_EQ(&cursor_.KeyLayout(), &byDays);
    EXPECT_EQ(byDays.Fields[0].FieldNo, 2);
    EXPECT_EQ(byDays.FieldCount, 1);
}

}  // namespace
}  // namespace zeltra
