// Navigation on a tree of several levels: every order walked forward and
// backward equals a sorted copy of the rows, with and without ranges; empty
// tables give both cracks and the end codes; bookmarks find their record
// again after rows came and went around it; blocks of records come in
// logical order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "cursor/support/staff_table.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TStaffRow;

struct TPostedRow {
    TStaffRow Row;
    int32_t RecordNo = 0;
    int32_t Posted = 0;  // the order of posting, which the RecordID follows
};

std::string NameFor(int32_t n) {
    // Long names make few keys per page, so the tree grows levels.
    return "N" + std::to_string(1000000 + (int64_t{n} * 7919) % 1000000) + std::string(40, 'x');
}

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateStaff(database_);
        writer_ = database_.NewCursor("Staff");
        writer_->OpenCursor();
    }
    void Post(int32_t seq, const std::string& dept) {
        const TStaffRow row{seq, NameFor(seq), dept};
        const int32_t recordNo = cursortest::PostStaffRow(*writer_, row);
        rows_[seq] = {row, recordNo, ++posted_};
    }
    void Delete(int32_t seq) {
        cursortest::DeleteStaffRow(*writer_, rows_.at(seq).RecordNo);
        rows_.erase(seq);
    }
    // The seqs in the order an index (or physical order) shows, inside [low, high] of its key.
    std::vector<int32_t> Oracle(uint8_t order,
                                const std::function<bool(const TStaffRow&)>& inRange = {}) const {
        std::vector<TPostedRow> sorted;
        for (const auto& [seq, posted] : rows_) {
            if (!inRange || inRange(posted.Row)) sorted.push_back(posted);
        }
        std::sort(sorted.begin(), sorted.end(), [&](const TPostedRow& a, const TPostedRow& b) {
            switch (order) {
                case kPrimaryIndexSlot:
                    return a.Row.Seq < b.Row.Seq;
                case cursortest::kByDept:
                    return a.Row.Dept != b.Row.Dept ? a.Row.Dept < b.Row.Dept : a.Posted < b.Posted;
                case cursortest::kByNameDown:
                    return a.Row.Name > b.Row.Name;
                default:
                    return a.RecordNo < b.RecordNo;
            }
        });
        std::vector<int32_t> seqs;
        for (const TPostedRow& row : sorted) seqs.push_back(row.Row.Seq);
        return seqs;
    }
    static std::vector<int32_t> WalkForward(TDataCursor& cursor) {
        std::vector<int32_t> seqs;
        std::vector<uint8_t> record(cursor.RecordSize());
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0)
            seqs.push_back(cursortest::StaffRowOf(cursor, record.data()).Seq);
        EXPECT_TRUE(cursor.Eof());
        // Again at the end: the same code, the cursor stays on the crack.
        EXPECT_EQ(cursor.GetNextRecord(record.data()), ZELTRA_EOF);
        EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
        return seqs;
    }
    static std::vector<int32_t> WalkBackward(TDataCursor& cursor) {
        std::vector<int32_t> seqs;
        std::vector<uint8_t> record(cursor.RecordSize());
        cursor.SetToEnd();
        while (cursor.GetPriorRecord(record.data()) == 0)
            seqs.push_back(cursortest::StaffRowOf(cursor, record.data()).Seq);
        EXPECT_TRUE(cursor.Bof());
        EXPECT_EQ(cursor.GetPriorRecord(record.data()), ZELTRA_BOF);
        std::reverse(seqs.begin(), seqs.end());
        return seqs;
    }
    // A key of the active index built from a row image holding the values given.
    static TKeyBuffer KeyOf(TDataCursor& cursor, int32_t seq, std::string_view dept, int32_t recordID) {
        std::vector<uint8_t> image(cursor.RecordSize(), 0);
        rtl::StoreLE<int32_t>(&image[5], recordID);  // the RecordID after status and link
        cursor.SetFieldValue(1, image.data(), false, false, reinterpret_cast<const uint8_t*>(&seq));
        const std::string text(dept);
        cursor.SetFieldValue(3, image.data(), false, false, reinterpret_cast<const uint8_t*>(text.c_str()));
        TKeyBuffer key{};
        cursor.BuildKey(image.data(), key.data());
        return key;
    }
    static void SetRange(TDataCursor& cursor, const TKeyBuffer& low, const TKeyBuffer& high) {
        cursor.SetRangeStartKey(low.data());
        cursor.SetRangeEndKey(high.data());
        cursor.SetRangeActive();
        cursor.UpdateRangePositions();
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> writer_;
    std::map<int32_t, TPostedRow> rows_;
    int32_t posted_ = 0;
};

const char* const kDepts[] = {"Admin", "Build", "Care", "Design", "Estates"};

TEST_F(Navigation, EveryOrderWalksLikeASortedCopyBothWays) {
    std::mt19937 random(7);
    for (int32_t seq = 1; seq <= 420; ++seq) Post((seq * 37) % 421, kDepts[random() % 5]);
    // The last insertion went down a tree of several levels.
    EXPECT_GE(writer_->Path().Level, 3);
    // Holes in the slots: physical order must pass them by, counts must not hold them.
    for (int32_t seq = 5; seq < 421; seq += 7) Delete(seq);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    for (const uint8_t order : std::initializer_list<uint8_t>{kPrimaryIndexSlot, cursortest::kByDept,
                                                              cursortest::kByNameDown, kPhysicalOrder}) {
        SCOPED_TRACE(static_cast<int>(order));
        cursor->SwitchIndex(order);
        const std::vector<int32_t> expected = Oracle(order);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(WalkForward(*cursor), expected);
        EXPECT_EQ(WalkBackward(*cursor), expected);
    }
}

TEST_F(Navigation, RangesLimitTheWalkToTheirKeys) {
    for (int32_t seq = 1; seq <= 300; ++seq) Post(seq, kDepts[seq % 5]);
    for (int32_t seq = 3; seq <= 300; seq += 11) Delete(seq);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    struct TRangeCase {
        const char* Name;
        uint8_t Order;
        int32_t LowSeq, HighSeq;
        const char *LowDept, *HighDept;
    };
    for (const TRangeCase& c : {TRangeCase{"seq 40-170", kPrimaryIndexSlot, 40, 170, "", ""},
                                TRangeCase{"seq between keys", kPrimaryIndexSlot, 3, 3, "", ""},
                                TRangeCase{"seq past the end", kPrimaryIndexSlot, 400, 500, "", ""},
                                TRangeCase{"dept Build-Care", cursortest::kByDept, 0, 0, "Build", "Care"},
                                TRangeCase{"dept Bz-Cz", cursortest::kByDept, 0, 0, "Bz", "Cz"},
                                TRangeCase{"dept none", cursortest::kByDept, 0, 0, "Ca", "Cb"}}) {
        SCOPED_TRACE(c.Name);
        cursor->SwitchIndex(c.Order);
        const bool bySeq = c.Order == kPrimaryIndexSlot;
        SetRange(*cursor, KeyOf(*cursor, c.LowSeq, c.LowDept, 0),
                 KeyOf(*cursor, c.HighSeq, c.HighDept, std::numeric_limits<int32_t>::max()));
        const std::vector<int32_t> expected = Oracle(c.Order, [&](const TStaffRow& row) {
            return bySeq ? row.Seq >= c.LowSeq && row.Seq <= c.HighSeq
                         : row.Dept >= c.LowDept && row.Dept <= c.HighDept;
        });
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(WalkForward(*cursor), expected);
        EXPECT_EQ(WalkBackward(*cursor), expected);
        cursor->ClearRange();
    }
}

TEST_F(Navigation, AnEmptyTableLeavesBothCracksAndTheEndCodes) {
    Post(1, "Admin");
    Delete(1);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize(), 0xAA);
    for (const uint8_t order :
         std::initializer_list<uint8_t>{kPrimaryIndexSlot, cursortest::kByNameDown, kPhysicalOrder}) {
        SCOPED_TRACE(static_cast<int>(order));
        cursor->SwitchIndex(order);
        EXPECT_EQ(cursor->GetRecordCount(), 0);
        for (const bool atEnd : {false, true}) {
            atEnd ? cursor->SetToEnd() : cursor->SetToBegin();
            EXPECT_TRUE(cursor->Bof() && cursor->Eof());
        }
        std::fill(record.begin(), record.end(), uint8_t{0xAA});
        EXPECT_EQ(cursor->GetNextRecord(record.data()), ZELTRA_EOF);
        EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
        std::fill(record.begin(), record.end(), uint8_t{0xAA});
        EXPECT_EQ(cursor->GetPriorRecord(record.data()), ZELTRA_BOF);
        EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(cursor->Bof() && cursor->Eof());
        EXPECT_FALSE(cursor->SetToRecordNumber(1));
        int32_t count = 5;
        std::vector<uint8_t> records(5 * cursor->RecordSize()), bookmarks(5 * cursor->GetKeyLength());
        EXPECT_EQ(cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data()), ZELTRA_EOF);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(Navigation, BookmarksReturnToTheirRecordAfterRowsCameAndWentAroundIt) {
    for (int32_t seq = 1000; seq <= 300000; seq += 1000) Post(seq, kDepts[(seq / 1000) % 5]);
    std::mt19937 random(11);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    for (const uint8_t order : std::initializer_list<uint8_t>{kPrimaryIndexSlot, cursortest::kByDept,
                                                              cursortest::kByNameDown, kPhysicalOrder}) {
        SCOPED_TRACE(static_cast<int>(order));
        cursor->SwitchIndex(order);
        ASSERT_TRUE(cursor->SetToRecordNumber(120));
        const int32_t marked = cursortest::StaffRowOf(*cursor, cursor->RecordBuffer().data()).Seq;
        const std::vector<uint8_t> bookmark = cursor->GetBookmark();
        // Rows on both sides of it in every order, enough to split and merge
        // pages, and rows gone that stood anywhere, its neighbours among them.
        const std::vector<int32_t> before = Oracle(order);
        const auto at = std::find(before.begin(), before.end(), marked) - before.begin();
        for (int32_t n = 1; n <= 120; ++n) {
            const int32_t seq = marked + (n % 2 == 0 ? n : -n);
            if (rows_.count(seq) == 0) Post(seq, kDepts[n % 5]);
        }
        for (const auto offset : {-2, -1, 1, 2}) Delete(before[at + offset]);
        for (int32_t n = 0; n < 60; ++n) {
            auto victim = std::next(rows_.begin(), static_cast<long>(random() % rows_.size()));
            if (victim->first != marked) Delete(victim->first);
        }
        cursor->SetToBegin();
        EXPECT_TRUE(cursor->SetToBookmark(bookmark.data(), false, false));
        EXPECT_EQ(cursortest::StaffRowOf(*cursor, cursor->RecordBuffer().data()).Seq, marked);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(rows_.size()));
        // The walk from it goes on in order.
        std::vector<uint8_t> record(cursor->RecordSize());
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        const std::vector<int32_t> expected = Oracle(order);
        const auto now = std::find(expected.begin(), expected.end(), marked);
        ASSERT_NE(now + 1, expected.end());
        EXPECT_EQ(cursortest::StaffRowOf(*cursor, record.data()).Seq, *(now + 1));
    }
}

TEST_F(Navigation, AWalkGoesOnFromARecordAnotherCursorRemoved) {
    for (int32_t seq = 1; seq <= 200; ++seq) Post(seq, kDepts[seq % 5]);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    std::vector<uint8_t> record(cursor->RecordSize());
    auto seqOf = [&] { return cursortest::StaffRowOf(*cursor, record.data()).Seq; };
    for (const uint8_t order :
         std::initializer_list<uint8_t>{kPrimaryIndexSlot, cursortest::kByNameDown, kPhysicalOrder}) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::to_string(order) + (forward ? " forward" : " backward"));
            cursor->SwitchIndex(order);
            const std::vector<int32_t> expected = Oracle(order);
            ASSERT_TRUE(cursor->SetToRecordNumber(50));
            const int32_t current = expected[49];
            // The current record and the one beyond it go; the one after that follows.
            Delete(current);
            Delete(expected[forward ? 50 : 48]);
            ASSERT_EQ(forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data()),
                      0);
            EXPECT_EQ(seqOf(), expected[forward ? 51 : 47]);
            ASSERT_EQ(forward ? cursor->GetPriorRecord(record.data()) : cursor->GetNextRecord(record.data()),
                      0);
            EXPECT_EQ(seqOf(), expected[forward ? 48 : 50]);
            Post(current, kDepts[current % 5]);
        }
    }
}

TEST_F(Navigation, AFailedReadWhileSteppingKeepsItsEngineCode) {
    for (int32_t seq = 1; seq <= 200; ++seq) Post(seq, "Admin");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    ASSERT_EQ(cursor->GetNextRecord(nullptr), 0);
    cursor->Table()->DiscardBuffers(true, false, false);
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    faults.Arm({.Name = "read", .Ops = faults::Op(faults::TFileOp::Read), .FailsAfter = true}, 1);
    try {
        cursor->GetNextRecord(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EZELTRAEngineError& error) {
        EXPECT_EQ(error.ErrorCode, ZELTRA_READERR);
    }
    faults.Disarm();
}

TEST_F(Navigation, EntriesWhoseRecordsWentArePassedByBoundedly) {
    for (int32_t seq = 1; seq <= 400; ++seq) Post(seq, "Admin");
    // Slots freed behind the index's back: its entries point at deleted records.
    auto freeBehindTheIndex = [&](int32_t first, int32_t last) {
        TDataTable& table = *writer_->Table();
        table.WriteLock();
        for (int32_t seq = first; seq <= last; ++seq) {
            TRecord* record = nullptr;
            table.DataFile().GetRecordBuffer(nullptr, rows_.at(seq).RecordNo, false, TReadDirection::Forward,
                                             record);
            table.DataFile().ChainFreeRecord(*record);
            table.DataFile().ReleaseRecordBuffer(record);
            rows_.erase(seq);
        }
        table.WriteBuffers({});
        table.WriteUnlock();
    };
    freeBehindTheIndex(11, 60);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    // A short run is passed by: the walk shows only the records that are there.
    std::vector<uint8_t> record(cursor->RecordSize());
    std::vector<int32_t> seen;
    while (cursor->GetNextRecord(record.data()) == 0)
        seen.push_back(cursortest::StaffRowOf(*cursor, record.data()).Seq);
    EXPECT_EQ(seen, Oracle(kPrimaryIndexSlot));
    // A run past the bound ends in the engine's error instead of a long search.
    freeBehindTheIndex(101, 300);
    cursor->SetToBegin();
    try {
        while (cursor->GetNextRecord(nullptr) == 0) {
        }
        ADD_FAILURE() << "no error";
    } catch (const EZELTRAEngineError& error) {
        EXPECT_EQ(error.ErrorCode, ZELTRA_READLOCK);
    }
}

TEST_F(Navigation, ABookmarkOfARemovedRecordIsNotFound) {
    for (int32_t seq = 1; seq <= 50; ++seq) Post(seq, "Admin");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    ASSERT_TRUE(cursor->SetToRecordNumber(20));
    const std::vector<uint8_t> bookmark = cursor->GetBookmark();
    Delete(20);
    EXPECT_FALSE(cursor->SetToBookmark(bookmark.data(), false, false));
    // Nearest: the next key.
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, cursor->RecordBuffer().data()).Seq, 21);
    // On the end crack with KeepCrack the crack stays.
    cursor->SetToEnd();
    EXPECT_TRUE(cursor->SetToBookmark(cursor->GetBookmark().data(), true, false));
    EXPECT_TRUE(cursor->Eof());
}

TEST_F(Navigation, BlocksComeInLogicalOrder) {
    for (int32_t seq = 1; seq <= 30; ++seq) Post(seq, "Admin");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    const int32_t size = cursor->RecordSize();
    const int32_t keySize = cursor->GetKeyLength();
    std::vector<uint8_t> records(10 * size), bookmarks(10 * keySize);
    auto seqs = [&](int32_t count) {
        std::vector<int32_t> result;
        for (int32_t n = 0; n < count; ++n)
            result.push_back(cursortest::StaffRowOf(*cursor, &records[n * size]).Seq);
        return result;
    };
    int32_t count = 10;
    EXPECT_EQ(cursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(seqs(count), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    count = 10;
    EXPECT_EQ(cursor->ReadNextRecordBlock(count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(seqs(count).front(), 11);
    // The last block is read backwards and handed over in ascending order.
    count = 10;
    EXPECT_EQ(cursor->ReadLastRecordBlock(count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(seqs(count), (std::vector<int32_t>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));
    // Four left before the fourth record: they go to the front of the arrays.
    ASSERT_TRUE(cursor->SetToRecordNumber(5));
    count = 10;
    EXPECT_EQ(cursor->ReadPriorRecordBlock(count, records.data(), bookmarks.data()), ZELTRA_BOF);
    EXPECT_EQ(seqs(count), (std::vector<int32_t>{1, 2, 3, 4}));
    // Each bookmark finds its record.
    ASSERT_TRUE(cursor->SetToBookmark(&bookmarks[2 * keySize], false, false));
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, cursor->RecordBuffer().data()).Seq, 3);
    // Absolute: the block begins with the record of that number.
    count = 3;
    EXPECT_EQ(cursor->ReadAbsoluteRecordBlock(17, count, records.data(), bookmarks.data()), 0);
    EXPECT_EQ(seqs(count), (std::vector<int32_t>{17, 18, 19}));
    // From a bookmark (seq 17's): two on, and back to the bookmark afterwards.
    const std::vector<uint8_t> mark(bookmarks.begin(), bookmarks.begin() + keySize);
    count = 3;
    EXPECT_EQ(cursor->ReadBookmarkRecordBlock(2, mark.data(), records.data(), bookmarks.data(), count, true),
              0);
    EXPECT_EQ(seqs(count), (std::vector<int32_t>{19, 20, 21}));
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, cursor->RecordBuffer().data()).Seq, 17);
    // Refreshed: a record gone is marked in its slot.
    Delete(20);
    cursor->RefreshRecordBlock(count, records.data(), bookmarks.data());
    EXPECT_EQ(records[0], 0);
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, &records[0]).Seq, 19);
    EXPECT_EQ(records[size], 1);
    EXPECT_EQ(rtl::LoadLE<int32_t>(&records[size + 1]), ZELTRA_KEYORRECDELETED);
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, &records[2 * size]).Seq, 21);
    Delete(17);
    count = 3;
    EXPECT_EQ(cursor->ReadBookmarkRecordBlock(1, mark.data(), records.data(), bookmarks.data(), count, false),
              ZELTRA_EOF);
    EXPECT_EQ(count, 0);
}

TEST_F(Navigation, AnAbsoluteBlockOfAResultAndSourceCursorBeginsWithItsRecord) {
    for (int32_t seq = 1; seq <= 30; ++seq) Post(seq, "Admin");
    Delete(12);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->ResultCursor = true;
    cursor->SourceCursor = true;
    cursor->OpenCursor();
    ASSERT_EQ(cursor->ActiveIndex(), kPhysicalOrder);
    const int32_t size = cursor->RecordSize();
    std::vector<uint8_t> records(3 * size), bookmarks(3 * 4);
    const std::vector<int32_t> expected = Oracle(kPhysicalOrder);
    for (const int32_t recNo : {1, 2, 9, 14, 15, 16, 27}) {
        SCOPED_TRACE(recNo);
        int32_t count = 3;
        EXPECT_EQ(cursor->ReadAbsoluteRecordBlock(recNo, count, records.data(), bookmarks.data()), 0);
        ASSERT_EQ(count, 3);
        for (int32_t n = 0; n < 3; ++n)
            EXPECT_EQ(cursortest::StaffRowOf(*cursor, &records[n * size]).Seq, expected[recNo - 1 + n]);
    }
}

TEST_F(Navigation, ReadAheadFollowsRunsOfRecordsInTheDirectionOfTravel) {
    for (int32_t seq = 1; seq <= 40; ++seq) Post(seq, "Admin");
    for (const int32_t seq : {5, 20, 21, 22, 23, 24, 25}) Delete(seq);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    cursor->SwitchIndex(kPhysicalOrder);
    ASSERT_TRUE(cursor->SetToBookmark(std::vector<uint8_t>{1, 0, 0, 0}.data(), false, false));
    // Slots 1-4, the gap of 5, 6-8: eight slots in one read.
    EXPECT_EQ(cursor->GetRecordReadAhead(8, TReadDirection::Forward), 8);
    EXPECT_EQ(cursor->GetRecordReadAhead(8, TReadDirection::Backward), 1);
    // From 17: 18, 19, then a gap of six, longer than 8 / 4 + 2.
    ASSERT_TRUE(cursor->SetToBookmark(std::vector<uint8_t>{17, 0, 0, 0}.data(), false, false));
    EXPECT_EQ(cursor->GetRecordReadAhead(8, TReadDirection::Forward), 3);
    // With room for twenty, the gap is short enough: the read runs on to the limit.
    EXPECT_EQ(cursor->GetRecordReadAhead(20, TReadDirection::Forward), 20);
    // In index order: the entries ahead in the leaf that point at the following slots.
    cursor->SwitchIndex(kPrimaryIndexSlot);
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    EXPECT_EQ(cursor->GetRecordReadAhead(3, TReadDirection::Forward), 3);
    EXPECT_EQ(cursor->GetRecordReadAhead(10, TReadDirection::Forward), 4);
}

// Read-ahead in index order counts the entries of the current leaf as the
// leaf is now: once another cursor has changed it, the entries the position
// found there may lead to records that are gone, and are not read ahead.
TEST_F(Navigation, ReadAheadNeverCountsALeafAsItWasBeforeAnotherCursorChangedIt) {
    for (int32_t seq = 1; seq <= 40; ++seq) Post(seq, "Admin");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    cursor->SwitchIndex(kPrimaryIndexSlot);
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    ASSERT_EQ(cursor->GetRecordReadAhead(10, TReadDirection::Forward), 10);
    // The third record leaves the leaf the position was found in.
    Delete(3);
    EXPECT_LE(cursor->GetRecordReadAhead(10, TReadDirection::Forward), 2);
    // The position itself is kept: the walk goes on from it.
    std::vector<uint8_t> record(cursor->RecordSize());
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, record.data()).Seq, 2);
    ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, record.data()).Seq, 4);
    // Found again, the leaf counts from what it holds now.
    ASSERT_TRUE(cursor->SetToRecordNumber(1));
    EXPECT_EQ(cursor->GetRecordReadAhead(10, TReadDirection::Forward), 2);
}

// A step inside its leaf, which the index cache holds as the position left
// it, reads the cached page without asking for it: a walk asks for the
// leaves it enters, not for each key.
TEST_F(Navigation, AWalkInAnIndexsOrderAsksForTheLeavesItEntersNotForEachKey) {
    constexpr int32_t kRows = 300;
    for (int32_t seq = 1; seq <= kRows; ++seq) Post(seq, kDepts[seq % 5]);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    const TIndexFile& index = cursor->Table()->IndexFile();
    // Every index's pages together: more than the leaves of any one walk.
    const int64_t pages = index.GetUnitCount();
    ASSERT_LT(2 * pages + 4, kRows);
    std::vector<uint8_t> record(cursor->RecordSize());
    for (const uint8_t order :
         std::initializer_list<uint8_t>{kPrimaryIndexSlot, cursortest::kByDept, cursortest::kByNameDown}) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::to_string(order) + (forward ? " forward" : " backward"));
            cursor->SwitchIndex(order);
            if (forward)
                cursor->SetToBegin();
            else
                cursor->SetToEnd();
            const int64_t before = index.UnitRequests();
            int32_t steps = 0;
            while ((forward ? cursor->GetNextRecord(record.data()) : cursor->GetPriorRecord(record.data())) ==
                   0)
                ++steps;
            EXPECT_EQ(steps, kRows);
            // The descent to the first key (a few levels), at each step from
            // leaf to leaf the one left and the one entered, and the last
            // again when the step past it finds none.
            EXPECT_LE(index.UnitRequests() - before, 2 * pages + 4);
        }
    }
}

// A step in physical order reads the record it reaches by its slot: the
// walk asks the cache for each record once, not again to refresh it.
TEST_F(Navigation, AWalkInPhysicalOrderAsksForEachRecordOnce) {
    for (int32_t seq = 1; seq <= 60; ++seq) Post(seq, kDepts[seq % 5]);
    for (const int32_t seq : {1, 17, 18, 40, 60}) Delete(seq);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    cursor->SwitchIndex(kPhysicalOrder);
    const std::vector<int32_t> expected = Oracle(kPhysicalOrder);
    const auto blocksForward = [](TDataCursor& walked) {
        const int32_t size = walked.RecordSize();
        std::vector<uint8_t> records(7 * size), bookmarks(7 * walked.GetKeyLength());
        std::vector<int32_t> seqs;
        int32_t count = 7;
        for (uint16_t code = walked.ReadFirstRecordBlock(count, records.data(), bookmarks.data());;
             code = walked.ReadNextRecordBlock(count, records.data(), bookmarks.data())) {
            for (int32_t n = 0; n < count; ++n)
                seqs.push_back(cursortest::StaffRowOf(walked, &records[n * size]).Seq);
            if (code != 0) break;
            count = 7;
        }
        return seqs;
    };
    const struct {
        const char* Walk;
        std::function<std::vector<int32_t>(TDataCursor&)> Run;
    } walks[] = {{"forward", WalkForward}, {"backward", WalkBackward}, {"blocks forward", blocksForward}};
    for (const auto& walk : walks) {
        const int64_t before = cursor->Table()->DataFile().UnitRequests();
        EXPECT_EQ(walk.Run(*cursor), expected) << walk.Walk;
        // The ends of the walk ask for a record or two more than it shows.
        EXPECT_LE(cursor->Table()->DataFile().UnitRequests() - before, std::ssize(expected) + 4) << walk.Walk;
    }
}

TEST_F(Navigation, OpeningReadsTheFirstRecordAloneAndTheWalkReadsAhead) {
    for (int32_t seq = 1; seq <= 40; ++seq) Post(seq, "Admin");
    writer_->Table()->DiscardBuffers(true, false, false);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    const TDataFile& records = cursor->Table()->DataFile();
    // What the first walk reads is not known at the open: another order, a range, a filter.
    EXPECT_EQ(records.CachedCount(), 1);
    EXPECT_EQ(WalkForward(*cursor), Oracle(kPrimaryIndexSlot));
    EXPECT_GT(records.CachedCount(), 1);
}

TEST_F(Navigation, TableInformationComesFromTheHeader) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetFieldCount(), 3);
    EXPECT_EQ(cursor->GetBlobFieldCount(), 0);
    EXPECT_EQ(cursor->GetRecordSize(), cursor->RecordSize());
    EXPECT_EQ(cursor->GetIndexPageSize(), 1024u);
    EXPECT_EQ(cursor->GetIndexPageDataSize(), 1024 - 13);
    EXPECT_EQ(cursor->GetBlobBlockSize(), 512u);
    EXPECT_EQ(cursor->GetTableVersion().str(), "4.00");
    EXPECT_EQ(cursor->ClearBookmark(), std::vector<uint8_t>(cursor->GetKeyLength(), 0));
}

TEST_F(Navigation, SetToCursorFindsTheSourceRecordOrRaisesRecordNotFound) {
    for (int32_t seq = 1; seq <= 40; ++seq) Post(seq, kDepts[seq % 5]);
    std::unique_ptr<TDataCursor> source = database_.NewCursor("Staff");
    source->OpenCursor();
    ASSERT_TRUE(source->SetToRecordNumber(17));
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    cursor->SwitchIndex(cursortest::kByDept);
    cursor->SetToCursor(*source);
    EXPECT_EQ(cursortest::StaffRowOf(*cursor, cursor->RecordBuffer().data()).Seq, 17);
    Delete(17);
    try {
        cursor->SetToCursor(*source);
        FAIL() << "no error";
    } catch (const EZELTRAEngineError& error) {
        EXPECT_EQ(error.ErrorCode, ZELTRA_RECNOTFOUND);
    }
}

}  // namespace
}  // namespace zeltra
