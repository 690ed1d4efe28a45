// Records written through server cursors by hand over the loopback, each
// write compared with the same write through a local cursor on a copy of
// the same files: the state of every reply and the records stored must be
// the local ones. Then the locks two clients contend for, and the rights
// and malformed parameters a write is refused for before it touches the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/files/record_image.h"
#include "platform/rtl/endian.h"
#include "server/support/served_records.h"
#include "storage/support/process_probes.h"
#include "support/engine_error_code.h"

namespace zeltra {
namespace {

using namespace servedtest;

// Two lowercase digits per byte, the high half first: 0x2f becomes "2f". It lets a binary record
// image travel inside a text command to the helper process.
std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

// Adds to the served cursors the helpers for writing records. The tests make each write twice,
// through the server and through a local cursor on a copy of the files, and compare state and
// bytes after each step. A write made on one side alone would throw off every later comparison.
class ServerRecords : public ServerCursors {
protected:
    // A post (270 or 280) with the BLOB list empty; the reply's state taken.
    TReply Post(TServedCursor& cursor, uint16_t code, const std::vector<uint8_t>& image) {
        // Sends a position, a record image and the flags that the code calls for. An append
        // carries one flag and the BLOB count 0, a modify two flags and the count, a delete one
        // flag and no count.
        TReply reply = cursor.Send(code, [&](TMessageWriter& w) {
            cursor.WritePosition(w);
            w.WriteParam(image);
            if (code == REQUEST_MODIFYRECORD) w.WriteBool(true);
            w.WriteBool(true);
            if (code != REQUEST_DELETERECORD) w.WriteValue<int32_t>(0);
        });
        // Only a successful reply carries a state. After a refusal the cursor keeps its former
        // position, and the tests go on from there.
        if (reply.Code == 0) cursor.State = ReadState(reply.Params);
        return reply;
    }
    // A new Absence row with its defaults and the name given.
    static cursortest::TImage NewRow(TDataCursor& local, std::string_view name) {
        // The local cursor merely supplies the record layout and the defaults; nothing is stored.
        // The name is set after InitRecord, which fills the whole image.
        cursortest::TImage image(local);
        local.InitRecord(image.data());
        image.SetText("Name", name);
        return image;
    }
};

TEST_F(ServerRecords, AppendModifyAndDeleteStoreWhatTheLocalCursorStores) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor served(db, db.NewCursor());
    served.Open("Absence");
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Absence");

    // An append with the defaults filled in and the ID left to the counter.
    cursortest::TImage image = NewRow(*localCursor, "Dan");
    // The order is the same throughout: the server's write first, then the local one, then the
    // states compared.
    ASSERT_EQ(Post(served, REQUEST_APPENDRECORD, image.bytes()).Code, 0);
    localCursor->AppendRecord(image.data(), {});
    EXPECT_EQ(served.State, LocalState(*localCursor)) << "after the append";
    // An all-zero image sent as the record the client holds, so that what comes back has to be the
    // server's own data.
    const std::vector<uint8_t> empty(localCursor->RecordSize());
    TReadRecord stored = ReadRecordReply(served, CurrentRecordReply(served, empty, false));
    cursortest::TImage local(*localCursor);
    localCursor->GetCurrentRecord(local.data(), false);
    // Byte for byte, so filled-in defaults and the counter's value must match as well, not just
    // the fields set here.
    EXPECT_EQ(stored.Image, local.bytes());
    EXPECT_EQ(local.Int("Days"), 1) << "the default";
    EXPECT_GT(local.Int("ID"), 0) << "the counter's value";

    // A key violation is the client's error and no entry of the server's log.
    const std::size_t logged = messages.size();
    cursortest::TImage duplicate(*localCursor);
    localCursor->InitRecord(duplicate.data());
    // Ann is already a key in Absence, so both sides have to refuse this row.
    duplicate.SetText("Name", "Ann");
    // Post leaves the state alone on failure, so the read for update below still asks for Dan's
    // row.
    EXPECT_EQ(Post(served, REQUEST_APPENDRECORD, duplicate.bytes()).Code, ZELTRA_KEYVIOL);
    EXPECT_EQ(ostest::EngineErrorCodeOf([&] { localCursor->AppendRecord(duplicate.data(), {}); }),
              ZELTRA_KEYVIOL);
    EXPECT_EQ(messages.size(), logged);

    // A modify after the record was read for update.
    stored = ReadRecordReply(served, CurrentRecordReply(served, stored.Image, true));
    ASSERT_EQ(stored.Result, 0);
    localCursor->GetCurrentRecord(local.data(), true);
    // Starts from the image as stored, which was just shown to equal the server's, and changes
    // Days alone. The same image then serves both modifies.
    cursortest::TImage changed = local;
    changed.SetInt("Days", 7);
    ASSERT_EQ(Post(served, REQUEST_MODIFYRECORD, changed.bytes()).Code, 0);
    localCursor->ModifyRecord(changed.data(), {});
    EXPECT_EQ(served.State, LocalState(*localCursor)) << "after the modify";
    // Read again because the modify changed the stored record; the delete below has to send the
    // record as it now is.
    stored = ReadRecordReply(served, CurrentRecordReply(served, empty, false));
    localCursor->GetCurrentRecord(local.data(), false);
    EXPECT_EQ(stored.Image, local.bytes());

    // A delete of the current record.
    ASSERT_EQ(Post(served, REQUEST_DELETERECORD, stored.Image).Code, 0);
    localCursor->DeleteRecord(local.data(), true);
    EXPECT_EQ(served.State, LocalState(*localCursor)) << "after the delete";

    // A cancel and both flushes answer empty.
    for (uint16_t code : {REQUEST_CANCELRECORD, REQUEST_FLUSHOSBUFFERS}) {
        TReply reply = served.Send(code);
        EXPECT_EQ(reply.Code, 0);
        EXPECT_TRUE(reply.Params.AtEnd());
    }
    TReply flushed = served.Send(REQUEST_FLUSHBUFFERS, [](TMessageWriter& w) {
        for (bool flag : {true, false, true, true, true}) w.WriteBool(flag);
    });
    EXPECT_EQ(flushed.Code, 0);
}

// The append's reply leaves the cursor on the new record: a modify sent
// straight after it, with the reply's position and no read in between, finds
// that record, as on a local cursor. A delete needs the record as stored (its
// RecordID and hash, which the client's own image lacks): with the client's
// image it is refused as the local cursor refuses it, after a read it goes.
TEST_F(ServerRecords, AModifyStraightAfterAnAppendFindsTheAppendedRecord) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor served(db, db.NewCursor());
    served.Open("Absence");
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Absence");
    cursortest::TImage image = NewRow(*localCursor, "Eve");
    ASSERT_EQ(Post(served, REQUEST_APPENDRECORD, image.bytes()).Code, 0);
    localCursor->AppendRecord(image.data(), {});
    // Derived from the image the client built, not from one read back, so it lacks whatever the
    // engine added when it stored the row. A modify accepts that; the delete below does not.
    cursortest::TImage changed = image;
    changed.SetInt("Days", 9);
    ASSERT_EQ(Post(served, REQUEST_MODIFYRECORD, changed.bytes()).Code, 0);
    localCursor->ModifyRecord(changed.data(), {.ReleaseLock = true, .Reposition = true});
    EXPECT_EQ(served.State, LocalState(*localCursor)) << "after the modify";

    // The refusal leaves the served position on Eve's row, which is what lets the read that
    // follows fetch the stored image.
    EXPECT_EQ(Post(served, REQUEST_DELETERECORD, changed.bytes()).Code, ZELTRA_KEYORRECDELETED);
    EXPECT_EQ(ostest::EngineErrorCodeOf([&] { localCursor->DeleteRecord(changed.data(), true); }),
              ZELTRA_KEYORRECDELETED);
    const TReadRecord stored = ReadRecordReply(
        served, CurrentRecordReply(served, std::vector<uint8_t>(changed.bytes().size()), false));
    // Checked before the delete, so that an image of the wrong length stops the test here instead
    // of failing as a delete.
    ASSERT_EQ(stored.Image.size(), changed.bytes().size());
    EXPECT_EQ(Post(served, REQUEST_DELETERECORD, stored.Image).Code, 0);
    cursortest::TImage local(*localCursor);
    localCursor->GetCurrentRecord(local.data(), false);
    localCursor->DeleteRecord(local.data(), true);
    EXPECT_EQ(served.State, LocalState(*localCursor)) << "after the delete";
}

// Field values packed as a record block carries them: a slot per field.
class TValueSlots {
public:
    // Values must be added in field order, because Text looks up the field by the number of slots
    // so far. The cursor is held by reference and has to outlive the object.
    explicit TValueSlots(const TDataCursor& cursor) : cursor_(cursor) {}
    void Text(std::string_view text) {
        // A 1, then the text, then zeros up to the field's storage size. "N0001" gives 01, its
        // five characters and padding. The text must fit the storage size, which alone determines
        // the slot's length.
        std::vector<uint8_t> slot(cursor_.FieldDefs()[slots_.size()].StorageSize() + 1u, 0);
        slot[0] = 1;
        std::copy(text.begin(), text.end(), slot.begin() + 1);
        slots_.push_back(slot);
    }
    void Int(int32_t value) {
        // Five bytes of 1, of which the last four are overwritten with the value, low byte first.
        // The value 4 gives 01 04 00 00 00.
        std::vector<uint8_t> slot(5, 1);
        rtl::StoreLE<int32_t>(slot.data() + 1, value);
        slots_.push_back(slot);
    }
    // On the wire each slot is a parameter of its own with its own length; Packed joins the same
    // bytes without separators.
    void Write(TMessageWriter& w) const {
        for (const auto& slot : slots_) w.WriteParam(slot);
    }
    // As the local block operation takes them.
    std::vector<uint8_t> Packed() const {
        std::vector<uint8_t> packed;
        for (const auto& slot : slots_) packed.insert(packed.end(), slot.begin(), slot.end());
        return packed;
    }

private:
    const TDataCursor& cursor_;
    std::vector<std::vector<uint8_t>> slots_;
};

TEST_F(ServerRecords, RecordBlocksMarkTheirFailuresAsTheLocalCursorDoes) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor served(db, db.NewCursor());
    served.Open("Entry");
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Entry");
    const std::size_t size = localCursor->RecordSize();
    // A bookmark in a block is as long as the key, so this is also the step from one bookmark to
    // the next.
    const std::size_t keyLength = static_cast<std::size_t>(localCursor->GetKeyLength());

    struct Case {
        std::string what;
        uint16_t code;
        std::string name;
        int32_t days;
        // A failed row does not fail the request. The reply code stays 0, and the failure shows in
        // this count and in the status byte of the returned image.
        int32_t count;   // the result: 1 written, 0 failed
        uint8_t status;  // of the record image sent back
    };
    const std::vector<Case> cases = {
        {"an add", REQUEST_ADDRECORDBLOCK, "N0001", 4, 1, 0},
        {"an add of a key that exists", REQUEST_ADDRECORDBLOCK, "E0002", 4, 0, 2},
        {"an update", REQUEST_UPDATERECORDBLOCK, "E0003", 9, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two slots, name and days, for the two fields of Entry. The same object produces the
        // request and the local block, so both sides get identical values.
        TValueSlots slots(*localCursor);
        slots.Text(c.name);
        slots.Int(c.days);
        std::vector<uint8_t> record(size);
        std::vector<uint8_t> bookmark(keyLength);
        if (c.code == REQUEST_UPDATERECORDBLOCK) {
            // The record to change: the third, as a block read gives it.
            int32_t count = 3;
            std::vector<uint8_t> records(3 * size);
            std::vector<uint8_t> bookmarks(3 * keyLength);
            localCursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
            // Two whole records are skipped: the third starts at 2 * size, and its bookmark at 2 *
            // keyLength.
            std::copy_n(records.begin() + 2 * size, size, record.begin());
            std::copy_n(bookmarks.begin() + 2 * keyLength, keyLength, bookmark.begin());
        }
        // Sent before the local call, because record and bookmark are input here and are
        // overwritten by that call below. In the other order the server would be handed the local
        // result.
        TReply reply = served.Send(c.code, [&](TMessageWriter& w) {
            w.WriteParam(record);
            w.WriteParam(bookmark);
            slots.Write(w);
        });
        ASSERT_EQ(reply.Code, 0);
        // The reply is read in order: the state, the count of records written, the record image
        // and the bookmark.
        served.State = ReadState(reply.Params);
        const auto count = reply.Params.ReadValue<int32_t>();
        const std::vector<uint8_t> servedRecord = Bytes(reply.Params.ReadParam());
        const std::vector<uint8_t> servedBookmark = Bytes(reply.Params.ReadParam());

        const std::vector<uint8_t> packed = slots.Packed();
        const TDataCursor::TFieldValuesBlock block{.Values = packed, .Blobs = {}};
        int32_t localCount = 0;
        if (c.code == REQUEST_ADDRECORDBLOCK)
            localCursor->AddRecordBlock(localCount, block, bookmark.data(), record.data());
        else
            localCursor->UpdateRecordBlock(localCount, block, bookmark.data(), record.data());
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(localCount, c.count);
        // The first byte of an image is its status: 0 for a row that was written, 2 for one whose
        // key exists. With status 2 the record's link field holds the error code.
        EXPECT_EQ(servedRecord[0], c.status);
        if (c.status == 2) {
            EXPECT_EQ(RecordLink(servedRecord), ZELTRA_KEYVIOL);
        }
        // record now holds what the local call wrote into it, so this compares the two results,
        // including the marks of a failure.
        EXPECT_EQ(servedRecord, record);
        EXPECT_EQ(servedBookmark, bookmark);
        EXPECT_EQ(served.State, LocalState(*localCursor));
    }

    // A block of fifty deletes, one of whose records another block deleted before.
    int32_t count = 50;
    std::vector<uint8_t> records(50 * size);
    std::vector<uint8_t> bookmarks(50 * keyLength);
    localCursor->ReadFirstRecordBlock(count, records.data(), bookmarks.data());
    // count goes in as the room available and comes back as the number read. The offsets below
    // rely on fifty full records.
    ASSERT_EQ(count, 50);
    // Deletes blockCount records starting at index first, on both sides, and returns how many the
    // server deleted. The slices come from the images read once above, so a record deleted by an
    // earlier call is sent again as it was. block is refilled on each call and ends up with the
    // marks of the local delete.
    const auto deleteBlock = [&](int32_t first, int32_t blockCount, std::vector<uint8_t>& block) {
        const std::vector<uint8_t> marks(bookmarks.begin() + first * keyLength,
                                         bookmarks.begin() + (first + blockCount) * keyLength);
        block.assign(records.begin() + first * size, records.begin() + (first + blockCount) * size);
        TReply reply = served.Send(REQUEST_DELETERECORDBLOCK, [&](TMessageWriter& w) {
            w.WriteValue<int32_t>(blockCount);
            w.WriteParam(block);
            w.WriteParam(marks);
        });
        EXPECT_EQ(reply.Code, 0);
        served.State = ReadState(reply.Params);
        const auto deleted = reply.Params.ReadValue<int32_t>();
        const std::vector<uint8_t> servedBlock = Bytes(reply.Params.ReadParam());
        int32_t localDeleted = 0;
        // Writes the status of each record into block, which until here held exactly what was sent
        // to the server.
        localCursor->DeleteRecordBlock(blockCount, localDeleted, marks.data(), block.data());
        EXPECT_EQ(deleted, localDeleted);
        EXPECT_EQ(servedBlock, block);
        EXPECT_EQ(served.State, LocalState(*localCursor));
        return deleted;
    };
    std::vector<uint8_t> block;
    // Index 9 is the tenth record. With it gone, the block of fifty that follows can delete only
    // 49.
    EXPECT_EQ(deleteBlock(9, 1, block), 1);
    EXPECT_EQ(deleteBlock(0, 50, block), 49);
    // The failed record is found at its own place in the block, 9 * size, with status 1 and the
    // reason in its link field. The other records are deleted in spite of it.
    EXPECT_EQ(block[9 * size], 1);
    EXPECT_EQ(RecordLink(std::span(block).subspan(9 * size)), ZELTRA_KEYORRECDELETED);
    // Zero records with empty parameters is a valid request, answered with a count of 0.
    EXPECT_EQ(deleteBlock(0, 0, block), 0) << "a block of none";
    EXPECT_TRUE(block.empty());
}

TEST_F(ServerRecords, AUserWhoMayOnlyReadIsRefusedEveryWriteBeforeItsParametersAreRead) {
    TServedDatabase carol(clientEngine, Port(), "carol", "pc");
    TServedCursor cursor(carol, carol.NewCursor());
    cursor.Open("Leave");
    // If the server read the parameters first, their absence would give a different error than the
    // missing right.
    for (uint16_t code : {REQUEST_APPENDRECORD, REQUEST_MODIFYRECORD, REQUEST_DELETERECORD,
                          REQUEST_ADDRECORDBLOCK, REQUEST_UPDATERECORDBLOCK, REQUEST_DELETERECORDBLOCK}) {
        // Nothing after the handle: the right is what answers.
        EXPECT_EQ(cursor.Send(code).Code, ZELTRA_REMOTENOTAUTH) << code;
    }
    TReply block = cursor.Send(REQUEST_DELETERECORDBLOCK, [&](TMessageWriter& w) {
        w.WriteValue<int32_t>(1);
        // The same refusal for a request with all its parameters, so it does not depend on their
        // being left out.
        w.WriteParam(std::vector<uint8_t>(LocalCursor("Leave")->RecordSize()));
        w.WriteParam(cursor.State.Bookmark);
    });
    EXPECT_EQ(block.Code, ZELTRA_REMOTENOTAUTH);
    // The refused requests did not update the state, so the cursor is moved to fetch a current
    // record count.
    Move(cursor, REQUEST_SETTOBEGIN);
    EXPECT_EQ(cursor.State.TableCount, 3) << "the table is as it was";
}

TEST_F(ServerRecords, MalformedValueSlotsAndBlobListsAreRefusedWithTheTableUnchanged) {
    TServedDatabase db(clientEngine, Port(), "bob", "pw");
    TServedCursor cursor(db, db.NewCursor());
    cursor.Open("Absence");
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Absence");
    const std::vector<uint8_t> record(localCursor->RecordSize());
    const std::vector<uint8_t> bookmark(cursor.State.Bookmark.size());
    // Slots filled with 1, so that each begins with the same leading byte as a proper value and
    // its length is what varies.
    const auto slot = [](std::size_t size) { return std::vector<uint8_t>(size, 1); };
    // One leading byte and the field's storage, the same size that TValueSlots::Text builds.
    const std::size_t nameSlot = localCursor->FieldDefs()[0].StorageSize() + 1u;
    struct Case {
        std::string what;
        uint16_t code;
        std::function<void(TMessageWriter&)> params;
    };
    std::vector<uint8_t> blobSlot(9, 1);
    // The leading 1 stays, and the four bytes after it announce a BLOB of 10 bytes.
    rtl::StoreLE<uint32_t>(blobSlot.data() + 1, 10);
    const std::vector<Case> cases = {
        {"a slot one byte short", REQUEST_ADDRECORDBLOCK,
         [&](TMessageWriter& w) {
             w.WriteParam(record);
             w.WriteParam(bookmark);
             // Every other part of the request is well formed, so the missing byte is the reason
             // for the refusal.
             w.WriteParam(slot(nameSlot - 1));
         }},
        {"BLOB data shorter than its slot says", REQUEST_ADDRECORDBLOCK,
         [&](TMessageWriter& w) {
             w.WriteParam(record);
             w.WriteParam(bookmark);
             // The four slots have their proper lengths. The fault is in the data that follows
             // them: 9 bytes where the BLOB slot announced 10.
             w.WriteParam(slot(nameSlot));
             w.WriteParam(slot(5));
             w.WriteParam(slot(5));
             w.WriteParam(blobSlot);
             w.WriteParam(slot(9));
         }},
        {"a BLOB list of -1", REQUEST_APPENDRECORD,
         [&](TMessageWriter& w) {
             cursor.WritePosition(w);
             w.WriteParam(record);
             w.WriteBool(true);
             w.WriteValue<int32_t>(-1);
         }},
        {"a BLOB list naming no buffer", REQUEST_APPENDRECORD,
         [&](TMessageWriter& w) {
             cursor.WritePosition(w);
             w.WriteParam(record);
             w.WriteBool(true);
             w.WriteValue<int32_t>(1);
             // The entry names the cursor's own handle, which exists but is no BLOB buffer. The
             // list is well formed, so the answer is an invalid request and not the code for
             // malformed parameters.
             w.WriteValue<int32_t>(cursor.Handle);
             w.WriteBool(false);
             w.WriteValue<int32_t>(0);
         }},
    };
    // Parallel to cases by index; a case added above needs its code at the same place here.
    const std::vector<uint16_t> expected = {ZELTRA_REMOTEUNKNOWN, ZELTRA_REMOTEUNKNOWN, ZELTRA_REMOTEUNKNOWN,
                                            ZELTRA_REMOTEINVREQUEST};
    for (std::size_t n = 0; n < cases.size(); ++n)
        EXPECT_EQ(cursor.Send(cases[n].code, cases[n].params).Code, expected[n]) << cases[n].what;
    // All four went to one cursor. That it still moves, and counts the single original row, shows
    // that neither cursor nor table was harmed.
    Move(cursor, REQUEST_SETTOBEGIN);
    EXPECT_EQ(cursor.State.TableCount, 1);
}

// ---- Two clients and their locks ----------------------------------------------------------

class ServerLocks : public ServerRecords {
protected:
    // Both clients on Leave, the first on Ann with her record read.
    void SetUp() override {
        // Both clients log in as bob but have separate sessions, so what one locks is closed to
        // the other. The retries are set low before any cursor opens, so that an expected lock
        // failure is reported quickly.
        ServerRecords::SetUp();
        first = std::make_unique<TServedDatabase>(clientEngine, Port(), "bob", "pw");
        second = std::make_unique<TServedDatabase>(clientEngine, Port(), "bob", "pw");
        SetLockRetries(first->remote, 1, 1);
        SetLockRetries(second->remote, 1, 1);
        mine = std::make_unique<TServedCursor>(*first, first->NewCursor());
        theirs = std::make_unique<TServedCursor>(*second, second->NewCursor());
        mine->Open("Leave");
        theirs->Open("Leave");
        ann = NextRecord(*mine).Image;
        // Puts the second client on the same record, so that TheirEdit competes for Ann's lock and
        // not for another one.
        NextRecord(*theirs);
    }
    // The second client's attempt to lock Ann for an edit.
    uint16_t TheirEdit() {
        TReply reply = CurrentRecordReply(*theirs, ann, true);
        // A successful attempt holds the lock, so it is given up at once; calling this must not
        // change the outcome of a later step.
        if (reply.Code == 0) theirs->Send(REQUEST_CANCELRECORD);
        return reply.Code;
    }

    // The cursors are declared after the connections they use and are therefore destroyed before
    // them.
    std::unique_ptr<TServedDatabase> first;
    std::unique_ptr<TServedDatabase> second;
    std::unique_ptr<TServedCursor> mine;
    std::unique_ptr<TServedCursor> theirs;
    std::vector<uint8_t> ann;
};

TEST_F(ServerLocks, ARecordLockedByOneClientFailsForTheOtherAfterItsRetries) {
    // Reading for update is what takes the lock, which stays until it is released by the request
    // below.
    ASSERT_EQ(ReadRecordReply(*mine, CurrentRecordReply(*mine, ann, true)).Result, 0);
    EXPECT_EQ(TheirEdit(), ZELTRA_RECLOCKFAILED);
    TReply unlocked = mine->Send(REQUEST_UNLOCKRECORD, [&](TMessageWriter& w) {
        mine->WritePosition(w);
        // The record to unlock is named by its number, taken from the state of the last move.
        w.WriteValue<int32_t>(mine->State.RecordNo);
    });
    EXPECT_EQ(unlocked.Code, 0);
    EXPECT_EQ(TheirEdit(), 0);
}

TEST_F(ServerLocks, ASemaphoreHeldElsewhereIsFalseNotAnError) {
    // The outcome is in the reply's flag. The code must be 0 either way, so a semaphore that is
    // taken is told apart from a failed request.
    const auto semaphore = [](TServedCursor& cursor, uint16_t code) {
        TReply reply = cursor.Send(code, [](TMessageWriter& w) { w.WriteValue<int32_t>(5); });
        EXPECT_EQ(reply.Code, 0);
        return reply.Params.ReadBool();
    };
    EXPECT_TRUE(semaphore(*mine, REQUEST_LOCKSEMAPHORE));
    EXPECT_FALSE(semaphore(*theirs, REQUEST_LOCKSEMAPHORE));
    EXPECT_TRUE(semaphore(*mine, REQUEST_UNLOCKSEMAPHORE));
    EXPECT_TRUE(semaphore(*theirs, REQUEST_LOCKSEMAPHORE));
}

TEST_F(ServerLocks, ATableLockKeepsTheOtherClientsEditOut) {
    TReply locked = mine->Send(REQUEST_LOCKTABLE);
    ASSERT_EQ(locked.Code, 0);
    // The lock's reply carries a state of its own, which replaces the one the cursor had before.
    mine->State = ReadState(locked.Params);
    // A lock on the whole table reaches the other client as a failed record lock, the same code as
    // when just the record is locked.
    EXPECT_EQ(TheirEdit(), ZELTRA_RECLOCKFAILED);
    EXPECT_EQ(mine->Send(REQUEST_UNLOCKTABLE).Code, 0);
    EXPECT_EQ(TheirEdit(), 0);
}

TEST_F(ServerLocks, AClientGoneMidAppendLeavesItsRowAndItsLockUntilItsSessionIsSwept) {
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Leave");
    cursortest::TImage row(*localCursor);
    localCursor->InitRecord(row.data());
    row.SetText("Name", "Zed");
    // bob's second connection is the process's: the first logs out.
    first->remote.Exchange(REQUEST_LOGOUT);
    // The cursor uses the connection behind first, so it has to go before it.
    mine.reset();
    first.reset();
    // Only the second client is left. The wait makes the same count meaningful later, when it
    // shows that the killed process was noticed.
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 1; }));
    // A client process that locks Ann, sends an append whole and dies before its reply.
    ostest::HelperProcess client(fixtures::HelperPath("served_appender"));
    ASSERT_EQ(client.Ask("connect " + std::to_string(Port())), "ok");
    ASSERT_EQ(client.Ask("lock"), "ok");
    // The helper answers once the request is sent and without waiting for the server's reply, so
    // the kill can fall between the two.
    ASSERT_EQ(client.Ask("append " + Hex(row.bytes())), "ok");
    client.Kill();
    // The connection is gone and no longer counted, but the session behind it remains, as the lock
    // below shows.
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 1; }));
    TReply refreshed = theirs->Send(REQUEST_REFRESH, [&](TMessageWriter& w) { theirs->WritePosition(w); });
    ASSERT_EQ(refreshed.Code, 0);
    // Leave's three rows and Zed's.
    EXPECT_EQ(ReadState(refreshed.Params).TableCount, 4) << "the append completed";
    EXPECT_EQ(TheirEdit(), ZELTRA_RECLOCKFAILED) << "the dead session keeps its lock";

    TConfigSettings settings = server->Configuration().GetSettings();
    // A dead session expires after 1, and the test's clock is moved on by 2, so the sweep finds it
    // overdue without any real waiting.
    settings.DeadSessionExpiration = 1;
    server->Configuration().SetSettings(settings);
    clock.Advance(2);
    server->RemoveDeadSessions();
    // Ann can be locked again, so the sweep released the dead session's lock along with the
    // session.
    EXPECT_EQ(TheirEdit(), 0);
}

}  // namespace
}  // namespace zeltra
