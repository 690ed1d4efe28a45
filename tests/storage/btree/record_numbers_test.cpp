// Record numbers over a range of a multi-level index: moving to a record
// number and reading the number back are inverse, ranges that hold nothing
// show no records, and the current record is read from its table.
#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/record_image.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks how a cursor turns record numbers into index positions and back. SetUp gives each test a
// new index of 1500 numbered keys in which key n belongs to table record n, so an expected record
// follows from plain arithmetic. SetRange stores two bound keys and has the cursor derive their
// positions; counts, moves and numbers are then relative to the range start. Without a range the
// same calls count from the first key of the index.
class RecordNumbers : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        fixtures::MakeTreeTable(table_, {.Unique = true, .NameSize = 20}, folder_ / "Absences.idx", true);
        cursor_ = std::make_unique<fixtures::TTreeCursor>(table_);
        cursor_->LoadIndexInfo(1);
        fixtures::FillNumbered(table_, *cursor_, kRecords);
    }
    Bytes Key(int32_t n) const { return fixtures::NumberedKey(table_, *cursor_, n); }
    // The positions come from the stored keys, so UpdateRangePositions goes last and must run
    // again whenever a bound changes. Both ends belong to the range: 200 to 900 holds 701 keys.
    void SetRange(int32_t first, int32_t last) {
        cursor_->SetRangeStartKey(Key(first).data());
        cursor_->SetRangeEndKey(Key(last).data());
        cursor_->SetRangeActive();
        cursor_->UpdateRangePositions();
    }

    static constexpr int32_t kRecords = 1500;
    // Members are destroyed in reverse order: the cursor goes before the table it was built on,
    // and the folder with the index file goes last.
    ostest::TempFolder folder_;
    fixtures::TTreeTable table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
};

TEST_F(RecordNumbers, NumberToPositionAndBackIsABijectionOverARange) {
    // With at least three levels, a number has to be worked out through inner pages and not within
    // a single leaf.
    ASSERT_GE(fixtures::CheckTree(*cursor_, *table_.File).Depth, 3);
    SetRange(200, 900);
    ASSERT_EQ(cursor_->GetRecordCount(), 701);
    for (int32_t recNo = 1; recNo <= 701; ++recNo) {
        cursor_->MoveToRecordNumber(recNo);
        ASSERT_EQ(cursor_->GetCurrentRecordNo(), 199 + recNo);
        ASSERT_EQ(cursor_->GetRecordNumber(), recNo);
        ASSERT_FALSE(cursor_->Bof() || cursor_->Eof());
        // The same key is reached a second time by seeking, so the number must follow from the
        // position itself and not be left over from the move by number.
        ASSERT_TRUE(cursor_->SeekKey(Key(199 + recNo).data(), false, false));
        ASSERT_EQ(cursor_->GetRecordNumber(), recNo);
    }
    // The numbers just outside 1 to 701 leave the cursor at the start or the end, and a move to
    // 701 brings it back onto a record.
    cursor_->MoveToRecordNumber(0);
    EXPECT_TRUE(cursor_->Bof());
    cursor_->MoveToRecordNumber(702);
    EXPECT_TRUE(cursor_->Eof());
    EXPECT_FALSE(cursor_->Bof());
    cursor_->MoveToRecordNumber(701);
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 900);
    EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));
}

TEST_F(RecordNumbers, WithoutARangeNumbersRunOverTheWholeIndex) {
    EXPECT_EQ(cursor_->GetRecordCount(), kRecords);
    cursor_->MoveToRecordNumber(1);
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 1);
    cursor_->MoveToRecordNumber(kRecords);
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), kRecords);
    EXPECT_EQ(cursor_->GetRecordNumber(), kRecords);
}

TEST_F(RecordNumbers, RangesThatHoldNoKeyShowNoRecords) {
    struct TEmptyRange {
        const char* What;
        int32_t First, Last;
    };
    for (const TEmptyRange& range :
         {TEmptyRange{"start above every key", kRecords + 1, kRecords + 5},
          TEmptyRange{"end below every key", 0, 0}, TEmptyRange{"start above end", 600, 500}}) {
        SetRange(range.First, range.Last);
        EXPECT_EQ(cursor_->GetRecordCount(), 0) << range.What;
        cursor_->MoveToRecordNumber(1);
        EXPECT_TRUE(cursor_->Bof() && cursor_->Eof()) << range.What;
    }
    SetRange(600, 500);
    EXPECT_EQ(cursor_->RangeStartPosition(), 0);
    EXPECT_EQ(cursor_->RangeEndPosition(), 0);
    // A range between two keys holds nothing either.
    Bytes low = Key(600), high = Key(600);
    // Key 600 itself sorts below both changed bounds. Once the start is set back to key 600 below,
    // while the end keeps its last byte of 2, the range holds that one key.
    low.back() = 1;
    high.back() = 2;
    cursor_->SetRangeStartKey(low.data());
    cursor_->SetRangeEndKey(high.data());
    cursor_->UpdateRangePositions();
    EXPECT_EQ(cursor_->GetRecordCount(), 0);
    cursor_->SetRangeStartKey(Key(600).data());
    cursor_->UpdateRangePositions();
    EXPECT_EQ(cursor_->GetRecordCount(), 1);
}

TEST_F(RecordNumbers, TheCurrentRecordIsReadFromTheTable) {
    table_.Records[42] = table_.MakeRecord(42, {Bytes{'K'}, Bytes(4, 0)});
    ASSERT_TRUE(cursor_->SeekKey(Key(42).data(), false, false));
    cursor_->RefreshCurrentRecord(false);
    // The cursor's copy names its slot; the stored record keeps 0 there.
    EXPECT_EQ(RecordLink(table_.Records[42]), 0);
    StampRecordLink(table_.Records[42], 42);
    EXPECT_TRUE(std::equal(cursor_->RecordBuffer().begin(), cursor_->RecordBuffer().end(),
                           table_.Records[42].begin()));
    EXPECT_TRUE(cursor_->CurrentRecordMatchesKey(Bytes{1, 'K'}.data(), 2));
    // The last argument is the number of keys the whole tree must hold, so one more than the 1500
    // inserted makes the check fail.
    EXPECT_TRUE(cursor_->VerifyIndexPage(cursor_->GetIndexRoot(), nullptr, kRecords));
    EXPECT_FALSE(cursor_->VerifyIndexPage(cursor_->GetIndexRoot(), nullptr, kRecords + 1));
}

}  // namespace
}  // namespace zeltra
