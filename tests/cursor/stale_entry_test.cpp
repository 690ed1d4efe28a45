// An index entry whose record slot holds another record by now: navigation
// passes over it instead of showing the record that took the slot.
#include <gtest/gtest.h>

#include <cstring>

#include "cursor/support/cursor_fixture.h"
#include "engine/storage/data_table.h"
#include "engine/storage/index_page.h"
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

// Another process took the current key out of the leaf; the step sees the
// page only as it is now. The steps count from where the key was, so the key
// next to it is reached, not passed over.
TEST(StaleIndexEntry, AStepFromAKeyTakenOutOfTheLeafReachesTheKeyNextToIt) {
    struct TCase {
        int32_t Position;  // rows read from the start
        bool Forward;
        const char* Reached;  // nullptr: the end
    };
    cursortest::StartedEngine();
    for (const TCase& c : {TCase{2, true, "Clark"}, TCase{2, false, "Adams"}, TCase{4, false, "Clark"},
                           TCase{4, true, nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.Position << (c.Forward ? " forward" : " backward"));
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        cursortest::CreateLeave(database, {{"Adams", 1}, {"Baker", 2}, {"Clark", 3}, {"Dixon", 4}});
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
        cursor->OpenCursor();
        std::vector<uint8_t> record(cursor->RecordSize());
        cursor->SetToBegin();
        for (int32_t n = 0; n < c.Position; ++n) ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);

        TIndexFile& index = cursor->Table()->IndexFile();
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(index.GetBuffer(nullptr, cursor->ActiveIndex(), cursor->CurrentLeaf().UnitNumber(), false,
                                    TReadDirection::None, buffer));
        auto& leaf = static_cast<TPage&>(*buffer);
        int32_t entry = cursor->CurrentEntry();
        leaf.DeleteEntry(entry);
        leaf.RecalcUsedBytes();
        index.ReleaseBuffer(buffer);

        const uint16_t result =
            c.Forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data());
        if (c.Reached == nullptr) {
            EXPECT_EQ(result, ZELTRA_EOF);
        } else {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(cursortest::CurrentName(*cursor), c.Reached);
        }
    }
}

}  // namespace
}  // namespace zeltra
