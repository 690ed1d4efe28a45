// The cursor's filter list operations, the sorted keys it keeps of a few
// filtered records, and how both follow the records this cursor writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/files/record.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_table.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// Row n is posted with Days n, so a condition on Days selects a number of records that can be read
// off it. With 200 slots a threshold of 1 leaves room for 2 keys, 2 for 4 keys and 10 for 20 keys,
// which is why a test raises the threshold before it expects a list of 3 or 8.
constexpr int32_t kKeyListRows = 200;

// Adding 1000 gives every row number the same width, so the names sort as their numbers do: N1002
// comes before N1010, where N2 would come after N10.
std::string RowName(int32_t n) {
    return "N" + std::to_string(1000 + n);
}

// FindNext moves recordNo on itself, so the loop has no step of its own. Starting from 0 finds
// record 1 first if it is set, and an empty bitmap gives an empty list.
std::vector<int32_t> SetRecords(const TRecordsBitmap& bitmap) {
    std::vector<int32_t> records;
    for (int32_t recordNo = 0; bitmap.FindNext(recordNo, 1);) records.push_back(recordNo);
    return records;
}

// Each key is cut to the cursor's key length, so that two lists are compared by their keys and not
// by what lies behind them in the fixed-size buffers.
std::vector<std::vector<uint8_t>> Keys(const TDataCursor& cursor) {
    std::vector<std::vector<uint8_t>> keys;
    for (const TKeyBuffer& key : cursor.FilterKeyList())
        keys.emplace_back(key.begin(), key.begin() + cursor.GetKeyLength());
    return keys;
}

// Record n holds RowName(n) and Days n, and the tests use n as record number, day count and place
// in the name order alike. cursor_ is the cursor under test; others from Open serve as a foreign
// owner, a second writer or a fresh evaluation to compare with.
class FilterKeyList : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateLeave(database_, {});
        cursor_ = Open();
        for (int32_t n = 1; n <= kKeyListRows; ++n) cursortest::PostLeaveRow(*cursor_, RowName(n), n);
        cursor_->Refresh();
    }
    // The threshold belongs to the engine, not to the fixture, so a value one test sets would
    // reach the next. The threshold test and the navigation test count on starting at 1.
    void TearDown() override { GetDataEngine().TableFilterIndexThreshhold = 1; }
    std::unique_ptr<TDataCursor> Open() {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
        cursor->OpenCursor();
        return cursor;
    }
    // Rewrites one record as an edit of this cursor would, and returns its old image.
    std::vector<uint8_t> Rewrite(int32_t recordNo, const std::string& name, int32_t days,
                                 bool deleted = false) {
        TDataTable& table = *cursor_->Table();
        TDataFile& file = table.DataFile();
        const TFieldDefinition& nameField = cursor_->FieldDefs()[0];
        const TFieldDefinition& daysField = cursor_->FieldDefs()[1];
        // The write lock is held from before the record is read until the buffers are written, so
        // that the record, its key and the record count change as one step for other cursors.
        table.WriteLock();
        TRecord* record = nullptr;
        EXPECT_TRUE(file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record));
        // The old image is copied before SetData overwrites the buffer. The caller needs it
        // afterwards: Rewrite leaves the filters alone, and the test hands this image to
        // RetestRecordFilters or RemoveRecordFromFilters.
        std::vector<uint8_t> old(record->Data(), record->Data() + record->Size());
        std::vector<uint8_t> image = old;
        TKeyBuffer oldKey{};
        // The key to take out must be built from the old image, as the index still holds the
        // record under its old name.
        cursor_->BuildKey(old.data(), oldKey.data());
        cursor_->DeleteKey(oldKey.data());
        if (deleted) {
            // A deleted record keeps its slot and its field values; its first byte marks it and
            // the record count drops. Its key is already gone and none is put back.
            image[0] = TRecord::kDeleted;
            file.DecRecordCount();
        } else {
            // The value begins one byte after the field's offset. The whole field is cleared
            // first, since a shorter name would keep the tail of the longer one: M2 written over
            // N1002 would read M2002.
            std::memset(&image[nameField.Offset() + 1], 0, nameField.StorageSize());
            std::memcpy(&image[nameField.Offset() + 1], name.data(), name.size());
            rtl::StoreLE<int32_t>(&image[daysField.Offset() + 1], days);
            TKeyBuffer key{};
            cursor_->BuildKey(image.data(), key.data());
            cursor_->InsertKey(key.data(), recordNo);
        }
        record->SetData(image.data());
        file.ReleaseRecordBuffer(record);
        table.WriteBuffers({});
        table.WriteUnlock();
        cursor_->SaveChangeCounters();
        return old;
    }
    std::vector<uint8_t> Image(int32_t recordNo) {
        std::vector<uint8_t> image;
        cursor_->ReadRecordImage(recordNo, image);
        // ReadRecordImage leaves the table read locked, so the lock is given back here; the copy
        // in image stays valid without it.
        cursor_->ReadUnlockTable();
        return image;
    }

    // Members are destroyed in reverse order: the cursor goes before its database, and the
    // database before the folder that holds its files.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(FilterKeyList, IsBuiltAtItsThresholdAndNotOneRecordAbove) {
    ASSERT_EQ(cursor_->GetRecordSlotCount(), kKeyListRows);
    // 1 percent of 200 slots is 2 records.
    TFilter& two = cursor_->AddFilter("Days <= 2");
    cursor_->ActivateFilter(&two);
    EXPECT_EQ(cursor_->GetRecordCount(), 2);
    ASSERT_EQ(cursor_->FilterKeyList().size(), 2u);
    EXPECT_EQ(cursor_->FilterKeyListIndex(), cursor_->ActiveIndex());
    const auto keys = Keys(*cursor_);
    // The list is in key order, so the first of the two keys must compare lower.
    EXPECT_LT(cursor_->CompareKeys(keys[0].data(), keys[1].data(), cursor_->GetKeyLength()), 0);
    cursor_->DropFilter(&two);
    EXPECT_TRUE(cursor_->FilterKeyList().empty());

    TFilter& three = cursor_->AddFilter("Days <= 3");
    cursor_->ActivateFilter(&three);
    EXPECT_EQ(cursor_->GetRecordCount(), 3);
    EXPECT_TRUE(cursor_->FilterKeyList().empty());

    // Three records fit now that 2 percent of 200 slots is 4, but the list is only expected after
    // the next activation. The filter is switched off first, and activating with null then
    // switches on the filters the cursor holds, here just this one.
    GetDataEngine().TableFilterIndexThreshhold = 2;
    cursor_->DeactivateFilter(&three);
    EXPECT_EQ(cursor_->GetRecordCount(), kKeyListRows);
    cursor_->ActivateFilter(nullptr);
    EXPECT_EQ(cursor_->FilterKeyList().size(), 3u);
}

TEST_F(FilterKeyList, AFilterThatIsNotTheCursorsIsRefusedAndNothingChanges) {
    TFilter& mine = cursor_->AddFilter("Days <= 10");
    cursor_->ActivateFilter(&mine);
    std::unique_ptr<TDataCursor> other = Open();
    TFilter& foreign = other->AddFilter("Days > 0");
    // The three operations share one signature, so one loop can call each through a member pointer
    // and check after each that the cursor's own filter is still active with its 10 records.
    for (const auto& step :
         {&TDataCursor::ActivateFilter, &TDataCursor::DeactivateFilter, &TDataCursor::DropFilter}) {
        const TRaised raised = RaisedBy([&] { ((*cursor_).*step)(&foreign); });
        EXPECT_EQ(raised.Code, ZELTRA_NOSUCHFILTER);
        EXPECT_NE(raised.Message.find("Leave"), std::string::npos) << raised.Message;
        EXPECT_EQ(cursor_->FilterCount(), 1u);
        EXPECT_TRUE(mine.Active());
        EXPECT_EQ(cursor_->GetRecordCount(), 10);
    }
    EXPECT_FALSE(foreign.Active());
    // Null is not refused as a foreign filter is: it drops every filter of the cursor, and all
    // records show again.
    cursor_->DropFilter(nullptr);
    EXPECT_EQ(cursor_->FilterCount(), 0u);
    EXPECT_EQ(cursor_->GetRecordCount(), kKeyListRows);
}

TEST_F(FilterKeyList, AnotherCursorsWriteIsInTheListAfterTheNextCheck) {
    // At a threshold of 1 the third record would exceed the room for 2 keys and the list would be
    // given up instead of updated.
    GetDataEngine().TableFilterIndexThreshhold = 10;
    TFilter& filter = cursor_->AddFilter("Days <= 2");
    cursor_->ActivateFilter(&filter);
    ASSERT_EQ(cursor_->FilterKeyList().size(), 2u);
    std::unique_ptr<TDataCursor> writer = Open();
    // Aaron sorts before every N name, so its key belongs at the front of the list; a key merely
    // appended would fail the comparison with the fresh cursor.
    cursortest::PostLeaveRow(*writer, "Aaron", 1);
    cursor_->CheckForChangeDetection();
    cursor_->ReadUnlockTable();
    EXPECT_EQ(cursor_->GetRecordCount(), 3);
    std::unique_ptr<TDataCursor> fresh = Open();
    fresh->ActivateFilter(&fresh->AddFilter("Days <= 2"));
    EXPECT_EQ(Keys(*cursor_), Keys(*fresh));
    EXPECT_EQ(cursor_->FilterKeyList().size(), 3u);
}

TEST_F(FilterKeyList, StrictDetectionAsksAnActiveCallbackAgainAtEveryCheck) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        database_.Session().SetStrictChangeDetection(strict);
        int32_t limit = 10;
        TFilter& filter =
            cursor_->AddFilter([&](std::span<const uint8_t>, int32_t recordNo) { return recordNo <= limit; });
        cursor_->ActivateFilter(&filter);
        EXPECT_TRUE(cursor_->HasActiveCallbackFilter());
        EXPECT_EQ(cursor_->GetRecordCount(), 10);
        // The callback sees the new limit through its reference, but nothing is written to the
        // table. Only strict detection therefore has a reason to ask again: 20 records then, still
        // 10 when relaxed.
        limit = 20;
        cursor_->CheckForChangeDetection();
        cursor_->ReadUnlockTable();
        EXPECT_EQ(cursor_->GetRecordCount(), strict ? 20 : 10);
        cursor_->DeactivateFilter(&filter);
        EXPECT_FALSE(cursor_->HasActiveCallbackFilter());
        // The callback refers to limit, which ends with this pass of the loop, so the filter must
        // not outlive it.
        cursor_->DropFilter(&filter);
    }
}

TEST_F(FilterKeyList, EditsKeepTheFilterAndItsKeysAsAFreshEvaluationFindsThem) {
    GetDataEngine().TableFilterIndexThreshhold = 10;
    const std::string condition = "Days <= 8 OR Name = 'Z*'";
    TFilter& filter = cursor_->AddFilter(condition);
    cursor_->ActivateFilter(&filter);
    ASSERT_EQ(cursor_->FilterKeyList().size(), 8u);

    // Appends: one that passes, one that does not.
    cursortest::PostLeaveRow(*cursor_, "Zed", 500);
    cursor_->SaveChangeCounters();
    // An appended record has no earlier image, hence the empty last argument.
    cursor_->RetestRecordFilters(kKeyListRows + 1, Image(kKeyListRows + 1), {});
    cursortest::PostLeaveRow(*cursor_, "Young", 500);
    cursor_->SaveChangeCounters();
    cursor_->RetestRecordFilters(kKeyListRows + 2, Image(kKeyListRows + 2), {});
    // Changes: into the filter, out of it, and within it under a new key.
    for (const auto& [recordNo, name, days] :
         {std::tuple{50, std::string("M50"), 3}, std::tuple{2, std::string("M2"), 90},
          std::tuple{4, std::string("Zulu"), 4}}) {
        const std::vector<uint8_t> old = Rewrite(recordNo, name, days);
        cursor_->RetestRecordFilters(recordNo, Image(recordNo), old);
    }
    // Deletes: inside and outside the filter.
    for (const int32_t recordNo : {6, 100}) {
        // For a delete, Rewrite uses neither the name nor the days given here.
        const std::vector<uint8_t> old = Rewrite(recordNo, "", 0, true);
        cursor_->RemoveRecordFromFilters(recordNo, old);
    }

    // A cursor that evaluates the same condition from nothing gives the expected state for the
    // bitmaps and the keys.
    std::unique_ptr<TDataCursor> fresh = Open();
    TFilter& again = fresh->AddFilter(condition);
    fresh->ActivateFilter(&again);
    EXPECT_EQ(SetRecords(filter.Bitmap()), SetRecords(again.Bitmap()));
    EXPECT_EQ(SetRecords(cursor_->FilterBitmap()), SetRecords(fresh->FilterBitmap()));
    EXPECT_EQ(cursor_->GetRecordCount(), fresh->GetRecordCount());
    // From 8 records, Zed makes 9 and Young none; record 50 enters for 10, record 2 leaves for 9,
    // and record 4 stays under its new key. Deleting 6 leaves 8, and deleting 100 changes nothing.
    EXPECT_EQ(cursor_->GetRecordCount(), 8);
    EXPECT_EQ(Keys(*cursor_), Keys(*fresh));
}

// Unlike the test before, no filter is retested by hand: the append, modify and delete calls must
// do it themselves. From 8 records, Zed makes 9, row 2 leaves for 8, row 4 stays as Zulu, and
// deleting row 6 leaves 7.
TEST_F(FilterKeyList, TheCursorsOwnEditsKeepFilterAndKeysAsAFreshEvaluationFindsThem) {
    GetDataEngine().TableFilterIndexThreshhold = 10;
    const std::string condition = "Days <= 8 OR Name = 'Z*'";
    TFilter& filter = cursor_->AddFilter(condition);
    cursor_->ActivateFilter(&filter);
    cursortest::AppendAbsence(*cursor_, "Zed", 500);
    cursortest::AppendAbsence(*cursor_, "Young", 500);
    const auto modify = [&](int32_t row, const auto& change) {
        cursortest::TImage image = cursortest::PositionOn(*cursor_, RowName(row));
        cursor_->GetCurrentRecord(image.data(), true);
        change(image);
        cursor_->ModifyRecord(image.data(), {});
    };
    modify(2, [](cursortest::TImage& image) { image.SetInt("Days", 90); });
    modify(4, [](cursortest::TImage& image) { image.SetText("Name", "Zulu"); });
    cursortest::TImage six = cursortest::PositionOn(*cursor_, RowName(6));
    cursor_->DeleteRecord(six.data(), true);

    std::unique_ptr<TDataCursor> fresh = Open();
    TFilter& again = fresh->AddFilter(condition);
    fresh->ActivateFilter(&again);
    EXPECT_EQ(SetRecords(cursor_->FilterBitmap()), SetRecords(fresh->FilterBitmap()));
    EXPECT_EQ(cursor_->GetRecordCount(), 7);
    EXPECT_EQ(fresh->GetRecordCount(), 7);
    EXPECT_EQ(Keys(*cursor_), Keys(*fresh));
}

// The names GetNextRecord (or GetPriorRecord) reaches from the start (end) of the order.
std::vector<std::string> Walk(TDataCursor& cursor, bool forward) {
    std::vector<std::string> names;
    std::vector<uint8_t> record(cursor.RecordSize());
    if (forward)
        cursor.SetToBegin();
    else
        cursor.SetToEnd();
    // Any result other than 0 ends the walk, so a filter that lets nothing through gives an empty
    // list.
    while ((forward ? cursor.GetNextRecord(record.data()) : cursor.GetPriorRecord(record.data())) == 0)
        names.push_back(cursortest::CurrentName(cursor));
    return names;
}

// The result and the names of a block of 3 records that begins Offset
// records after the bookmark of the From-th record.
std::pair<uint16_t, std::vector<std::string>> BlockFrom(TDataCursor& cursor, int32_t from, int32_t offset) {
    cursor.SetToBegin();
    for (int32_t n = 0; n < from; ++n) cursor.GetNextRecord(nullptr);
    const std::vector<uint8_t> bookmark = cursor.GetBookmark();
    const int32_t size = cursor.RecordSize();
    std::vector<uint8_t> records(3 * static_cast<std::size_t>(size));
    std::vector<uint8_t> bookmarks(3 * bookmark.size());
    // Count goes in as the room for 3 records and is read back as the number delivered, which can
    // be smaller near an end of the order. Only that many names are taken from the buffer.
    int32_t count = 3;
    const uint16_t result = cursor.ReadBookmarkRecordBlock(offset, bookmark.data(), records.data(),
                                                           bookmarks.data(), count, false);
    std::vector<std::string> names;
    const TFieldDefinition& name = cursor.FieldDefs()[0];
    for (int32_t n = 0; n < count; ++n)
        names.emplace_back(reinterpret_cast<const char*>(&records[n * size + name.Offset() + 1]));
    return {result, names};
}

TEST_F(FilterKeyList, NavigationStepsThroughTheKeyListAsThroughTheIndex) {
    const std::string condition = "Days <= 8 OR Name = 'Z*'";
    std::unique_ptr<TDataCursor> plain = Open();
    TFilter& unlisted = plain->AddFilter(condition);
    plain->ActivateFilter(&unlisted);
    ASSERT_TRUE(plain->FilterKeyList().empty());
    // The threshold is raised only after plain has activated its filter. Its 8 records were too
    // many for a list of 2, so plain steps through the index while cursor_ gets a list to step
    // through.
    GetDataEngine().TableFilterIndexThreshhold = 10;
    TFilter& filter = cursor_->AddFilter(condition);
    cursor_->ActivateFilter(&filter);
    ASSERT_EQ(cursor_->FilterKeyList().size(), 8u);

    const auto expectSameWalks = [&] {
        const std::vector<std::string> forward = Walk(*plain, true);
        EXPECT_EQ(Walk(*cursor_, true), forward);
        std::vector<std::string> backward = Walk(*plain, false);
        EXPECT_EQ(Walk(*cursor_, false), backward);
        // Reversing the backward walk must give the forward one, which catches a record skipped or
        // repeated in one direction only.
        std::ranges::reverse(backward);
        EXPECT_EQ(backward, forward);
    };
    expectSameWalks();
    // Blocks that begin some records before or after a bookmark skip several
    // entries at once, and stop at either end of the list.
    for (int32_t from = 1; from <= 8; from += 3) {
        // With 8 entries, offset -4 from the first begins before the list and offset 9 from the
        // seventh lies beyond it; the offsets between land inside or near an end.
        for (const int32_t offset : {-4, -1, 0, 1, 3, 6, 9}) {
            SCOPED_TRACE(std::to_string(from) + " " + std::to_string(offset));
            EXPECT_EQ(BlockFrom(*cursor_, from, offset), BlockFrom(*plain, from, offset));
        }
    }
    // Stepping on from the last entry stays on the crack after it.
    Walk(*cursor_, true);
    std::vector<uint8_t> record(cursor_->RecordSize());
    for (int32_t n = 0; n < 2; ++n) EXPECT_EQ(cursor_->GetNextRecord(record.data()), ZELTRA_EOF);
    // One step back from the crack reaches the last entry itself, not the one before it, however
    // often the cursor was stepped on past the end.
    EXPECT_EQ(cursor_->GetPriorRecord(record.data()), 0);
    EXPECT_EQ(cursortest::CurrentName(*cursor_), Walk(*plain, true).back());

    // Records that enter the filter at either end of the order and one that
    // leaves it are walked over as the index would walk them.
    cursortest::AppendAbsence(*cursor_, "A", 1);
    cursortest::AppendAbsence(*cursor_, "Zz", 500);
    cursortest::TImage eight = cursortest::PositionOn(*cursor_, RowName(8));
    cursor_->DeleteRecord(eight.data(), true);
    // The edits were made through cursor_, so plain has to refresh before the two walks can be
    // compared.
    plain->Refresh();
    expectSameWalks();
    EXPECT_EQ(Walk(*cursor_, true).front(), "A");
    EXPECT_EQ(Walk(*cursor_, true).back(), "Zz");
}

TEST_F(FilterKeyList, OnlyTheFilterActivatedIsEvaluatedAndDeactivatingEvaluatesNone) {
    GetDataEngine().TableFilterIndexThreshhold = 10;
    // Strict detection would ask the callback again at every check.
    database_.Session().SetStrictChangeDetection(false);
    int32_t asked = 0;
    TFilter& callback = cursor_->AddFilter([&](std::span<const uint8_t>, int32_t recordNo) {
        ++asked;
        return recordNo <= 100;
    });
    cursor_->ActivateFilter(&callback);
    // Activation asks the callback once for each record. The same total is checked at the end, so
    // no later activation, deactivation or drop of the other filter may ask it again.
    EXPECT_EQ(asked, kKeyListRows);
    EXPECT_GE(cursor_->FilterEvaluationTime(), 0.0);
    TFilter& days = cursor_->AddFilter("Days > 95");
    cursor_->ActivateFilter(&days);
    // Both filters must hold: Days above 95 and a record number up to 100 leave records 96 to 100.
    EXPECT_EQ(cursor_->GetRecordCount(), 5);
    EXPECT_EQ(cursor_->FilterKeyList().size(), 5u);
    cursor_->DeactivateFilter(&days);
    EXPECT_EQ(cursor_->GetRecordCount(), 100);
    // The 100 records left exceed the 20 keys a threshold of 10 allows, so the list goes.
    EXPECT_TRUE(cursor_->FilterKeyList().empty());
    cursor_->ActivateFilter(&days);
    cursor_->DropFilter(&days);
    EXPECT_EQ(cursor_->GetRecordCount(), 100);
    EXPECT_EQ(asked, kKeyListRows);
}

TEST_F(FilterKeyList, AJoinFilterTakesNewOuterValuesAndTheVisibleRecordsFollow) {
    GetDataEngine().TableFilterIndexThreshhold = 10;
    // The constant stands for the Days of an outer record, folded again for each one.
    ExpressionHolder outer = cursor_->PrepareFilterExpression("Days = 0", {});
    ExpressionHolder tree = cursor_->PrepareFilterExpression("Days <= 5", {});
    // The constant 5 is tied to the Days operand of the outer expression, so outer has to stay
    // alive while the filter is refreshed.
    tree->Operand2->FoldedFrom = outer->Operand1;
    TFilter& filter = cursor_->AddFilter(*tree.release(), true);
    cursor_->ActivateFilter(&filter);
    EXPECT_EQ(cursor_->GetRecordCount(), 5);
    const std::vector<uint8_t> outerRecord = Image(2);
    // Record 2 plays the outer record. Its Days value of 2 replaces the constant, the condition
    // becomes Days <= 2, and records 1 and 2 remain of the five.
    cursor_->RefreshJoinFilter(filter, cursor_->FilterEvaluation(outerRecord.data()));
    EXPECT_EQ(cursor_->GetRecordCount(), 2);
    EXPECT_EQ(cursor_->FilterKeyList().size(), 2u);
    EXPECT_EQ(Walk(*cursor_, true), (std::vector<std::string>{RowName(1), RowName(2)}));

    std::unique_ptr<TDataCursor> other = Open();
    TFilter& foreign = other->AddFilter("Days > 0");
    EXPECT_EQ(RaisedBy([&] {
                  cursor_->RefreshJoinFilter(foreign, cursor_->FilterEvaluation(outerRecord.data()));
              }).Code,
              ZELTRA_NOSUCHFILTER);
    EXPECT_EQ(cursor_->GetRecordCount(), 2);
}

TEST_F(FilterKeyList, ClosingFreesEveryFilter) {
    GetDataEngine().TableFilterIndexThreshhold = 10;
    cursor_->ActivateFilter(&cursor_->AddFilter("Days <= 2"));
    // This filter is never activated, so closing is checked for both an active and an inactive
    // one.
    cursor_->AddFilter("Days > 2");
    cursor_->CloseCursor();
    EXPECT_EQ(cursor_->FilterCount(), 0u);
    EXPECT_TRUE(cursor_->FilterKeyList().empty());
    // After reopening, no filter may linger: the count and the walk both have to give all 200
    // records.
    cursor_->OpenCursor();
    EXPECT_EQ(cursor_->GetRecordCount(), kKeyListRows);
    EXPECT_EQ(Walk(*cursor_, true).size(), static_cast<std::size_t>(kKeyListRows));
}

}  // namespace
}  // namespace zeltra
