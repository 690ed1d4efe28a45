// Appending, changing and deleting records through cursors: the counters
// records get, refused records that leave the files untouched, the free-slot
// chain, the record-error hook and the triggers with the images they see.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/exceptions.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

// Runs appends, edits, deletes and block operations through table cursors and checks what they
// leave behind: counters, images read back, error codes, locks, hook calls and whole file
// contents. The fixture gives a test a fresh temporary folder, an empty Absence table and one
// shared cursor, and a test opens further cursors in the same session to play a second user. A
// write starts from an image filled by InitRecord or read through PositionOn; an edit begins with
// GetCurrentRecord passed true and ends in ModifyRecord or CancelRecord. Trigger and error hooks
// belong to the engine, not to the fixture, so they outlive a test unless cleared.
class RecordEditing : public ::testing::Test {
protected:
    // The creator cursor is made exclusive and does nothing but create the table. The working
    // cursor is shared, so that Open can put others beside it; tests that open Absence exclusively
    // reset cursor_ first.
    void SetUp() override {
        cursortest::StartedEngine();
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        creator->CreateTable(design, false);
        cursor_ = Open();
    }
    // The hooks installed by tests capture local variables of the test body by reference. Those
    // are gone once the body ends, so a hook left in place would touch dead variables at the next
    // write that calls it.
    void TearDown() override {
        GetDataEngine().SetTriggerHook({});
        GetDataEngine().SetRecordErrorHook({});
    }
    std::unique_ptr<TDataCursor> Open() {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        return cursor;
    }
    // Appends with an ID given (or NULL for the counter's) and returns the stored image.
    TImage Append(std::string_view name, std::optional<int32_t> id = std::nullopt) {
        TImage image(*cursor_);
        cursor_->InitRecord(image.data());
        image.SetText("Name", name);
        if (id) image.SetInt("ID", *id);
        cursor_->AppendRecord(image.data(), {});
        // Reads the row back by name, so the caller gets what was stored, with its ID and
        // RecordID, and cursor_ is left standing on that row. Callers rely on this when they ask
        // for GetCurrentRecordNo straight afterwards.
        return cursortest::PositionOn(*cursor_, name);
    }
    TDataFile& Data() { return cursor_->Table()->DataFile(); }
    // Turns an engine error into its code and a step that completes into 0. Other exception types
    // pass through, which is why refusals raised by a trigger hook are checked with EXPECT_THROW
    // instead.
    uint16_t CodeOf(const std::function<void()>& step) {
        try {
            step();
        } catch (const EZELTRAEngineError& error) {
            return error.ErrorCode;
        }
        return 0;
    }

    // The order of these members matters: database_ is built from the folder's path, and
    // destruction runs backwards, so the cursor goes first, then the database, and the folder
    // last.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_F(RecordEditing, AnAutoIncrementValueGivenIsKeptAndRaisesTheCounterOnlyUpwards) {
    // The counter through these four appends: Adams draws 1, the given 10 lifts it to 10, Clark
    // draws 11, and the given 5 is stored but leaves it at 11.
    EXPECT_EQ(Append("Adams").Int("ID"), 1);
    EXPECT_EQ(Append("Baker", 10).Int("ID"), 10);
    EXPECT_EQ(Data().GetLastAutoIncValue(), 10u);
    EXPECT_EQ(Append("Clark").Int("ID"), 11);
    EXPECT_EQ(Append("Drake", 5).Int("ID"), 5);
    EXPECT_EQ(Data().GetLastAutoIncValue(), 11u);
    // The session's identity value follows the row last written, so it is 5 here although the
    // counter stands at 11.
    EXPECT_EQ(database_.Session().LastIdentityValue, 5);
    // RecordIDs count on by themselves; an update keeps the record's.
    EXPECT_EQ(Append("Evans").RecordID(), 5u);
    TImage edited = cursortest::PositionOn(*cursor_, "Adams");
    // Passing true begins the edit that ModifyRecord below completes; a result of 0 means the
    // current record was read.
    ASSERT_EQ(cursor_->GetCurrentRecord(edited.data(), true), 0);
    edited.SetInt("Days", 7);
    cursor_->ModifyRecord(edited.data(), {});
    TImage stored = cursortest::PositionOn(*cursor_, "Adams");
    EXPECT_EQ(stored.RecordID(), 1u);
    EXPECT_EQ(stored.Int("Days"), 7);
    // An auto-increment value taken as it is, NULL included.
    TImage kept(*cursor_);
    // InitRecord is left out, so ID is still NULL in this image. An ordinary append would fill it
    // from the counter; KeepAutoInc stores the NULL.
    kept.SetText("Name", "Frost");
    cursor_->AppendRecord(kept.data(), {.KeepAutoInc = true});
    EXPECT_TRUE(cursortest::PositionOn(*cursor_, "Frost").IsNull("ID"));
}

TEST_F(RecordEditing, CountersThatComeRoundSkipTheValuesLiveRecordsHold) {
    Append("Adams");
    Append("Baker");
    Append("Clark");
    // Baker's slot is free again: its values may be given out anew.
    cursortest::PositionOn(*cursor_, "Baker");
    TImage baker(*cursor_);
    cursor_->GetCurrentRecord(baker.data(), false);
    cursor_->DeleteRecord(baker.data(), true);
    // One below the limit: Drake then takes INT32_MAX itself, and Evans is the first append that
    // has to start again from 1. Both counters are set by hand on the data file and flushed before
    // the next append.
    Data().SetLastRecordID(INT32_MAX - 1);
    Data().SetLastAutoIncValue(INT32_MAX - 1);
    cursor_->FlushBuffers({});
    const TImage last = Append("Drake");
    EXPECT_EQ(last.RecordID(), uint32_t{INT32_MAX});
    EXPECT_EQ(last.Int("ID"), INT32_MAX);
    // 1 is Adams's (the ID through the unique index ByID, the RecordID
    // through the records: no index holds RecordIDs alone), 2 is free.
    const TImage wrapped = Append("Evans");
    EXPECT_EQ(wrapped.RecordID(), 2u);
    EXPECT_EQ(wrapped.Int("ID"), 2);
    // 3 is Clark's: the next one is 4, also from another cursor.
    std::unique_ptr<TDataCursor> other = Open();
    TImage image(*other);
    other->InitRecord(image.data());
    image.SetText("Name", "Frost");
    other->AppendRecord(image.data(), {});
    const TImage frost = cursortest::PositionOn(*cursor_, "Frost");
    EXPECT_EQ(frost.RecordID(), 4u);
    EXPECT_EQ(frost.Int("ID"), 4);
    // The values given out after the wrap, 2 and 4, do not lower the last RecordID. It stays at
    // the limit, so later appends go on looking for a free value from the low end.
    EXPECT_EQ(Data().GetLastRecordID(), uint32_t{INT32_MAX});
}

TEST_F(RecordEditing, ARefusedRecordLeavesTheThreeFilesByteIdentical) {
    TImage first(*cursor_);
    cursor_->InitRecord(first.data());
    first.SetText("Name", "Adams");
    // The definitions are indexed from 0 while field numbers count from 1, so entry 3 is the memo
    // that other tests address as field 4.
    const int32_t notes = static_cast<int32_t>(cursor_->FieldDefs()[3].FieldNumber());
    cursor_->OpenBlob(notes, first.bytes(), {.Mode = TBlobMode::ReadWrite});
    const std::string text(700, 'n');
    cursor_->PutBlob(notes, first.bytes(), true, 0,
                     {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    cursor_->AppendRecord(first.data(), {});
    Append("Baker");
    const auto before = cursortest::TableFiles(folder_.Path(), "Absence");
    // The 700-byte memo must really have reached the BLOB file; otherwise the comparisons below
    // would say little about refused records that carry a BLOB.
    ASSERT_GT(before.at(".blb").size(), 512u);

    // Each entry spoils an otherwise acceptable record for Clark in one respect, so the error code
    // can come from one cause. ID 2 is a duplicate because Baker drew it after Adams took 1.
    const std::vector<std::pair<const char*, std::function<void(TImage&)>>> refusals = {
        {"duplicate Name", [](TImage& i) { i.SetText("Name", "Adams"); }},
        {"duplicate ID", [](TImage& i) { i.SetInt("ID", 2); }},
        {"Days above its maximum", [](TImage& i) { i.SetInt("Days", 31); }},
        {"no Name", [](TImage& i) { i.SetNull("Name"); }},
    };
    // Matched to refusals by position, so the two lists have to change together. The loop runs
    // over refusals, and an entry added there alone would make it read past the end of this array.
    const uint16_t codes[] = {ZELTRA_KEYVIOL, ZELTRA_KEYVIOL, ZELTRA_MAXVALERR, ZELTRA_REQDERR};
    for (std::size_t k = 0; k < refusals.size(); ++k) {
        SCOPED_TRACE(refusals[k].first);
        TImage image(*cursor_);
        cursor_->InitRecord(image.data());
        image.SetText("Name", "Clark");
        cursor_->OpenBlob(notes, image.bytes(), {.Mode = TBlobMode::ReadWrite});
        // The refused record brings a 600-byte memo of its own, so the file comparison also proves
        // that no BLOB blocks were written ahead of the refusal.
        cursor_->PutBlob(notes, image.bytes(), true, 0, {reinterpret_cast<const uint8_t*>(text.data()), 600});
        refusals[k].second(image);
        EXPECT_EQ(CodeOf([&] { cursor_->AppendRecord(image.data(), {}); }), codes[k]);
        // Drops the BLOB values opened in this round before the next begins. The files are
        // compared after it, so neither the refused append nor this release may change them.
        cursor_->FreeAllBlobs(TBlobsToFree::All);
        EXPECT_EQ(cursortest::TableFiles(folder_.Path(), "Absence"), before);
    }
    // A trigger that refuses the record, too.
    GetDataEngine().SetTriggerHook([](uint8_t kind, const TRecordEvent&) {
        if (kind == TRIGGER_BEFOREINSERT) throw rtl::EDatabaseError("refused");
    });
    // The exception thrown in the hook reaches the caller with its own type. As the hook refuses
    // before the insert, the files and the count of two rows stay as they were.
    EXPECT_THROW(Append("Clark"), rtl::EDatabaseError);
    EXPECT_EQ(cursortest::TableFiles(folder_.Path(), "Absence"), before);
    EXPECT_EQ(cursor_->GetTableRecordCount(), 2);
}

// A cursor that counts the field values the keys it builds read.
class TKeyReadingCursor : public TDataCursor {
public:
    using TDataCursor::TDataCursor;
    // Counts one read per field value and then hands over to the base class, so the keys come out
    // as usual. The counter is mutable because this method is const.
    void GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                            uint8_t* dest) const override {
        ++Reads;
        TDataCursor::GetTableFieldValue(fieldNo, record, isNull, dest);
    }
    mutable int32_t Reads = 0;
};

// A new record's keys in its unique indexes are built once, for their check
// and their write: an append reads what one key per index reads. The keys
// written are those checked, and a duplicate is still refused.
TEST_F(RecordEditing, AnAppendBuildsEachIndexsKeyOnce) {
    TTableDesign design = cursortest::AbsenceDesign();
    // A third index gives the append one more key to build. It is not unique, so the rows below
    // can share the default Days; with IndexCount at 2 the slots in use run from 0 to 2.
    design.Indexes[2] = cursortest::Index("ByDays", {2});
    design.IndexCount = 2;
    database_.NewCursor("Leaves", true)->CreateTable(design, false);
    // Constructed directly, since NewCursor hands back a plain TDataCursor whose field reads would
    // go uncounted.
    TKeyReadingCursor cursor(database_.Database());
    cursor.SetTableName("Leaves");
    cursor.OpenCursor();
    TImage image(cursor);
    const auto build = [&](const char* name, int32_t id) {
        cursor.InitRecord(image.data());
        image.SetText("Name", name);
        image.SetInt("ID", id);
    };
    build("Adams", 1);
    int32_t oneKeyEach = 0;
    for (uint8_t slot = 0; slot < 3; ++slot) {
        // The scope makes BuildKey work with the key layout of this slot until the end of the
        // pass. Reads is zeroed after the scope is set up, so the sum holds what building the
        // three keys reads and nothing else.
        const TStorageCursor::TKeyLayoutScope scope(cursor, slot);
        TKeyBuffer key;
        cursor.Reads = 0;
        cursor.BuildKey(image.data(), key.data());
        oneKeyEach += cursor.Reads;
    }
    for (const auto& [name, id] : {std::pair{"Adams", 1}, {"Baker", 2}, {"Clark", 3}}) {
        build(name, id);
        cursor.Reads = 0;
        // Without repositioning, the reads counted are those of the write itself. A larger number
        // than oneKeyEach would mean that a key was built again between its check and its write.
        cursor.AppendRecord(image.data(), {.Reposition = false});
        EXPECT_EQ(cursor.Reads, oneKeyEach) << name;
    }
    build("Adams", 4);
    // ID 4 is still free, so the violation can come from the Name alone.
    EXPECT_EQ(CodeOf([&] { cursor.AppendRecord(image.data(), {.Reposition = false}); }), ZELTRA_KEYVIOL);
    // Each unique index finds every row by the key it was checked with.
    cursor.ResyncCursor();
    for (const auto& [name, id] : {std::pair{"Adams", 1}, {"Baker", 2}, {"Clark", 3}}) {
        // PositionOn looks rows up by Name, and the previous round left the cursor on ByID;
        // without this switch the second lookup would start on the wrong index.
        cursor.SwitchIndex(kPrimaryIndexSlot);
        EXPECT_EQ(cursortest::PositionOn(cursor, name).Int("ID"), id);
        cursor.SetIndexName(rtl::ShortString("ByID"));
        TImage probe(cursor);
        probe.SetInt("ID", id);
        TKeyBuffer key{};
        // With ByID active the key is built from the ID, so a probe holding no other value is
        // enough. Its Name is compared only after the stored record has been copied over it.
        cursor.BuildKey(probe.data(), key.data());
        ASSERT_TRUE(cursor.SeekKey(key.data(), false, false)) << id;
        cursor.RefreshCurrentRecord(false);
        ASSERT_EQ(cursor.GetCurrentRecord(probe.data(), false), 0);
        EXPECT_EQ(probe.Text("Name"), name);
    }
    cursor.CloseCursor();
}

TEST_F(RecordEditing, AClonedRecordHasItsOwnBlobValueAndANewID) {
    TImage adams(*cursor_);
    cursor_->InitRecord(adams.data());
    adams.SetText("Name", "Adams");
    adams.SetInt("Days", 6);
    const std::string text(900, 'a');
    cursor_->OpenBlob(4, adams.bytes(), {.Mode = TBlobMode::ReadWrite});
    cursor_->PutBlob(4, adams.bytes(), true, 0, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    cursor_->AppendRecord(adams.data(), {});
    cursortest::PositionOn(*cursor_, "Adams");

    TImage clone(*cursor_);
    ASSERT_EQ(cursor_->CloneCurrentRecord(clone.data()), 0);
    EXPECT_EQ(clone.Text("Name"), "Adams");
    EXPECT_EQ(clone.Int("Days"), 6);
    // The clone carries no identity: a NULL ID and a RecordID of 0 make the append below draw new
    // ones. The Name has to be changed by the caller, since the copy would collide with Adams.
    EXPECT_TRUE(clone.IsNull("ID"));
    EXPECT_EQ(clone.RecordID(), 0u);
    clone.SetText("Name", "Baker");
    cursor_->AppendRecord(clone.data(), {});
    for (const char* name : {"Adams", "Baker"}) {
        TImage stored = cursortest::PositionOn(*cursor_, name);
        // OpenBlob answers with the size of the value, so 900 is checked for the original and the
        // copy before their bytes are read. The values are freed at the end of the round, before
        // the next row is opened.
        ASSERT_EQ(cursor_->OpenBlob(4, stored.bytes(), {}), 900) << name;
        std::string read(900, 0);
        cursor_->GetBlob(4, stored.bytes(), true, 0, {reinterpret_cast<uint8_t*>(read.data()), read.size()});
        EXPECT_EQ(read, text) << name;
        cursor_->FreeAllBlobs(TBlobsToFree::All);
    }
    EXPECT_NE(cursortest::PositionOn(*cursor_, "Baker").Int("ID"),
              cursortest::PositionOn(*cursor_, "Adams").Int("ID"));
    // On a crack the cursor has no current record to copy. CloneCurrentRecord reports this through
    // its return value, where 0 meant success above, and does not raise.
    cursor_->SetCrack(true, true);
    EXPECT_EQ(cursor_->CloneCurrentRecord(clone.data()), ZELTRA_NOCURRREC);
}

TEST_F(RecordEditing, ARecordBlockAddAnswersInTheRecordInsteadOfRaising) {
    Append("Adams");
    // Name, Days, ID (NULL), Notes: flag, length, the caller's word.
    auto pack = [&](std::string_view name, int32_t days, std::string_view notes) {
        std::vector<uint8_t> values;
        // Packs a fixed-size field as one flag byte, 1 for a value and 0 for NULL, followed by its
        // full storage padded with zeros. Name takes 1 + 21 = 22 bytes, Days and ID take 5 each,
        // even when NULL. The start is kept as an index because resize may move the buffer.
        auto field = [&](std::size_t storage, const void* bytes, std::size_t size) {
            values.push_back(size > 0 ? 1 : 0);
            const std::size_t start = values.size();
            values.resize(start + storage, 0);
            if (size > 0) std::memcpy(&values[start], bytes, size);
        };
        field(21, name.data(), name.size());
        field(4, &days, 4);
        field(4, nullptr, 0);
        // The memo's entry is 1 + 4 + 4 = 9 bytes, which makes the whole row 22 + 5 + 5 + 9 = 41.
        // Its text is not among the values; it travels in the separate list of spans passed to
        // AddRecordBlock.
        values.push_back(1);
        const auto length = static_cast<uint32_t>(notes.size());
        values.insert(values.end(), reinterpret_cast<const uint8_t*>(&length),
                      reinterpret_cast<const uint8_t*>(&length) + 4);
        values.insert(values.end(), 4, 0xEE);
        return values;
    };
    const std::string notes = "two weeks";
    const auto before = cursortest::TableFiles(folder_.Path(), "Absence");
    const std::vector<uint8_t> duplicate = pack("Adams", 3, notes);
    TImage record(*cursor_);
    std::vector<uint8_t> bookmark(cursor_->GetKeyLength(), 0);
    // Starts at -1 so that the 0 expected after the refusal proves the call set it.
    int32_t count = -1;
    cursor_->AddRecordBlock(count,
                            {duplicate, {{reinterpret_cast<const uint8_t*>(notes.data()), notes.size()}}},
                            bookmark.data(), record.data());
    EXPECT_EQ(count, 0);
    // A refused insert comes back with 2 in the first byte of the image and the error code in the
    // link field, where a record read normally names its slot. An accepted row leaves 0 in the
    // first byte.
    EXPECT_EQ(record.data()[0], 2);
    EXPECT_EQ(record.Link(), ZELTRA_KEYVIOL);
    // The block call opened the memo on its own account, so it also has to release it when the row
    // is refused; the caller has nothing to free.
    EXPECT_EQ(cursor_->OpenBlobCount(), 0u);
    EXPECT_EQ(cursortest::TableFiles(folder_.Path(), "Absence"), before);

    const std::vector<uint8_t> fresh = pack("Baker", 3, notes);
    record = TImage(*cursor_);
    cursor_->AddRecordBlock(count, {fresh, {{reinterpret_cast<const uint8_t*>(notes.data()), notes.size()}}},
                            bookmark.data(), record.data());
    EXPECT_EQ(count, 1);
    EXPECT_EQ(record.data()[0], 0);
    TImage baker = cursortest::PositionOn(*cursor_, "Baker");
    EXPECT_EQ(baker.Int("Days"), 3);
    // The refused row used up no counter value: Adams holds 1 and Baker gets 2.
    EXPECT_EQ(baker.Int("ID"), 2);
    // The bookmark filled in by the block call is the row's key in the active index, so it equals
    // the current key once PositionOn stands on Baker.
    EXPECT_EQ(std::vector<uint8_t>(cursor_->GetCurrentKey(), cursor_->GetCurrentKey() + bookmark.size()),
              bookmark);
    EXPECT_EQ(cursor_->OpenBlob(4, baker.bytes(), {}), static_cast<int32_t>(notes.size()));
    // Values that stop short are refused, not read past.
    record = TImage(*cursor_);
    // Name ends at byte 22 and Days at byte 27, and ID would need bytes 27 to 31. Cutting the row
    // to 30 bytes therefore breaks off inside the ID's storage, before the memo entry begins.
    cursor_->AddRecordBlock(count, {std::span(fresh).first(30), {}}, bookmark.data(), record.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(record.Link(), ZELTRA_OUTOFRANGE);
}

TEST_F(RecordEditing, RecordBlocksUpdateAndDeleteByBookmark) {
    Append("Adams");
    Append("Baker");
    Append("Clark");
    auto bookmarkOf = [&](std::string_view name) {
        cursortest::PositionOn(*cursor_, name);
        return cursor_->GetBookmark();
    };
    // Name, Days 12, ID 7; the memo left NULL.
    std::vector<uint8_t> values(22, 0);
    values[0] = 1;
    std::memcpy(&values[1], "Baker", 5);
    const int32_t days = 12, id = 7;
    values.push_back(1);
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&days),
                  reinterpret_cast<const uint8_t*>(&days) + 4);
    values.push_back(1);
    values.insert(values.end(), reinterpret_cast<const uint8_t*>(&id),
                  reinterpret_cast<const uint8_t*>(&id) + 4);
    // Nine zero bytes are the memo's entry with its flag at 0: one for the flag, four for the
    // length and four for the caller's word.
    values.insert(values.end(), 9, 0);

    std::vector<uint8_t> bookmark = bookmarkOf("Baker");
    // The update needs the row's image as well as its bookmark; this one is read just before, so
    // it matches the stored record.
    TImage record = cursortest::PositionOn(*cursor_, "Baker");
    int32_t count = 0;
    cursor_->UpdateRecordBlock(count, {values, {std::span<const uint8_t>()}}, bookmark.data(), record.data());
    EXPECT_EQ(count, 1);
    TImage baker = cursortest::PositionOn(*cursor_, "Baker");
    EXPECT_EQ(baker.Int("Days"), 12);
    EXPECT_EQ(baker.Int("ID"), 7);
    // The block update begins and ends its own edit, so no lock may remain on the row.
    EXPECT_FALSE(cursor_->Table()->IsRecordLocked(cursor_->GetCurrentRecordNo()));

    // Bookmarks and record images both lie end to end and are paired by position: Adams first,
    // then Clark, with the second image starting one RecordSize into the buffer.
    std::vector<uint8_t> bookmarks = bookmarkOf("Adams");
    const std::vector<uint8_t> clark = bookmarkOf("Clark");
    bookmarks.insert(bookmarks.end(), clark.begin(), clark.end());
    std::vector<uint8_t> records(2u * cursor_->RecordSize());
    std::copy_n(cursortest::PositionOn(*cursor_, "Adams").data(), cursor_->RecordSize(), records.begin());
    std::copy_n(cursortest::PositionOn(*cursor_, "Clark").data(), cursor_->RecordSize(),
                records.begin() + cursor_->RecordSize());
    int32_t deleted = 0;
    cursor_->DeleteRecordBlock(2, deleted, bookmarks.data(), records.data());
    EXPECT_EQ(deleted, 2);
    // A deleted row is marked by 1 in the first byte of its image. The second pass finds the same
    // mark, so it is the link, holding the error code, that tells a row already gone from one just
    // deleted.
    EXPECT_EQ(records[0], 1);
    EXPECT_EQ(cursor_->GetTableRecordCount(), 1);
    // Bookmarks of records gone find nothing: the images say so.
    cursor_->DeleteRecordBlock(2, deleted, bookmarks.data(), records.data());
    EXPECT_EQ(deleted, 0);
    TImage gone(*cursor_);
    std::copy_n(records.begin(), cursor_->RecordSize(), gone.data());
    EXPECT_EQ(gone.data()[0], 1);
    EXPECT_EQ(gone.Link(), ZELTRA_KEYORRECDELETED);
    // The first bookmark in the buffer is Adams's, whose row is gone. The update therefore changes
    // nothing, reports 0 rows and puts the reason in the image's link.
    cursor_->UpdateRecordBlock(count, {values, {std::span<const uint8_t>()}}, bookmarks.data(),
                               record.data());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(record.Link(), ZELTRA_KEYORRECDELETED);
}

TEST_F(RecordEditing, DeletingTheOnlyRecordChainsItsSlotForTheNextInsert) {
    TImage only = Append("Adams");
    const int32_t slot = cursor_->GetCurrentRecordNo();
    EXPECT_EQ(only.Link(), slot) << "a record read names its slot";
    TRecord* stored = nullptr;
    // The buffer obtained here is handed back through ReleaseRecordBuffer before the cursor writes
    // again; the same pairing holds for the second look after the delete.
    ASSERT_TRUE(Data().GetRecordBuffer(nullptr, slot, false, TReadDirection::None, stored));
    EXPECT_EQ(RecordLink({stored->Data(), TRecord::kHeaderSize}), 0) << "the stored record keeps 0 there";
    Data().ReleaseRecordBuffer(stored);
    cursor_->DeleteRecord(only.data(), true);
    EXPECT_EQ(cursor_->GetTableRecordCount(), 0);
    // The data file now names the freed slot as the next to use. Its own free link of 0 ends the
    // chain, as no other slot has been deleted.
    EXPECT_EQ(Data().GetNextFreeRecord(), slot);
    TRecord* record = nullptr;
    ASSERT_TRUE(Data().GetRecordBuffer(nullptr, slot, false, TReadDirection::None, record));
    EXPECT_TRUE(record->IsDeleted());
    EXPECT_EQ(record->GetFreeLink(), 0);
    Data().ReleaseRecordBuffer(record);

    TImage next(*cursor_);
    cursor_->InitRecord(next.data());
    next.SetText("Name", "Baker");
    cursor_->AppendRecord(next.data(), {});
    // The caller's image learns the slot its record took.
    EXPECT_EQ(next.Link(), slot);
    // The insert took the slot from the chain, so the file still holds one unit and has not grown.
    EXPECT_EQ(Data().GetUnitCount(), 1);
    EXPECT_EQ(cursortest::CurrentName(*cursor_), "Baker");
}

// A delete that leaves the cursor where it stood (as SQL deletes rows) still
// lowers the cursor's count, with a filter too: an exclusive cursor never
// sees a change check that would correct it.
TEST_F(RecordEditing, ADeleteWithoutRepositioningLowersTheCountOfAnExclusiveCursor) {
    for (const char* name : {"Adams", "Baker", "Clark", "Drake"}) Append(name);
    // The shared cursor has to go before the table is opened exclusively.
    cursor_.reset();
    std::unique_ptr<TDataCursor> exclusive = database_.NewCursor("Absence", true);
    exclusive->OpenCursor();
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "plain");
        // All four names sort after 'A', so the filter hides nothing and the two rounds differ
        // just in how the count is kept. The plain round deletes Baker and goes from 4 to 3, the
        // filtered one deletes Clark and goes from 3 to 2.
        if (filtered) exclusive->ActivateFilter(&exclusive->AddFilter("Name > 'A'"));
        const int32_t before = exclusive->GetRecordCount();
        TImage image = cursortest::PositionOn(*exclusive, filtered ? "Clark" : "Baker");
        exclusive->DeleteRecord(image.data(), false);
        EXPECT_EQ(exclusive->GetRecordCount(), before - 1);
        // The cursor was left in the gap of the deleted row, so one step forward must reach the
        // row that followed it, neither skipping one nor answering with the deleted one.
        EXPECT_EQ(exclusive->GetNextRecord(image.data()), 0);
        EXPECT_EQ(image.Text("Name"), filtered ? "Drake" : "Clark");
    }
}

// The change-stream loader deletes by slot number in physical order, its
// filters held inactive meanwhile: the count in physical order and, once the
// index and the filter are back, the filtered count both drop.
TEST_F(RecordEditing, ADeleteBySlotInPhysicalOrderLowersTheCountOfAnExclusiveCursor) {
    for (const char* name : {"Adams", "Baker", "Clark", "Drake", "Evans"}) Append(name);
    cursor_.reset();
    std::unique_ptr<TDataCursor> exclusive = database_.NewCursor("Absence", true);
    exclusive->OpenCursor();
    const uint8_t index = exclusive->ActiveIndex();
    TFilter& filter = exclusive->AddFilter("Name > 'A'");
    for (const bool filterHeld : {false, true}) {
        SCOPED_TRACE(filterHeld ? "filter held inactive" : "no filter");
        if (filterHeld) exclusive->ActivateFilter(&filter);
        const int32_t before = exclusive->GetRecordCount();
        cursortest::PositionOn(*exclusive, filterHeld ? "Clark" : "Baker");
        // The slot is noted while the index is active and the filter is on; it is what finds the
        // same row again in physical order.
        const int32_t slot = exclusive->GetCurrentRecordNo();
        if (filterHeld) exclusive->DeactivateFilter(&filter);
        exclusive->SwitchIndex(kPhysicalOrder);
        const int32_t physical = exclusive->GetRecordCount();
        // In physical order a bookmark is nothing but the slot number, stored as four
        // little-endian bytes.
        std::array<uint8_t, sizeof(int32_t)> bookmark{};
        rtl::StoreLE<int32_t>(bookmark.data(), slot);
        ASSERT_TRUE(exclusive->SetToBookmark(bookmark.data(), false, false));
        ASSERT_EQ(exclusive->GetCurrentRecordNo(), slot);
        TImage image(*exclusive);
        ASSERT_EQ(exclusive->GetCurrentRecord(image.data(), false), 0);
        exclusive->DeleteRecord(image.data(), false);
        EXPECT_EQ(exclusive->GetRecordCount(), physical - 1);
        exclusive->SwitchIndex(index);
        if (filterHeld) exclusive->ActivateFilter(&filter);
        // Back on the index, the count must have dropped although the delete ran in another order
        // and, in the second round, without the filter: 5 to 4 first, then 4 to 3. Walking the
        // rows below confirms that the number matches what is there.
        EXPECT_EQ(exclusive->GetRecordCount(), before - 1);
        EXPECT_EQ(cursortest::RowTexts(*exclusive, {"Name"}).size(), static_cast<std::size_t>(before - 1));
    }
}

TEST_F(RecordEditing, WritesInsideATransactionReachTheFilesOnlyAtItsCommit) {
    Append("Adams");
    const auto before = cursortest::TableFiles(folder_.Path(), "Absence");
    database_.Database().StartTransaction({"Absence"});
    Append("Baker");
    TImage adams = cursortest::PositionOn(*cursor_, "Adams");
    ASSERT_EQ(cursor_->GetCurrentRecord(adams.data(), true), 0);
    adams.SetInt("Days", 8);
    cursor_->ModifyRecord(adams.data(), {});
    // The edit's lock waits for the end of the transaction.
    EXPECT_TRUE(cursor_->Table()->IsRecordUnlockPending(cursor_->GetCurrentRecordNo()));
    // Within the transaction the append and the update are visible to this cursor, yet the files
    // still equal the snapshot taken before it. The rollback is held to the same snapshot.
    EXPECT_EQ(cursortest::TableFiles(folder_.Path(), "Absence"), before);
    database_.Database().RollbackTransaction();
    EXPECT_EQ(cursortest::TableFiles(folder_.Path(), "Absence"), before);
    EXPECT_EQ(cursor_->GetTableRecordCount(), 1);

    database_.Database().StartTransaction({"Absence"});
    Append("Clark");
    database_.Database().CommitTransaction(true, true);
    EXPECT_NE(cursortest::TableFiles(folder_.Path(), "Absence"), before);
    std::unique_ptr<TDataCursor> other = Open();
    EXPECT_EQ(other->GetRecordCount(), 2);
    // Baker drew ID 2 in the transaction that was rolled back. Clark gets 2 again, so the rollback
    // restored the counter along with the rows.
    EXPECT_EQ(cursortest::PositionOn(*other, "Clark").Int("ID"), 2);
}

TEST_F(RecordEditing, WritesKeepTheActiveIndexAndMaintainTheFullTextEntries) {
    std::unique_ptr<TDataCursor> creator = database_.NewCursor("Words", true);
    TTableDesign design = cursortest::AbsenceDesign();
    // The full-text index covers Name and Notes, fields 1 and 4, so a write has to key words from
    // the BLOB value as well as from the record.
    design.Indexes[kTextIndexSlot] = cursortest::Index("", {1, 4});
    creator->CreateTable(design, false);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Words");
    cursor->OpenCursor();
    cursor->SwitchIndex(1);
    cursortest::AppendWithNotes(*cursor, "Adams", "sick leave");
    cursortest::AppendWithNotes(*cursor, "Baker", "parental leave");
    // Maintaining the other indexes must not show: slot 1 is still active after the writes, and
    // the cursor stands on the new row as record 2.
    EXPECT_EQ(cursor->ActiveIndex(), 1);
    EXPECT_EQ(cursortest::CurrentName(*cursor), "Baker");
    EXPECT_EQ(cursor->GetRecordNumber(), 2);
    cursor->SwitchIndex(kPrimaryIndexSlot);
    // Every word of a record has its key; after the delete, none of them.
    auto indexed = [&](std::string_view name) {
        cursortest::PositionOn(*cursor, name);
        std::vector<uint8_t> image(cursor->RecordBuffer().begin(), cursor->RecordBuffer().end());
        // The slot number goes into bytes 1 to 4 of the copied image. Both rows contain the word
        // "leave", so words alone could not tell the entries of one from those of the other.
        rtl::StoreLE<int32_t>(&image[1], cursor->GetCurrentRecordNo());
        const bool all = cursor->VerifyTextIndexEntries(image);
        cursor->FreeAllBlobs(TBlobsToFree::All);
        return all;
    };
    EXPECT_TRUE(indexed("Adams"));
    EXPECT_TRUE(indexed("Baker"));

    TImage stranger(*cursor);
    stranger.SetText("Name", "Zeta");
    EXPECT_FALSE(cursor->VerifyTextIndexEntries(stranger.bytes()));
    TImage adams = cursortest::PositionOn(*cursor, "Adams");
    // The image is copied before the delete, while the row's buffer and slot can still be read;
    // afterwards it serves to ask for entries that should be gone.
    std::vector<uint8_t> gone(cursor->RecordBuffer().begin(), cursor->RecordBuffer().end());
    rtl::StoreLE<int32_t>(&gone[1], cursor->GetCurrentRecordNo());
    cursor->DeleteRecord(adams.data(), true);
    EXPECT_FALSE(cursor->VerifyTextIndexEntries(gone));
    // Deleting Adams may take out just his own entry for "leave"; Baker's for the same word has to
    // survive.
    EXPECT_TRUE(indexed("Baker"));
}

// The names in the order of an index.
std::vector<std::string> NamesBy(TDataCursor& cursor, const char* index) {
    cursor.SetIndexName(index);
    TImage image(cursor);
    std::vector<std::string> names;
    // The walk starts ahead of the first row, so the first GetNextRecord returns that row, and a
    // result other than 0 ends the loop. The cursor stays on the named index, which a caller must
    // leave before dropping it.
    cursor.SetToBegin();
    while (cursor.GetNextRecord(image.data()) == 0) names.push_back(image.Text("Name"));
    return names;
}

TEST_F(RecordEditing, WritesKeyEveryIndexAsItIsDefinedAtTheirTime) {
    cursor_.reset();
    std::unique_ptr<TDataCursor> owner = database_.NewCursor("Absence", true);
    owner->OpenCursor();
    const auto append = [&](std::string_view name, int32_t days) {
        TImage image(*owner);
        owner->InitRecord(image.data());
        image.SetText("Name", name);
        image.SetInt("Days", days);
        return CodeOf([&] { owner->AppendRecord(image.data(), {}); });
    };
    ASSERT_EQ(append("Baker", 4), 0);
    ASSERT_EQ(append("Adams", 3), 0);

    // An index added after the cursor's writes began: the next ones check and key it.
    owner->AddSecondaryIndex(cursortest::Index("ByDays", {2}, true), false);
    // Adams already has 3 in the new unique index, so Clark is refused with 3 and accepted with 5.
    // ByDays then runs Adams 3, Baker 4, Clark 5.
    EXPECT_EQ(append("Clark", 3), ZELTRA_KEYVIOL);
    EXPECT_EQ(append("Clark", 5), 0);
    EXPECT_EQ(NamesBy(*owner, "ByDays"), (std::vector<std::string>{"Adams", "Baker", "Clark"}));

    // Dropped, it refuses nothing; an index in its place that allows
    // duplicates keys what follows by its own definition.
    owner->SetIndexName("");
    owner->DeleteIndex("ByDays");
    EXPECT_EQ(append("Drake", 3), 0);
    owner->AddSecondaryIndex(cursortest::Index("DaysAgain", {2}), false);
    EXPECT_EQ(append("Evans", 4), 0);
    // Drake was in the table when this index was built and Evans was keyed by his own append, so
    // the list covers both ways in. By Days it reads 3, 3, 4, 4, 5.
    EXPECT_EQ(NamesBy(*owner, "DaysAgain"),
              (std::vector<std::string>{"Adams", "Drake", "Baker", "Evans", "Clark"}));
    EXPECT_EQ(owner->GetRecordCount(), 5);
}

TEST_F(RecordEditing, DeletingWithoutACurrentRecordTakesNoLock) {
    Append("Adams");
    std::unique_ptr<TDataCursor> other = Open();
    TImage adams = cursortest::PositionOn(*other, "Adams");
    // Another cursor edits the first record: locking it would fail at once.
    ASSERT_EQ(other->GetCurrentRecord(adams.data(), true), 0);
    // Before the first record, and in an empty range: no current record.
    std::unique_ptr<TDataCursor> cursor = Open();
    ASSERT_TRUE(cursor->Bof());
    TImage image(*cursor);
    // The code shows the order of the checks: an attempt to lock the first record, which the other
    // cursor is editing, would have failed with a lock error instead.
    EXPECT_EQ(CodeOf([&] { cursor->DeleteRecord(image.data(), true); }), ZELTRA_NOCURRREC);
    other->CancelRecord();
    // This removes the only row, so the second delete with the same image finds an empty table and
    // no current record.
    other->DeleteRecord(adams.data(), true);
    EXPECT_EQ(CodeOf([&] { other->DeleteRecord(adams.data(), true); }), ZELTRA_NOCURRREC);
}

// A post whose row is on the disk stands, whatever its reposition meets
// afterwards: that failure is raised once the post has completed, and the
// error hook, whose retry would write the row a second time, is not asked.
TEST_F(RecordEditing, AFailedRepositionAfterADurablePostIsRaisedWithoutWritingTheRowAgain) {
    Append("Adams");
    const int32_t nextSlot = 2;
    bool failed = false;
    TFilter& filter = cursor_->AddFilter([&](std::span<const uint8_t>, int32_t recordNo) {
        // Throws on the first look at slot 2 and accepts it from then on. Adams sits in slot 1, so
        // activating the filter passes and the failure comes when the cursor moves to the new row.
        if (recordNo == nextSlot && !std::exchange(failed, true)) throw rtl::EDatabaseError("filter failed");
        return true;
    });
    cursor_->ActivateFilter(&filter);
    cursor_->ReadUnlockTable();
    int32_t asked = 0;
    int32_t inserted = 0;
    GetDataEngine().SetTriggerHook([&](uint8_t kind, const TRecordEvent&) {
        if (kind == TRIGGER_AFTERINSERT) ++inserted;
    });
    GetDataEngine().SetRecordErrorHook(
        [&](uint8_t, const TRecordEvent&, const std::exception&, uint8_t& action) {
            // Were the hook asked, it would order one retry and then give up, so a wrong call
            // shows in the counts below instead of looping without end.
            action = asked++ == 0 ? RECORDACTION_RETRY : RECORDACTION_FAIL;
        });
    TImage image(*cursor_);
    cursor_->InitRecord(image.data());
    image.SetText("Name", "Baker");
    EXPECT_THROW(cursor_->AppendRecord(image.data(), {}), rtl::EDatabaseError);
    EXPECT_TRUE(failed);
    EXPECT_EQ(asked, 0);
    // The after-insert trigger ran once even though AppendRecord raised: the post was completed
    // first and the error delivered afterwards.
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(cursor_->GetTableRecordCount(), 2);
    cursor_->DropFilter(&filter);
    EXPECT_EQ(cursortest::PositionOn(*cursor_, "Baker").Text("Name"), "Baker");
    // A newly opened cursor counts two rows, so Baker was stored once.
    EXPECT_EQ(Open()->GetRecordCount(), 2);
}

TEST_F(RecordEditing, TheErrorHookFailsAbortsOrRetriesTheWrite) {
    Append("Adams");
    int32_t refusals = 0;
    std::vector<std::pair<uint8_t, int32_t>> errors;
    uint8_t answer = RECORDACTION_FAIL;
    GetDataEngine().SetTriggerHook([&](uint8_t kind, const TRecordEvent&) {
        // Refuses as many inserts as refusals says. With 2, the first two tries throw and the
        // third, finding 0, goes through, which gives the two errors expected for Baker.
        if (kind == TRIGGER_BEFOREINSERT && refusals-- > 0) throw rtl::EDatabaseError("not yet");
    });
    GetDataEngine().SetRecordErrorHook(
        [&](uint8_t kind, const TRecordEvent& event, const std::exception&, uint8_t& action) {
            // The answer is read at the time of the call, so the test switches between fail, abort
            // and retry without installing the hook again.
            errors.emplace_back(kind, event.RecordNo);
            action = answer;
        });
    auto attempt = [&](std::string_view name) {
        TImage image(*cursor_);
        cursor_->InitRecord(image.data());
        image.SetText("Name", name);
        cursor_->AppendRecord(image.data(), {});
    };
    EXPECT_EQ(CodeOf([&] { attempt("Adams"); }), ZELTRA_KEYVIOL);
    // The slot is reported as -1 because a refused insert has none yet.
    EXPECT_EQ(errors, (std::vector<std::pair<uint8_t, int32_t>>{{RECORDERROR_INSERT, -1}}));

    answer = RECORDACTION_ABORT;
    // The same duplicate now surfaces as EAbort: the hook's answer decides which exception the
    // caller sees.
    EXPECT_THROW(attempt("Adams"), rtl::EAbort);

    answer = RECORDACTION_RETRY;
    errors.clear();
    refusals = 2;
    attempt("Baker");
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(cursor_->GetTableRecordCount(), 2);

    // Updates and deletes report their own kinds and the record's slot.
    answer = RECORDACTION_FAIL;
    errors.clear();
    TImage baker = cursortest::PositionOn(*cursor_, "Baker");
    const int32_t slot = cursor_->GetCurrentRecordNo();
    ASSERT_EQ(cursor_->GetCurrentRecord(baker.data(), true), 0);
    baker.SetText("Name", "Adams");
    EXPECT_EQ(CodeOf([&] { cursor_->ModifyRecord(baker.data(), {}); }), ZELTRA_KEYVIOL);
    // The refused update leaves the edit open, so it is cancelled before the row is read again for
    // the delete.
    cursor_->CancelRecord();
    baker = cursortest::PositionOn(*cursor_, "Baker");
    baker.data()[9] ^= 1;  // another hash: somebody changed it
    EXPECT_EQ(CodeOf([&] { cursor_->DeleteRecord(baker.data(), true); }), ZELTRA_KEYORRECDELETED);
    EXPECT_EQ(errors, (std::vector<std::pair<uint8_t, int32_t>>{{RECORDERROR_UPDATE, slot},
                                                                {RECORDERROR_DELETE, slot}}));
    // Without triggers neither hook is asked.
    cursor_->NoTriggers = true;
    errors.clear();
    EXPECT_EQ(CodeOf([&] { attempt("Adams"); }), ZELTRA_KEYVIOL);
    EXPECT_TRUE(errors.empty());
}

TEST_F(RecordEditing, TriggersRunInOrderWithTheImagesOfEachStep) {
    struct TCall {
        uint8_t Kind;
        std::string Old, New;
        int32_t RecordNo;
    };
    std::vector<TCall> calls;
    const TDataCursor& cursor = *cursor_;
    // Renders an image as Name/Days/RecordID, with "-" for a null pointer. The text is made during
    // the hook call, so later writes cannot alter what was recorded.
    auto name = [&](const uint8_t* image) -> std::string {
        if (image == nullptr) return "-";
        TImage copy(cursor);
        std::copy_n(image, cursor.RecordSize(), copy.data());
        if (copy.IsNull("Name")) return "(empty)";
        return copy.Text("Name") + "/" + std::to_string(copy.Int("Days")) + "/" +
               std::to_string(copy.RecordID());
    };
    GetDataEngine().SetTriggerHook([&](uint8_t kind, const TRecordEvent& event) {
        EXPECT_EQ(event.Cursor, cursor_.get());
        EXPECT_EQ(event.RecordSize, cursor.RecordSize());
        calls.push_back({kind, name(event.OldRecord), name(event.Record), event.RecordNo});
    });
    Append("Adams");
    const int32_t slot = cursor_->GetCurrentRecordNo();
    TImage adams = cursortest::PositionOn(*cursor_, "Adams");
    ASSERT_EQ(cursor_->GetCurrentRecord(adams.data(), true), 0);
    adams.SetInt("Days", 4);
    cursor_->ModifyRecord(adams.data(), {});
    adams = cursortest::PositionOn(*cursor_, "Adams");
    cursor_->DeleteRecord(adams.data(), true);

    // Days is 1 by default and becomes 4 in the update, while the RecordID stays 1 from the insert
    // on. An insert has no old image; a delete shows the row on both sides beforehand and no new
    // image afterwards.
    const std::vector<std::tuple<uint8_t, std::string, std::string, int32_t>> expected = {
        // Before the insert the record has no identity yet; after it, it has.
        {TRIGGER_BEFOREINSERT, "-", "Adams/1/0", -1},
        {TRIGGER_AFTERINSERT, "-", "Adams/1/1", slot},
        {TRIGGER_BEFOREUPDATE, "Adams/1/1", "Adams/4/1", slot},
        {TRIGGER_AFTERUPDATE, "Adams/1/1", "Adams/4/1", slot},
        {TRIGGER_BEFOREDELETE, "Adams/4/1", "Adams/4/1", slot},
        {TRIGGER_AFTERDELETE, "Adams/4/1", "-", slot},
    };
    // Stops the test on a differing number of calls, since the loop indexes both lists with the
    // same k.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(calls[k].Kind, std::get<0>(expected[k]));
        EXPECT_EQ(calls[k].Old, std::get<1>(expected[k]));
        EXPECT_EQ(calls[k].New, std::get<2>(expected[k]));
        EXPECT_EQ(calls[k].RecordNo, std::get<3>(expected[k]));
    }
}

TEST_F(RecordEditing, PessimisticEditsLockTheRecordAndRefuseAStaleCopy) {
    Append("Adams");
    std::unique_ptr<TDataCursor> other = Open();
    TImage mine = cursortest::PositionOn(*cursor_, "Adams");
    TImage theirs = cursortest::PositionOn(*other, "Adams");
    ASSERT_EQ(cursor_->GetCurrentRecord(mine.data(), true), 0);
    // One table object: the second edit is refused at once.
    EXPECT_EQ(CodeOf([&] { other->GetCurrentRecord(theirs.data(), true); }), ZELTRA_RECLOCKFAILED);
    mine.SetInt("Days", 9);
    cursor_->ModifyRecord(mine.data(), {});
    EXPECT_FALSE(cursor_->Table()->IsRecordLocked(cursor_->GetCurrentRecordNo()));
    // The other cursor's copy is from before the post: its edit start says so.
    EXPECT_EQ(CodeOf([&] { other->GetCurrentRecord(theirs.data(), true); }), ZELTRA_KEYORRECDELETED);
    // A refused start of an edit must not leave the record locked, or the retry below, after a
    // fresh read, would fail.
    EXPECT_FALSE(cursor_->Table()->IsRecordLocked(cursor_->GetCurrentRecordNo()));
    theirs = cursortest::PositionOn(*other, "Adams");
    EXPECT_EQ(theirs.Int("Days"), 9);
    ASSERT_EQ(other->GetCurrentRecord(theirs.data(), true), 0);
    other->CancelRecord();
    EXPECT_FALSE(cursor_->Table()->IsRecordLocked(cursor_->GetCurrentRecordNo()));
}

TEST_F(RecordEditing, OptimisticEditsFindTheChangeAtThePost) {
    // Set on the session, so it applies to both cursors. Starting an edit then takes no lock, and
    // both can hold one on the same record.
    database_.Session().SetLockProtocol(lpOptimistic);
    Append("Adams");
    std::unique_ptr<TDataCursor> other = Open();
    TImage mine = cursortest::PositionOn(*cursor_, "Adams");
    TImage theirs = cursortest::PositionOn(*other, "Adams");
    ASSERT_EQ(cursor_->GetCurrentRecord(mine.data(), true), 0);
    ASSERT_EQ(other->GetCurrentRecord(theirs.data(), true), 0);
    EXPECT_FALSE(cursor_->Table()->IsRecordLocked(cursor_->GetCurrentRecordNo()));
    theirs.SetInt("Days", 2);
    other->ModifyRecord(theirs.data(), {});
    mine.SetInt("Days", 3);
    // The other cursor posted first, so this image no longer matches the stored record and the
    // post is refused. The lock is gone again afterwards, and Days keeps the other's 2 instead of
    // becoming 3.
    EXPECT_EQ(CodeOf([&] { cursor_->ModifyRecord(mine.data(), {}); }), ZELTRA_KEYORRECDELETED);
    EXPECT_FALSE(cursor_->Table()->IsRecordLocked(cursor_->GetCurrentRecordNo()));
    EXPECT_EQ(cursortest::PositionOn(*cursor_, "Adams").Int("Days"), 2);
}

}  // namespace
}  // namespace zeltra
