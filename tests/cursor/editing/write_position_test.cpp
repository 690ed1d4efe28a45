// Where a cursor stands after its own append or change on an index: on the
// written record, found where the write put its key rather than by a
// second descent, and exactly where a search for that key would put it,
// with ranges, filters and page splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/position_leaf.h"
#include "cursor/support/staff_table.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/index_page.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TStaffRow;

TStaffRow RowFor(int32_t n) {
    // Long names make few keys per page: a few hundred rows are a tree of several levels.
    return {(n * 7919) % 100003,
            "N" + std::to_string(1000000 + (n * 104729) % 1000000) + std::string(40, 'x'),
            n % 3 == 0   ? "Admin"
            : n % 3 == 1 ? "Build"
                         : "Care"};
}

std::vector<uint8_t> ImageOf(TDataCursor& cursor, const TStaffRow& row) {
    std::vector<uint8_t> image(cursor.RecordSize(), 0);
    cursor.InitRecord(image.data());
    cursor.SetFieldValue(1, image.data(), false, false, reinterpret_cast<const uint8_t*>(&row.Seq));
    cursor.SetFieldValue(2, image.data(), false, false, reinterpret_cast<const uint8_t*>(row.Name.c_str()));
    cursor.SetFieldValue(3, image.data(), false, false, reinterpret_cast<const uint8_t*>(row.Dept.c_str()));
    return image;
}

struct TPosition {
    int32_t RecordNumber = 0;
    int32_t RecordNo = 0;
    bool Bof = false;
    bool Eof = false;
    friend bool operator==(const TPosition&, const TPosition&) = default;
};

TPosition PositionOf(const TDataCursor& cursor) {
    return {cursor.GetRecordNumber(), cursor.GetCurrentRecordNo(), cursor.Bof(), cursor.Eof()};
}

// Where a search for the key of the record in the slot puts the cursor.
TPosition SearchedPosition(TDataCursor& cursor, int32_t recordNo) {
    cursor.ReadRecordByNumber(recordNo);
    TKeyBuffer key{};
    cursor.BuildKey(cursor.RecordBuffer().data(), key.data());
    cursor.SeekKey(key.data(), true, false);
    cursor.RefreshCurrentRecord(false);
    return PositionOf(cursor);
}

class WritePosition : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }
    static std::unique_ptr<TDataCursor> NewStaff(cursortest::TDatabase& database) {
        cursortest::CreateStaff(database);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Staff");
        cursor->OpenCursor();
        return cursor;
    }
    static void Append(TDataCursor& cursor, int32_t n) {
        std::vector<uint8_t> image = ImageOf(cursor, RowFor(n));
        cursor.AppendRecord(image.data(), {});
    }
    static int64_t IndexRequests(TDataCursor& cursor) { return cursor.Table()->IndexFile().UnitRequests(); }
    static int64_t DataRequests(TDataCursor& cursor) { return cursor.Table()->DataFile().UnitRequests(); }
};

// Two tables written alike: the same appends change the same pages, so what
// the cursor on an index asks of a file beyond the one in physical order is
// what its reposition asks.
struct TMirroredStaff {
    explicit TMirroredStaff(int32_t indexPageSize = 1024) {
        cursortest::CreateStaff(orderedDatabase, indexPageSize);
        cursortest::CreateStaff(physicalDatabase, indexPageSize);
        Ordered = orderedDatabase.NewCursor("Staff");
        Ordered->OpenCursor();
        Physical = physicalDatabase.NewCursor("Staff");
        Physical->OpenCursor();
        Physical->SwitchIndex(kPhysicalOrder);
    }
    ostest::TempFolder orderedFolder, physicalFolder;
    cursortest::TDatabase orderedDatabase{orderedFolder.Path()}, physicalDatabase{physicalFolder.Path()};
    std::unique_ptr<TDataCursor> Ordered, Physical;
};

TEST_F(WritePosition, AnAppendStandsOnItsKeyWithoutAnotherDescentOfTheIndex) {
    TMirroredStaff mirror;
    TDataCursor* ordered = mirror.Ordered.get();
    TDataCursor* physical = mirror.Physical.get();
    for (int32_t n = 1; n <= 300; ++n) {
        Append(*ordered, n);
        Append(*physical, n);
    }
    int32_t appends = 0;
    for (const uint8_t index : {uint8_t{kPrimaryIndexSlot}, cursortest::kByDept, cursortest::kByNameDown}) {
        ordered->SwitchIndex(index);
        int64_t extra = 0;
        int32_t unsplit = 0;
        for (int32_t n = 301 + 10 * index; n < 311 + 10 * index; ++n, ++appends) {
            const int64_t orderedBefore = IndexRequests(*ordered);
            const int64_t physicalBefore = IndexRequests(*physical);
            const int32_t pagesBefore = ordered->Table()->IndexFile().GetUnitCount();
            Append(*ordered, n);
            Append(*physical, n);
            const int64_t asked =
                (IndexRequests(*ordered) - orderedBefore) - (IndexRequests(*physical) - physicalBefore);
            extra += asked;
            EXPECT_EQ(ordered->GetCurrentRecordNo(), physical->GetCurrentRecordNo());
            // Without a split the write's leaf is still in the cache: standing on it asks for nothing.
            if (ordered->Table()->IndexFile().GetUnitCount() != pagesBefore) continue;
            ++unsplit;
            EXPECT_EQ(asked, 0) << "index " << int{index} << ", row " << n;
        }
        // A split, after which only a search knows the place, descends again.
        EXPECT_LE(extra, 14) << "index " << int{index};
        EXPECT_GT(unsplit, 0) << "index " << int{index};
    }
    EXPECT_EQ(appends, 30);
}

TEST_F(WritePosition, AWrittenRecordStandsWhereASearchForItsKeyPutsIt) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = NewStaff(database);
    const struct {
        const char* Name;
        uint8_t Index;
        bool Range;   // the Care department only, on ByDept
        bool Filter;  // every other seq passes
    } cases[] = {
        {"primary", kPrimaryIndexSlot, false, false},
        {"duplicates", cursortest::kByDept, false, false},
        {"descending", cursortest::kByNameDown, false, false},
        {"range", cursortest::kByDept, true, false},
        {"filter", kPrimaryIndexSlot, false, true},
        {"range and filter", cursortest::kByDept, true, true},
    };
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        cursor->SwitchIndex(c.Index);
        if (c.Range) {
            std::vector<uint8_t> care = ImageOf(*cursor, {0, "", "Care"});
            cursor->SetRange(false, care.data(), 1, care.data(), 1);
        }
        TFilter* filter = nullptr;
        if (c.Filter) {
            filter = &cursor->AddFilter([&](std::span<const uint8_t> record, int32_t) {
                return cursortest::StaffRowOf(*cursor, record.data()).Seq % 2 == 0;
            });
            cursor->ActivateFilter(filter);
            cursor->ReadUnlockTable();
        }
        // Enough writes to split leaves; every third changes the key of the record written before.
        for (int32_t step = 1; step <= 60; ++step) {
            ++n;
            int32_t slot = cursor->GetCurrentRecordNo();
            std::vector<uint8_t> image(cursor->RecordBuffer().begin(), cursor->RecordBuffer().end());
            if (step % 3 == 0 && slot != 0 && !cursor->Bof() && !cursor->Eof()) {
                ASSERT_EQ(cursor->GetCurrentRecord(image.data(), true), 0);
                image = ImageOf(*cursor, RowFor(n));
                cursor->ModifyRecord(image.data(), {});
            } else {
                image = ImageOf(*cursor, RowFor(n));
                cursor->AppendRecord(image.data(), {});
                slot = rtl::LoadLE<int32_t>(&image[1]);  // the link word holds the slot written
            }
            const TPosition written = PositionOf(*cursor);
            EXPECT_EQ(written, SearchedPosition(*cursor, slot)) << "write " << n;
        }
        if (filter != nullptr) cursor->DropFilter(filter);
        if (c.Range) cursor->ResetRange();
    }
}

// An append that stands on its key reads its record once, after the write,
// on an index as in physical order. Pages big enough for every key leave
// no split to find the place again.
TEST_F(WritePosition, AnAppendOnAnIndexReadsItsRecordOnce) {
    TMirroredStaff mirror(4096);
    for (const uint8_t index : {uint8_t{kPrimaryIndexSlot}, cursortest::kByDept, cursortest::kByNameDown}) {
        mirror.Ordered->SwitchIndex(index);
        for (int32_t n = 1 + 10 * index; n <= 10 + 10 * index; ++n) {
            const int64_t orderedBefore = DataRequests(*mirror.Ordered);
            const int64_t physicalBefore = DataRequests(*mirror.Physical);
            Append(*mirror.Ordered, n);
            Append(*mirror.Physical, n);
            EXPECT_EQ(DataRequests(*mirror.Ordered) - orderedBefore,
                      DataRequests(*mirror.Physical) - physicalBefore)
                << "index " << int{index} << ", append " << n;
            EXPECT_EQ(PositionOf(*mirror.Ordered),
                      SearchedPosition(*mirror.Ordered, mirror.Ordered->GetCurrentRecordNo()));
        }
    }
}

// The cursor's position after its own appends into the leaf it stands on,
// in every order and with compressed keys: its key and record are the
// cached leaf's at its entry, and it still counts as found in that leaf as
// the leaf is now, so that reading ahead along the leaf sees every entry
// the appends put there. In a transaction, whose leaves go to disk only at
// the commit, the position follows the appends into its leaf.
TEST_F(WritePosition, ThePositionAfterAnAppendIsTheLeafAsCached) {
    ostest::TempFolder folder;
    cursortest::TDatabase database(folder.Path());
    TTableDesign design = cursortest::StaffDesign();
    design.Indexes[cursortest::kByDept].SetCompression(keycompression::Full);
    design.Indexes[cursortest::kByNameDown].SetCompression(keycompression::DupByte);
    database.NewCursor("Staff", true)->CreateTable(design, false);
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Staff");
    cursor->OpenCursor();
    TIndexFile& index = cursor->Table()->IndexFile();
    database.Database().StartTransaction({"Staff"});
    int32_t n = 0;
    for (const uint8_t slot : {uint8_t{kPrimaryIndexSlot}, cursortest::kByDept, cursortest::kByNameDown}) {
        SCOPED_TRACE(testing::Message() << "index " << int{slot});
        cursor->SwitchIndex(slot);
        for (int32_t step = 0; step < 80; ++step) {
            // Ascending sequence numbers land after the key stood on, the others anywhere.
            std::vector<uint8_t> image = ImageOf(*cursor, {5000 + ++n, RowFor(n).Name, RowFor(n).Dept});
            cursor->AppendRecord(image.data(), {});
            TBuffer* buffer = nullptr;
            ASSERT_TRUE(index.GetBuffer(nullptr, slot, cursortest::LeafOfCurrentKey(*cursor), false,
                                        TReadDirection::None, buffer));
            const auto& leaf = static_cast<const TPage&>(*buffer);
            const int32_t entry = cursor->CurrentEntry();
            ASSERT_LE(entry, leaf.GetKeyCount()) << "append " << n;
            EXPECT_TRUE(std::equal(leaf.GetEntryKey(entry), leaf.GetEntryKey(entry) + leaf.KeyLength(),
                                   cursor->GetCurrentKey()))
                << "append " << n;
            EXPECT_EQ(leaf.GetEntryPointer(entry), cursor->GetCurrentRecordNo()) << "append " << n;
            // The primary index's entries lead to consecutive slots: a run the
            // leaf as it is now holds, which a position found in an older
            // state of the leaf would not be trusted to count.
            EXPECT_EQ(cursor->GetRecordReadAhead(8, TReadDirection::Backward),
                      cursor->CountConsecutiveRecords(leaf, 8, entry, false))
                << "append " << n;
            if (slot == kPrimaryIndexSlot) {
                EXPECT_EQ(cursor->GetRecordReadAhead(8, TReadDirection::Backward), std::min(entry, 8))
                    << "append " << n;
            }
            index.ReleaseBuffer(buffer);
            ASSERT_EQ(PositionOf(*cursor), SearchedPosition(*cursor, rtl::LoadLE<int32_t>(&image[1])));
        }
    }
    database.Database().CommitTransaction(true, true);
}

// Appends that do not move the cursor, into the leaf it stands on, before
// and after its key: it stays on its record and steps to the keys beside
// it. In a transaction the leaf goes to disk only at the commit, so the
// leaf the position was found in is still the leaf as it stands when they come.
TEST_F(WritePosition, AnAppendThatLeavesTheCursorKeepsItOnItsKey) {
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "alone");
        ostest::TempFolder folder;
        cursortest::TDatabase database(folder.Path());
        std::unique_ptr<TDataCursor> cursor = NewStaff(database);
        const auto seqOf = [&](const std::vector<uint8_t>& record) {
            return cursortest::StaffRowOf(*cursor, record.data()).Seq;
        };
        const auto append = [&](int32_t seq, bool reposition) {
            std::vector<uint8_t> image = ImageOf(*cursor, {seq, "N" + std::to_string(seq), "Admin"});
            cursor->AppendRecord(image.data(), {.Reposition = reposition});
        };
        for (int32_t seq = 10; seq <= 60; seq += 10) append(seq, true);
        std::vector<uint8_t> record(cursor->RecordSize());
        cursor->SetToBegin();
        for (int32_t read = 0; read < 3; ++read) ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        ASSERT_EQ(seqOf(record), 30);
        const int32_t standing = cursor->GetCurrentRecordNo();
        if (inTransaction) database.Database().StartTransaction({"Staff"});
        for (const int32_t seq : {35, 15, 36, 5}) {
            append(seq, false);
            EXPECT_EQ(cursor->GetCurrentRecordNo(), standing) << "after " << seq;
        }
        ASSERT_EQ(cursor->GetNextRecord(record.data()), 0);
        EXPECT_EQ(seqOf(record), 35);
        ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
        EXPECT_EQ(seqOf(record), 30);
        ASSERT_EQ(cursor->GetPriorRecord(record.data()), 0);
        EXPECT_EQ(seqOf(record), 20);
        if (inTransaction) database.Database().CommitTransaction(true, true);
    }
}

}  // namespace
}  // namespace zeltra
