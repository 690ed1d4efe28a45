// Reading the records of an index range: the read-ahead takes in the records
// of the entries ahead of the walk inside the range, none past its ends, and
// the walk shows exactly the range's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/storage/tables/data_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// N01 to N60 in slots 1 to 60: the primary index's order is the slots' order,
// so every record of a range lies next to the one before it.
constexpr int32_t kRows = 60;

std::string NameOf(int32_t n) {
    return (n < 10 ? "N0" : "N") + std::to_string(n);
}

TEST(RangeReads, TheReadAheadOfARangeWalkStopsAtTheRangesEnd) {
    struct TCase {
        bool Forward;
        int32_t OutsideSlot;  // the slot just past the end the walk goes toward
    };
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());  // starts the engine
    cursortest::CreateLeave(database, {});
    {
        std::unique_ptr<TDataCursor> writer = database.NewCursor("Leave");
        writer->OpenCursor();
        cursortest::PostLeaveRows(*writer, kRows, [](int32_t n) { return std::pair{NameOf(n), n}; });
    }
    for (const TCase& c : {TCase{true, 21}, TCase{false, 10}}) {
        SCOPED_TRACE(c.Forward ? "forward" : "backward");
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
        cursor->OpenCursor();
        cursortest::TImage low(*cursor), high(*cursor), row(*cursor);
        low.SetText("Name", NameOf(11));
        high.SetText("Name", NameOf(20));
        cursor->SetRange(false, low.data(), 1, high.data(), 1);
        cursor->Table()->DiscardBuffers(true, false, false);

        std::vector<std::string> names;
        if (c.Forward) {
            cursor->SetToBegin();
            while (cursor->GetNextRecord(row.data()) == 0) names.push_back(row.Text("Name"));
        } else {
            cursor->SetToEnd();
            while (cursor->GetPriorRecord(row.data()) == 0) names.insert(names.begin(), row.Text("Name"));
        }

        std::vector<std::string> expected;
        for (int32_t n = 11; n <= 20; ++n) expected.push_back(NameOf(n));
        EXPECT_EQ(names, expected);
        TDataFile& data = cursor->Table()->DataFile();
        for (int32_t slot = 11; slot <= 20; ++slot) EXPECT_TRUE(data.IsCached(slot)) << slot;
        EXPECT_FALSE(data.IsCached(c.OutsideSlot));
    }
}

}  // namespace
}  // namespace zeltra
