// Every record, lock, BLOB, search, range and filter request answered in
// its shape, at the peer versions where the shapes change and around them:
// each reply read to its end, holding exactly what the request's reply holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "engine/expr/expression_buffer.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "platform/rtl/endian.h"
#include "server/support/served_records.h"

namespace zeltra {
namespace {

using namespace servedtest;

// Writes each request by hand as a raw message through one served cursor and reads the reply back
// value by value, once per peer version. A local cursor opened on the same table name supplies the
// record size, the field definitions and the compiled filter tree. The steps form one chain: a
// reply's state goes into cursor.State, later requests write their position from it, and record
// images, a bookmark and a filter handle pass from one reply to the next request. The order of the
// steps therefore matters. Dan and Eve are added and deleted again before the searches begin.
class RecordRequestsAcrossVersions : public ServerCursors, public ::testing::WithParamInterface<int64_t> {};

TEST_P(RecordRequestsAcrossVersions, EveryRequestIsAnsweredInItsShape) {
    const int64_t version = GetParam();
    TServedDatabase db(clientEngine, Port(), "bob", "pw", version);
    TServedCursor cursor(db, db.NewCursor());
    ASSERT_TRUE(cursor.Open("Absence"));
    std::unique_ptr<TDataCursor> localCursor = LocalCursor("Absence");
    const std::size_t size = localCursor->RecordSize();
    // The bookmark of the freshly opened cursor sets the length used below for the block
    // bookmarks, the search key and both range bounds.
    const std::size_t keyLength = cursor.State.Bookmark.size();
    // Storing the state, rather than just reading past it, keeps the next position request in step
    // with where the server now stands.
    const auto state = [&](TMessageReader& r) { cursor.State = ReadState(r); };
    const auto position = [&](TMessageWriter& w) { cursor.WritePosition(w); };
    // Reads nothing, for replies that are expected to carry no values at all.
    const auto empty = [](TMessageReader&) {};
    // Number of the BLOB field, sent as 16 bits at the head of every request that names a single
    // BLOB.
    const int16_t notes = 4;

    // Records one at a time.
    cursortest::TImage image(*localCursor);
    localCursor->InitRecord(image.data());
    image.SetText("Name", "Dan");
    ExpectWhole(cursor.Send(REQUEST_APPENDRECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteParam(image.bytes());
                                w.WriteBool(true);
                                w.WriteValue<int32_t>(0);
                            }),
                "270", state);
    // The record as stored, then read for the edit.
    std::vector<uint8_t> dan =
        ReadRecordReply(cursor, CurrentRecordReply(cursor, image.bytes(), false)).Image;
    // The true flag marks the read made for an edit. The modify below follows such a read, and so
    // does the unlock of Ann's record further on.
    dan = ReadRecordReply(cursor, CurrentRecordReply(cursor, dan, true)).Image;
    ExpectWhole(cursor.Send(REQUEST_MODIFYRECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteParam(dan);
                                w.WriteBool(true);
                                w.WriteBool(true);
                                w.WriteValue<int32_t>(0);
                            }),
                "280", state);
    // The modify answers with a state only, so the changed record has to be fetched again before
    // the delete can send its image.
    dan = ReadRecordReply(cursor, CurrentRecordReply(cursor, dan, false)).Image;
    ExpectWhole(cursor.Send(REQUEST_DELETERECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteParam(dan);
                                w.WriteBool(true);
                            }),
                "290", state);
    ExpectWhole(cursor.Send(REQUEST_CANCELRECORD), "300", empty);
    ExpectWhole(cursor.Send(REQUEST_FLUSHBUFFERS,
                            [](TMessageWriter& w) {
                                // Five flags go out, and only the one at index 1 is false: true,
                                // false, true, true, true.
                                for (int flag = 0; flag < 5; ++flag) w.WriteBool(flag != 1);
                            }),
                "310", empty);
    ExpectWhole(cursor.Send(REQUEST_FLUSHOSBUFFERS), "320", empty);

    // Locks.
    ExpectWhole(cursor.Send(REQUEST_LOCKTABLE), "390", state);
    ExpectWhole(cursor.Send(REQUEST_UNLOCKTABLE), "400", empty);
    // The first record after a set-to-begin is Ann's. Its image is kept because the edit read and
    // all the single-BLOB requests send it.
    Move(cursor, REQUEST_SETTOBEGIN);
    std::vector<uint8_t> ann = NextRecord(cursor).Image;
    ReadRecordReply(cursor, CurrentRecordReply(cursor, ann, true));
    ExpectWhole(cursor.Send(REQUEST_UNLOCKRECORD,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteValue<int32_t>(cursor.State.RecordNo);
                            }),
                "410", empty);
    // Both semaphore requests must name the same number, so that the unlock gives back what the
    // lock has just taken. Each is expected to answer true.
    const auto semaphore = [](TMessageWriter& w) { w.WriteValue<int32_t>(2); };
    const auto boolean = [](TMessageReader& r) { EXPECT_TRUE(r.ReadBool()); };
    ExpectWhole(cursor.Send(REQUEST_LOCKSEMAPHORE, semaphore), "420", boolean);
    ExpectWhole(cursor.Send(REQUEST_UNLOCKSEMAPHORE, semaphore), "430", boolean);

    // BLOBs of Ann's record.
    const auto blobField = [&](TMessageWriter& w, const std::vector<uint8_t>& record) {
        w.WriteValue<int16_t>(notes);
        w.WriteParam(record);
    };
    ExpectWhole(cursor.Send(REQUEST_OPENBLOB,
                            [&](TMessageWriter& w) {
                                blobField(w, ann);
                                w.WriteValue<uint8_t>(static_cast<uint8_t>(TBlobMode::ReadWrite));
                                w.WriteBool(true);
                            }),
                "640", [&](TMessageReader& r) {
                    // The open returns the record image, and this one replaces the image sent. The
                    // later BLOB requests pass it on, so they work on the record as the open left
                    // it.
                    ann = Bytes(r.ReadParam());
                    EXPECT_EQ(ann.size(), size);
                    // The length comes before the contents and must equal the number of bytes that
                    // follow, whatever the BLOB holds.
                    const auto length = r.ReadValue<int32_t>();
                    EXPECT_EQ(r.ReadParam().size(), static_cast<std::size_t>(length));
                });
    const std::vector<uint8_t> more(10, 'x');
    // The put and the get below send the same pair, 2 and 10, so the get must hand back exactly
    // the ten 'x' bytes written here.
    ExpectWhole(cursor.Send(REQUEST_PUTBLOB,
                            [&](TMessageWriter& w) {
                                blobField(w, ann);
                                w.WriteValue<int32_t>(2);
                                w.WriteValue<int32_t>(10);
                                w.WriteParam(more);
                                w.WriteBool(true);
                            }),
                "680", [&](TMessageReader& r) { EXPECT_EQ(r.ReadParam().size(), size); });
    ExpectWhole(cursor.Send(REQUEST_GETBLOB,
                            [&](TMessageWriter& w) {
                                blobField(w, ann);
                                w.WriteValue<int32_t>(2);
                                w.WriteValue<int32_t>(10);
                                w.WriteBool(true);
                            }),
                "670", [&](TMessageReader& r) {
                    EXPECT_EQ(r.ReadValue<int32_t>(), 10);
                    EXPECT_EQ(Bytes(r.ReadParam()), more);
                });
    // Cuts the BLOB to 5 bytes, which the size request after it must report. Moving the size
    // request before this one would break its expected value.
    ExpectWhole(cursor.Send(REQUEST_TRUNCATEBLOB,
                            [&](TMessageWriter& w) {
                                blobField(w, ann);
                                w.WriteValue<int32_t>(5);
                                w.WriteBool(true);
                            }),
                "690", [&](TMessageReader& r) { EXPECT_EQ(r.ReadParam().size(), size); });
    ExpectWhole(cursor.Send(REQUEST_GETBLOBSIZE,
                            [&](TMessageWriter& w) {
                                blobField(w, ann);
                                w.WriteBool(true);
                            }),
                "700", [](TMessageReader& r) { EXPECT_EQ(r.ReadValue<int32_t>(), 5); });
    // The frees come last because the put, get, truncate and size requests all work on the BLOB
    // opened above. Freeing all BLOBs sends just a flag, without a field number or record.
    ExpectWhole(cursor.Send(REQUEST_FREEBLOB,
                            [&](TMessageWriter& w) {
                                blobField(w, ann);
                                w.WriteBool(true);
                            }),
                "650", empty);
    ExpectWhole(cursor.Send(REQUEST_FREEALLBLOBS, [](TMessageWriter& w) { w.WriteBool(true); }), "660",
                empty);

    // Record blocks.
    const auto writeSlots = [&](TMessageWriter& w, const std::string& name) {
        for (const TFieldDefinition& def : localCursor->FieldDefs()) {
            if (def.FieldType() == fieldtype::Blob) {
                std::vector<uint8_t> slot(TBlobFieldImage::kSize);
                slot[0] = 1;
                // The length is stored little-endian right after the leading byte, so the slot
                // begins 01 03 00 00 00. It must match the three characters of "abc" sent next;
                // change both together.
                rtl::StoreLE<uint32_t>(slot.data() + 1, 3);
                w.WriteParam(slot);
                w.WriteText("abc");
                continue;
            }
            // One byte more than the field's storage, for the flag in front of the value. The flag
            // is 1 for field number 1 and 0 for the other fields that are not BLOBs.
            std::vector<uint8_t> slot(def.StorageSize() + 1u);
            slot[0] = def.FieldNumber() == 1 ? 1 : 0;
            std::copy(name.begin(), name.end(), slot.begin() + 1);
            w.WriteParam(slot);
        }
    };
    std::vector<uint8_t> eve;
    // Serves the add and the update alike: state, a count of 1, the record image and its bookmark.
    // The image replaces eve, while the bookmark is only measured here.
    const auto blockReply = [&](TMessageReader& r) {
        state(r);
        EXPECT_EQ(r.ReadValue<int32_t>(), 1);
        eve = Bytes(r.ReadParam());
        EXPECT_EQ(eve.size(), size);
        EXPECT_EQ(r.ReadParam().size(), keyLength);
    };
    ExpectWhole(cursor.Send(REQUEST_ADDRECORDBLOCK,
                            [&](TMessageWriter& w) {
                                // The record and bookmark go out as zeroed buffers of full length.
                                // The field values travel in the slots, and the reply's image is
                                // what first fills eve.
                                w.WriteParam(std::vector<uint8_t>(size));
                                w.WriteParam(std::vector<uint8_t>(keyLength));
                                writeSlots(w, "Eve");
                            }),
                "1340", blockReply);
    // Taken as a copy, because later replies overwrite cursor.State while the update and the
    // delete must both name the record added here.
    const std::vector<uint8_t> eveBookmark = cursor.State.Bookmark;
    // Block writes compare the caller's copy with the record as stored.
    const auto storedEve = [&] {
        eve = ReadRecordReply(cursor, CurrentRecordReply(cursor, eve, false)).Image;
    };
    storedEve();
    ExpectWhole(cursor.Send(REQUEST_UPDATERECORDBLOCK,
                            [&](TMessageWriter& w) {
                                w.WriteParam(eve);
                                w.WriteParam(eveBookmark);
                                writeSlots(w, "Eve");
                            }),
                "1350", blockReply);
    // The update has written the record again, so the image used for it is refreshed before the
    // delete sends it.
    storedEve();
    ExpectWhole(cursor.Send(REQUEST_DELETERECORDBLOCK,
                            [&](TMessageWriter& w) {
                                // A count of 1 stands before the single pair of record and
                                // bookmark. The reply repeats the count and returns a record
                                // image, but no bookmark, so blockReply would not fit.
                                w.WriteValue<int32_t>(1);
                                w.WriteParam(eve);
                                w.WriteParam(eveBookmark);
                            }),
                "1360", [&](TMessageReader& r) {
                    state(r);
                    EXPECT_EQ(r.ReadValue<int32_t>(), 1);
                    EXPECT_EQ(r.ReadParam().size(), size);
                });

    // Searches and ranges.
    std::vector<uint8_t> key(keyLength);
    // Builds a reader for a search reply. The flag is captured by value because the parameter is
    // gone by the time the reader runs; the test's own locals outlive it and are captured by
    // reference.
    const auto found = [&](bool record) {
        return [&, record](TMessageReader& r) {
            // Whether anything was found is read past without a check, as only the layout of the
            // reply matters here.
            r.ReadBool();
            state(r);
            if (record) {
                EXPECT_EQ(r.ReadParam().size(), size);
            }
        };
    };
    ExpectWhole(cursor.Send(REQUEST_FIND,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteParam(key);
                                w.WriteValue<int32_t>(0);
                                w.WriteBool(true);
                                w.WriteValue<uint16_t>(0);
                                // The find sends true last and its reply ends with a record image.
                                // The locate below sends false last and its reply stops after the
                                // state.
                                w.WriteBool(true);
                            }),
                "350", found(true));
    ExpectWhole(cursor.Send(REQUEST_LOCATE,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteValue<int16_t>(1);
                                // The list has a fixed length of 256 bytes, of which only the
                                // first is set.
                                std::vector<uint8_t> list(256);
                                list[0] = 2;
                                w.WriteParam(list);
                                w.WriteParam(std::vector<uint8_t>(size));
                                w.WriteBool(false);
                                w.WriteValue<uint16_t>(0);
                                w.WriteBool(false);
                            }),
                "360", found(false));
    ExpectWhole(cursor.Send(REQUEST_SETRANGE,
                            [&](TMessageWriter& w) {
                                position(w);
                                w.WriteParam(key);
                                w.WriteValue<int32_t>(0);
                                w.WriteParam(std::vector<uint8_t>(keyLength, 0xFF));
                                w.WriteValue<int32_t>(0);
                            }),
                "370", state);
    // Lifts the range again, so that the filter requests below run without one.
    ExpectWhole(cursor.Send(REQUEST_RESETRANGE, position), "380", state);

    // Filters.
    ExpressionHolder tree = localCursor->PrepareFilterExpression("Days > 0", {});
    // The tree is changed in place, so this has to happen before it is written to bytes. Done
    // later, an old peer version would send the new token classes.
    if (version <= kLastOldTokenClassVersion) ExpressionToOldTokenClasses(tree.get());
    std::vector<uint8_t> treeBytes;
    // The writer fills the buffer and returns the length it used. Resizing to that length makes
    // the size sent in the request agree with the bytes that follow it.
    treeBytes.resize(WriteExpressionToBuffer(tree.get(), treeBytes));
    uint32_t filter = 0;
    ExpectWhole(cursor.Send(REQUEST_ADDEXPRFILTER,
                            [&](TMessageWriter& w) {
                                w.WriteValue<int32_t>(static_cast<int32_t>(treeBytes.size()));
                                w.WriteParam(treeBytes);
                                w.WriteBool(true);
                                w.WriteBool(false);
                                // Peers below 41100 send one more flag at this point. Versions
                                // 40500, 40600 and 41000 thus write four flags, while 41100 and
                                // 43000 write three.
                                if (version < 41100) w.WriteBool(false);
                                w.WriteBool(false);
                            }),
                "720", [&](TMessageReader& r) {
                    // The handle is kept for the activate, deactivate and drop requests. It must
                    // not be zero, since the last request of the test uses zero to drop every
                    // filter.
                    filter = r.ReadValue<uint32_t>();
                    EXPECT_NE(filter, 0u);
                    EXPECT_LE(r.ReadValue<uint8_t>(), 2);
                });
    const auto filterRequest = [&](uint32_t handle) {
        return [&, handle](TMessageWriter& w) {
            position(w);
            w.WriteValue<uint32_t>(handle);
        };
    };
    ExpectWhole(cursor.Send(REQUEST_ACTIVATEFILTER, filterRequest(filter)), "750", [&](TMessageReader& r) {
        // From 40600 on, a double stands before the state and has to be read first, or the state
        // would be taken from the wrong bytes. For 40500 the state comes at once.
        if (version >= 40600) r.ReadValue<double>();
        state(r);
    });
    ExpectWhole(cursor.Send(REQUEST_DEACTIVATEFILTER, filterRequest(filter)), "760", state);
    ExpectWhole(cursor.Send(REQUEST_DROPFILTER, filterRequest(filter)), "740", state);
    ExpectWhole(cursor.Send(REQUEST_ADDCALLBACKFILTER,
                            [&](TMessageWriter& w) {
                                w.WriteBool(false);
                                if (version < 41100) w.WriteBool(false);
                                w.WriteBool(false);
                            }),
                "730", [](TMessageReader& r) { EXPECT_NE(r.ReadValue<uint32_t>(), 0u); });
    // The callback filter's handle was checked but not kept, so this drop with handle 0 is what
    // removes it.
    ExpectWhole(cursor.Send(REQUEST_DROPFILTER, filterRequest(0)), "740 of every filter", state);
}

// 40600 and 41100 are the versions at which the shapes tested above change. 40500 and 41000 lie
// below those limits, and 43000 lies well past both.
INSTANTIATE_TEST_SUITE_P(PeerVersions, RecordRequestsAcrossVersions,
                         ::testing::Values(40500, 40600, 41000, 41100, 43000),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // version becomes a name such as V40500.
                             return "V" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace zeltra
