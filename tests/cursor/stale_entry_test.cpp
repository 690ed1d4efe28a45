// An index entry whose record slot holds another record by now: navigation
// passes over it instead of showing the record that took the slot.
#include <gtest/gtest.h>

#include <cstring>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/data_table.h"
#include "engine/storage/record.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

TEST(StaleIndexEntry, ARecordWhoseKeyIsNoLongerTheEntrysIsPassedOver) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    cursortest::CreateLeave(database, {{"Adams", 1}, {"Baker", 2}, {"Clark", 3}});
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    ASSERT_EQ(cursortest::CurrentName(*cursor), "Adams");

    // Baker's slot now holds Zeta, which the index does not know at that place.
    TDataFile& data = cursor->Table()->DataFile();
    TRecord* slot = nullptr;
    ASSERT_TRUE(data.GetRecordBuffer(nullptr, 2, false, TReadDirection::None, slot));
    std::memcpy(slot->Data() + cursor->FieldDefs()[0].Offset() + 1, "Zeta\0", 6);
    slot->SetModified(true);
    data.ReleaseRecordBuffer(slot);

    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursortest::CurrentName(*cursor), "Clark");
}

}  // namespace
}  // namespace zeltra
