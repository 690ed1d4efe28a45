// Listing the records of a key range against the tree's own leaves and
// against the bitmap the range scan marks: the same records, listed in key
// order, across leaf pages, at the index's ends, for NULL keys, up to a
// limit, and once each when a change by another session starts the walk again.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "platform/rtl/endian.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kAll = std::numeric_limits<int32_t>::max();

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Integer(int32_t value) {
    Bytes bytes(4);
    rtl::StoreLE<int32_t>(bytes.data(), value);
    return bytes;
}

// Each case's two bounds, as a record's name and number give them: a
// non-unique index's keys end in the RecordID, so a bound of a run carries
// the lowest or highest one.
struct TBound {
    std::optional<std::string> Name;
    int32_t Number = 0;
    int32_t RecordID = 0;
};

class KeyRangeRecords : public ::testing::Test {
protected:
    void Make(bool unique) {
        cursor_ = fixtures::NewTree(table_, {.Unique = unique, .NameSize = 20}, folder_ / "Runs.idx");
    }
    TPagePin Page(int32_t pageNo) {
        TPagePin page(*table_.File);
        EXPECT_TRUE(cursor_->GetIndexPage(pageNo, page));
        return page;
    }
    Bytes KeyOf(const TBound& bound) const {
        const std::optional<Bytes> name = bound.Name ? std::optional(Text(*bound.Name)) : std::nullopt;
        return cursor_->KeyOf(table_.MakeRecord(bound.RecordID, {name, Integer(bound.Number)}));
    }
    void Add(const TBound& key, int32_t recordNo) {
        cursor_->InsertKey(KeyOf(key).data(), recordNo);
        table_.SlotCount = std::max(table_.SlotCount, recordNo);
        ++table_.ActiveRecords;
    }
    // The records of the leaf keys from Low to High, in key order, as the
    // tree's own check walks them; those of slots the table has.
    std::vector<int32_t> LeafRecords(const Bytes& low, const Bytes& high) {
        std::vector<int32_t> recordNos;
        const int32_t length = cursor_->GetKeyLength();
        for (const fixtures::TLeafKey& leaf : fixtures::CheckTree(*cursor_, *table_.File).Keys)
            if (cursor_->CompareKeys(leaf.Key.data(), low.data(), length) >= 0 &&
                cursor_->CompareKeys(leaf.Key.data(), high.data(), length) <= 0 && leaf.RecordNo >= 1 &&
                leaf.RecordNo <= table_.SlotCount)
                recordNos.push_back(leaf.RecordNo);
        return recordNos;
    }
    std::vector<int32_t> Marked(const Bytes& low, const Bytes& high) {
        TRecordsBitmap marked;
        marked.SetSize(table_.SlotCount);
        cursor_->ScanKeyRange(low.data(), high.data(), marked);
        std::vector<int32_t> recordNos;
        for (int32_t recordNo = 0; marked.FindNext(recordNo, 1);) recordNos.push_back(recordNo);
        return recordNos;
    }
    std::vector<int32_t> Listed(const Bytes& low, const Bytes& high, int32_t max) {
        std::vector<int32_t> recordNos{-1};  // what a listing finds there goes
        cursor_->CollectKeyRangeRecords(low.data(), high.data(), max, recordNos);
        return recordNos;
    }

    struct TCase {
        const char* What;
        TBound Low;
        TBound High;
        int32_t Max;
        int32_t Listed;     // how many records the listing holds
        int32_t Slots = 0;  // the table's slots, when fewer than its records
    };
    void Check(const std::vector<TCase>& cases) {
        const int32_t slots = table_.SlotCount;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.What);
            table_.SlotCount = c.Slots != 0 ? c.Slots : slots;
            const Bytes low = KeyOf(c.Low);
            const Bytes high = KeyOf(c.High);
            std::vector<int32_t> expected = LeafRecords(low, high);
            if (expected.size() > static_cast<std::size_t>(c.Max))
                expected.resize(static_cast<std::size_t>(c.Max));
            const std::vector<int32_t> listed = Listed(low, high, c.Max);
            EXPECT_EQ(listed, expected);
            EXPECT_EQ(static_cast<int32_t>(listed.size()), c.Listed);
            if (c.Max == kAll) {
                std::vector<int32_t> sorted = listed;
                std::ranges::sort(sorted);
                EXPECT_EQ(sorted, Marked(low, high));
            }
            EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));
        }
        table_.SlotCount = slots;
    }

    ostest::TempFolder folder_;
    fixtures::TTreeTable table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
};

// A run of equal names and numbers (told apart by the RecordID at the key's
// end) over several leaves, its records numbered out of key order, between
// NULL names at the index's start, single keys and a last key.
constexpr int32_t kRun = 150;

TEST_F(KeyRangeRecords, ARunOfANonUniqueIndexIsListedInKeyOrderAcrossLeaves) {
    Make(false);
    int32_t recordNo = 0;
    for (int32_t n = 1; n <= 60; ++n) Add({"A" + std::to_string(1000 + n), 0, n}, ++recordNo);
    // Record numbers 61.. taken by a stride prime to the run: key order is not physical order.
    for (int32_t k = 0; k < kRun; ++k) Add({"Many", 1, 1000 + k}, 61 + (k * 37) % kRun);
    recordNo += kRun;
    for (int32_t n = 1; n <= 4; ++n) Add({std::nullopt, 0, 2000 + n}, ++recordNo);
    Add({"Zed", 9, 3000}, ++recordNo);
    ASSERT_GE(fixtures::CheckTree(*cursor_, *table_.File).LeafPages, 5);

    const TBound lowMany{"Many", 1, 0};
    const TBound highMany{"Many", 1, kAll};
    Check({
        {"the run", lowMany, highMany, kAll, kRun},
        {"its first records", lowMany, highMany, 5, 5},
        {"its first record", lowMany, highMany, 1, 1},
        {"the run in fewer slots", lowMany, highMany, kAll, 40, 100},
        {"NULL keys, the first of the index", {std::nullopt, 0, 0}, {std::nullopt, 0, kAll}, kAll, 4},
        {"the first name", {"A1001", 0, 0}, {"A1001", 0, kAll}, kAll, 1},
        {"the last key", {"Zed", 9, 0}, {"Zed", 9, kAll}, kAll, 1},
        {"a number not there", {"Many", 2, 0}, {"Many", 2, kAll}, kAll, 0},
        {"past the last key", {"Zz", 0, 0}, {"Zz", 0, kAll}, kAll, 0},
        {"bounds the wrong way round", highMany, lowMany, kAll, 0},
        {"names and the run", {"A1050", 0, 0}, highMany, kAll, 11 + kRun},
    });
}

TEST_F(KeyRangeRecords, AKeyOfAUniqueIndexListsItsOneRecord) {
    Make(true);
    fixtures::FillNumbered(table_, *cursor_, 400);
    Add({std::nullopt, 0, 0}, 401);
    const auto key = [](int32_t n) {
        return TBound{"K" + std::string(4 - std::to_string(n).size(), '0') + std::to_string(n), 0, 0};
    };
    Check({
        {"a key there", key(150), key(150), 1, 1},
        {"a key not there", {"K0150", 1, 0}, {"K0150", 1, 0}, 1, 0},
        {"the first key", key(1), key(1), 1, 1},
        {"the last key", key(400), key(400), 1, 1},
        {"a NULL key", {std::nullopt, 0, 0}, {std::nullopt, 0, 0}, 1, 1},
        {"every key but the NULL one, over all leaves", key(1), key(400), kAll, 400},
    });
}

// Two keys either side of the end of the first leaf.
TEST_F(KeyRangeRecords, ARangeOverALeafsEndListsTheKeysOnBothPages) {
    Make(true);
    fixtures::FillNumbered(table_, *cursor_, 200);
    TPagePin leaf = Page(cursor_->GetIndexRoot());
    while (!leaf->IsLeaf()) leaf = Page(leaf->GetEntryPointer(1));
    const int32_t last = leaf->GetKeyCount();
    const int32_t length = cursor_->GetKeyLength();
    const Bytes low(leaf->GetEntryKey(last), leaf->GetEntryKey(last) + length);
    const int32_t lastRecord = leaf->GetEntryPointer(last);
    TPagePin next = Page(leaf->GetNextPage());
    const Bytes high(next->GetEntryKey(1), next->GetEntryKey(1) + length);
    const int32_t firstRecord = next->GetEntryPointer(1);
    leaf.Reset();
    next.Reset();
    EXPECT_EQ(Listed(low, high, kAll), (std::vector<int32_t>{lastRecord, firstRecord}));
    EXPECT_EQ(Listed(low, high, 1), std::vector<int32_t>{lastRecord});
}

// A cursor whose table another session changes once, at a given check.
class TChangedOnce : public fixtures::TTreeCursor {
public:
    using TTreeCursor::TTreeCursor;
    int32_t ChangeAt = 0;
    bool ReadLockTable() override { return TTreeCursor::ReadLockTable() || ChangeChecks == ChangeAt; }
};

TEST_F(KeyRangeRecords, AWalkStartedAgainListsEachRecordOnce) {
    Make(false);
    for (int32_t k = 0; k < kRun; ++k) Add({"Many", 1, 1000 + k}, 1 + (k * 37) % kRun);
    cursor_.reset();
    auto changing = std::make_unique<TChangedOnce>(table_);
    changing->LoadIndexInfo(1);
    TChangedOnce& cursor = *changing;
    cursor_ = std::move(changing);
    const Bytes low = KeyOf({"Many", 1, 0});
    const Bytes high = KeyOf({"Many", 1, kAll});
    const std::vector<int32_t> whole = Listed(low, high, kAll);
    ASSERT_EQ(static_cast<int32_t>(whole.size()), kRun);
    // Each page read from the file is checked: the change comes at the last leaf's.
    const auto fromTheFile = [&] {
        table_.File->FlushBuffers(false);
        table_.File->FreeAllBuffers();
        cursor.ChangeChecks = 0;
    };
    fromTheFile();
    Listed(low, high, kAll);
    const int32_t checks = cursor.ChangeChecks;
    ASSERT_GE(checks, 3);
    fromTheFile();
    cursor.ChangeAt = checks;
    EXPECT_EQ(Listed(low, high, kAll), whole);
    EXPECT_GT(cursor.ChangeChecks, checks);
    EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));
}

}  // namespace
}  // namespace zeltra
