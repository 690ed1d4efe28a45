// BLOB values of server cursors moved by hand over the loopback: a memo of
// megabytes read and written in pieces, the BLOB list that goes with a post,
// and the images and sizes a client may not get a value with.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/blobs/blob_field_image.h"
#include "engine/storage/files/record_image.h"
#include "platform/rtl/endian.h"
#include "server/support/served_records.h"

namespace zeltra {
namespace {

using namespace servedtest;

// Field numbers count from 1: requests carry this number as it is, while the field definitions are
// indexed with kNotes - 1.
constexpr int16_t kNotes = 4;
// Ann's note in the served Absence table.
constexpr std::string_view kNote = "A note long enough to need a block of its own in the BLOB file.";

// Each byte is the seed plus 7 per position plus 1 per full 4096 bytes, cut to eight bits. With
// seed 3 the value starts 3, 10, 17, and byte 4096 is 4 instead of 3, so neighbouring blocks of
// 4096 bytes differ and a swapped or repeated one shows.
std::vector<uint8_t> Pattern(std::size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t n = 0; n < size; ++n) bytes[n] = static_cast<uint8_t>(seed + n * 7 + n / 4096);
    return bytes;
}

// Sends the BLOB requests for the Notes field by hand on the served cursor, while localCursor
// supplies the record layout to build and read images with. The image is what ties the calls
// together: OpenBlob returns one that names a server buffer, Change takes it and returns the next,
// and Post stores the record with it.
class ServerBlobs : public OneServedCursor {
protected:
    void SetUp() override {
        OneServedCursor::SetUp();
        OpenBoth("Absence");
    }

    // 640: the image with its field now naming the server's buffer, and the value.
    struct TOpened {
        uint16_t Code = 0;
        std::vector<uint8_t> Image;
        std::vector<uint8_t> Data;
    };
    // A refused open returns the code with an empty image and no data, so tests check Code before
    // they use the rest.
    TOpened OpenBlob(const std::vector<uint8_t>& image, TBlobMode mode) {
        TReply reply = served->Send(REQUEST_OPENBLOB, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(kNotes);
            w.WriteParam(image);
            w.WriteValue<uint8_t>(static_cast<uint8_t>(mode));
            w.WriteBool(true);
        });
        TOpened opened{.Code = reply.Code};
        if (reply.Code != 0) return opened;
        opened.Image = Bytes(reply.Params.ReadParam());
        const auto size = reply.Params.ReadValue<int32_t>();
        // The value's bytes follow the size only when it is above zero, so an empty value has no
        // further parameter to read.
        if (size > 0) opened.Data = Bytes(reply.Params.ReadParam());
        EXPECT_EQ(opened.Data.size(), static_cast<std::size_t>(size));
        EXPECT_TRUE(reply.Params.AtEnd());
        return opened;
    }
    // 680 or 690: the image the server sends back.
    std::vector<uint8_t> Change(uint16_t code, const std::vector<uint8_t>& image, int32_t offset,
                                const std::vector<uint8_t>& data, int32_t length = 0) {
        TReply reply = served->Send(code, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(kNotes);
            w.WriteParam(image);
            // A put sends offset, size and bytes and ignores length; a truncate sends length alone
            // and ignores offset and data.
            if (code == REQUEST_PUTBLOB) {
                w.WriteValue<int32_t>(offset);
                w.WriteValue<int32_t>(static_cast<int32_t>(data.size()));
                w.WriteParam(data);
            } else {
                w.WriteValue<int32_t>(length);
            }
            w.WriteBool(true);
        });
        EXPECT_EQ(reply.Code, 0);
        // After a refusal the caller gets its own image back, so the test can run on to its later
        // checks.
        return reply.Code == 0 ? Bytes(reply.Params.ReadParam()) : image;
    }
    // Returns the whole reply, since tests look at the code, at the count of bytes and at the
    // bytes themselves.
    TReply GetBlob(const std::vector<uint8_t>& image, int32_t offset, int32_t length) {
        return served->Send(REQUEST_GETBLOB, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(kNotes);
            w.WriteParam(image);
            w.WriteValue<int32_t>(offset);
            w.WriteValue<int32_t>(length);
            w.WriteBool(true);
        });
    }
    int32_t BlobSize(const std::vector<uint8_t>& image) {
        TReply reply = served->Send(REQUEST_GETBLOBSIZE, [&](TMessageWriter& w) {
            w.WriteValue<int16_t>(kNotes);
            w.WriteParam(image);
            w.WriteBool(true);
        });
        EXPECT_EQ(reply.Code, 0);
        return reply.Params.ReadValue<int32_t>();
    }
    // 270 or 280 with a BLOB list of (server handle, data) entries.
    uint16_t Post(uint16_t code, const std::vector<uint8_t>& image,
                  const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& blobs) {
        TReply reply = served->Send(code, [&](TMessageWriter& w) {
            served->WritePosition(w);
            w.WriteParam(image);
            // A modify carries one flag more than an append, between the image and the flag both
            // of them send.
            if (code == REQUEST_MODIFYRECORD) w.WriteBool(true);
            w.WriteBool(true);
            w.WriteValue<int32_t>(static_cast<int32_t>(blobs.size()));
            for (const auto& [handle, data] : blobs) {
                w.WriteValue<int32_t>(handle);
                w.WriteBool(false);
                w.WriteValue<int32_t>(static_cast<int32_t>(data.size()));
                // An entry of size zero ends with its size; no data parameter follows it.
                if (!data.empty()) w.WriteParam(data);
            }
        });
        // A successful post answers with the cursor's new state. It has to be kept, because the
        // next request that writes a position starts from it.
        if (reply.Code == 0) served->State = ReadState(reply.Params);
        return reply.Code;
    }
    // The server's handle of the buffer an image's field names.
    int32_t ServerHandle(const std::vector<uint8_t>& image) const {
        const TFieldDefinition& def = localCursor->FieldDefs()[kNotes - 1];
        // The handle lies one byte into the field as a little-endian 32-bit number, in the flipped
        // form FlipHandle turns back.
        return FlipHandle(rtl::LoadLE<int32_t>(image.data() + def.Offset() + 1));
    }
    // Ann's record read for an edit.
    std::vector<uint8_t> EditAnn() {
        // Ann's is the first record, so the move to the beginning makes the next read hers
        // wherever the cursor stood before.
        Move(*served, REQUEST_SETTOBEGIN);
        std::vector<uint8_t> ann = NextRecord(*served).Image;
        // The record is asked for again with the edit flag set, and the image of this second read
        // is the one to change and post.
        TReadRecord edited = ReadRecordReply(*served, CurrentRecordReply(*served, ann, true));
        EXPECT_EQ(edited.Result, 0);
        return edited.Image;
    }
    // The buffers a cursor may hold are all free: as many new values open, and one more is refused.
    void ExpectEveryBufferFree() {
        // Each open uses a fresh image and so takes a buffer of its own. Were a single buffer
        // still held from before, an open within this loop would already be refused.
        for (std::size_t open = 0; open < TStorageCursor::kMaxOpenBlobs; ++open)
            ASSERT_EQ(OpenBlob(NewImage("New"), TBlobMode::ReadWrite).Code, 0) << open;
        EXPECT_EQ(OpenBlob(NewImage("New"), TBlobMode::ReadWrite).Code, ZELTRA_OPENBLOBLIMIT);
    }
    // The local cursor lays out an image that belongs to no stored record, with only the name set.
    // With an empty name it also serves as the blank image sent along when the current record is
    // read.
    std::vector<uint8_t> NewImage(std::string_view name) {
        cursortest::TImage image(*localCursor);
        localCursor->InitRecord(image.data());
        image.SetText("Name", name);
        return image.bytes();
    }
    // The stored value of the record the cursor stands on.
    std::vector<uint8_t> StoredValue() {
        // An image of zeros goes with the request, so the record returned depends on the cursor's
        // position and not on anything the test kept.
        const std::vector<uint8_t> empty(localCursor->RecordSize());
        TReadRecord current = ReadRecordReply(*served, CurrentRecordReply(*served, empty, false));
        TOpened opened = OpenBlob(current.Image, TBlobMode::Read);
        EXPECT_EQ(opened.Code, 0);
        // The read took a buffer too; giving it back keeps this helper from using up the cursor's
        // limit.
        served->Send(REQUEST_FREEALLBLOBS, [](TMessageWriter& w) { w.WriteBool(true); });
        return opened.Data;
    }
};

TEST_F(ServerBlobs, AFiveMegabyteMemoIsWrittenReadAndCutThroughItsRequests) {
    std::vector<uint8_t> image = EditAnn();
    TOpened opened = OpenBlob(image, TBlobMode::ReadWrite);
    ASSERT_EQ(opened.Code, 0);
    EXPECT_EQ(std::string(opened.Data.begin(), opened.Data.end()), kNote);
    const std::vector<uint8_t> memo = Pattern(5 << 20, 3);
    // Of the memo's 5,242,880 bytes each put carries 2,621,440, and the second starts at the
    // offset where the first ended.
    const std::size_t half = memo.size() / 2;
    image = Change(REQUEST_PUTBLOB, opened.Image, 0, {memo.begin(), memo.begin() + half});
    image = Change(REQUEST_PUTBLOB, image, static_cast<int32_t>(half), {memo.begin() + half, memo.end()});
    EXPECT_EQ(BlobSize(image), 5 << 20);
    // Past the end: what exists, and its count.
    TReply tail = GetBlob(image, (5 << 20) - 10, 100);
    ASSERT_EQ(tail.Code, 0);
    // The read starts 10 bytes before the end and asks for 100, so it gets 10.
    EXPECT_EQ(tail.Params.ReadValue<int32_t>(), 10);
    EXPECT_EQ(Bytes(tail.Params.ReadParam()), std::vector<uint8_t>(memo.end() - 10, memo.end()));
    // An offset wholly past the end is no error either: the reply succeeds with a count of zero.
    TReply beyond = GetBlob(image, 6 << 20, 100);
    ASSERT_EQ(beyond.Code, 0);
    EXPECT_EQ(beyond.Params.ReadValue<int32_t>(), 0);
    image = Change(REQUEST_TRUNCATEBLOB, image, 0, {}, 4 << 20);
    EXPECT_EQ(BlobSize(image), 4 << 20);
    ASSERT_EQ(Post(REQUEST_MODIFYRECORD, image, {}), 0) << "an empty list keeps the image's references";
    // Read back through a fresh open of the stored record: the first 4,194,304 bytes must have
    // outlived the cut unchanged.
    EXPECT_EQ(StoredValue(), std::vector<uint8_t>(memo.begin(), memo.begin() + (4 << 20)));
}

TEST_F(ServerBlobs, TheBlobListFillsTheBuffersItNamesAndSizeZeroEmpties) {
    std::vector<uint8_t> image = NewImage("Eve");
    TOpened opened = OpenBlob(image, TBlobMode::ReadWrite);
    ASSERT_EQ(opened.Code, 0);
    EXPECT_TRUE(opened.Data.empty());
    const std::vector<uint8_t> value = Pattern(70000, 9);
    // No put was sent for this value. Its 70,000 bytes travel in the list of the append, matched
    // to the open buffer by the server's handle.
    ASSERT_EQ(Post(REQUEST_APPENDRECORD, opened.Image, {{ServerHandle(opened.Image), value}}), 0);
    // Ann's was the one record of the table, so Eve's makes two.
    EXPECT_EQ(served->State.TableCount, 2);
    EXPECT_EQ(StoredValue(), value);

    // After the append the cursor stands on Eve. The first read fetches her stored image by
    // position, and the second sends that image back to read her for an edit.
    std::vector<uint8_t> eve =
        ReadRecordReply(*served, CurrentRecordReply(*served, NewImage(""), false)).Image;
    eve = ReadRecordReply(*served, CurrentRecordReply(*served, eve, true)).Image;
    opened = OpenBlob(eve, TBlobMode::ReadWrite);
    ASSERT_EQ(opened.Data, value);
    // An entry with a handle and no bytes empties the value, unlike an empty list, which leaves
    // the value the image refers to.
    ASSERT_EQ(Post(REQUEST_MODIFYRECORD, opened.Image, {{ServerHandle(opened.Image), {}}}), 0);
    EXPECT_TRUE(StoredValue().empty());
}

TEST_F(ServerBlobs, APostLetsGoOfTheServersBuffersAsTheClientLetsGoOfItsOwn) {
    TOpened opened = OpenBlob(EditAnn(), TBlobMode::ReadWrite);
    ASSERT_EQ(opened.Code, 0);
    ASSERT_EQ(Post(REQUEST_MODIFYRECORD, opened.Image, {{ServerHandle(opened.Image), Pattern(100, 2)}}), 0);
    // The buffer opened above was never freed by a request of its own, so the full count of opens
    // succeeds only if the post released it.
    ExpectEveryBufferFree();
}

TEST_F(ServerBlobs, AnImageOpensOnlyTheValueItsStoredRecordHolds) {
    // Eve with a value of her own, then deleted: her image still names her chain.
    TOpened opened = OpenBlob(NewImage("Eve"), TBlobMode::ReadWrite);
    ASSERT_EQ(Post(REQUEST_APPENDRECORD, opened.Image, {{ServerHandle(opened.Image), Pattern(3000, 1)}}), 0);
    std::vector<uint8_t> eve =
        ReadRecordReply(*served, CurrentRecordReply(*served, NewImage(""), false)).Image;
    const TFieldDefinition& notes = localCursor->FieldDefs()[kNotes - 1];
    // The image must name a stored chain at this point, or the refusal after the delete would
    // prove nothing.
    ASSERT_NE(TBlobFieldView(std::span<const uint8_t>(eve), notes).Reference(), 0);
    TReply deleted = served->Send(REQUEST_DELETERECORD, [&](TMessageWriter& w) {
        served->WritePosition(w);
        w.WriteParam(eve);
        w.WriteBool(true);
    });
    ASSERT_EQ(deleted.Code, 0);
    EXPECT_EQ(OpenBlob(eve, TBlobMode::Read).Code, ZELTRA_KEYORRECDELETED);

    // Ann's image with another RecordID, and a new image naming a chain.
    Move(*served, REQUEST_SETTOBEGIN);
    std::vector<uint8_t> ann = NextRecord(*served).Image;
    std::vector<uint8_t> otherID = ann;
    // The RecordID is the 32-bit number at byte 5 of the image. One more than Ann's no longer
    // matches the record in the slot, although the link to the slot is still hers.
    rtl::StoreLE<uint32_t>(otherID.data() + 5, rtl::LoadLE<uint32_t>(ann.data() + 5) + 1);
    EXPECT_EQ(OpenBlob(otherID, TBlobMode::Read).Code, ZELTRA_KEYORRECDELETED);
    std::vector<uint8_t> crafted = NewImage("Fay");
    // Copies Ann's nine bytes of the BLOB field, reference included, into an image that was never
    // stored.
    std::copy_n(ann.begin() + notes.Offset(), 9, crafted.begin() + notes.Offset());
    EXPECT_EQ(OpenBlob(crafted, TBlobMode::Read).Code, ZELTRA_KEYORRECDELETED);
    // Ann's own image with another chain in it still reads Ann's value.
    std::vector<uint8_t> pointed = ann;
    // The reference sits one byte into the field. Replacing it with 1000 changes nothing, because
    // the server takes the chain from the stored record once the image has been matched to it.
    rtl::StoreLE<int32_t>(pointed.data() + notes.Offset() + 1, 1000);
    TOpened own = OpenBlob(pointed, TBlobMode::Read);
    ASSERT_EQ(own.Code, 0);
    EXPECT_EQ(std::string(own.Data.begin(), own.Data.end()), kNote);
}

TEST_F(ServerBlobs, AnImageIsLookedForOnlyInTheSlotItsLinkNames) {
    Move(*served, REQUEST_SETTOBEGIN);
    const std::vector<uint8_t> ann = NextRecord(*served).Image;
    // Without this match the changed links below would not be known to differ from the record's
    // real slot.
    ASSERT_EQ(RecordLink(ann), served->State.RecordNo) << "a record read names its slot";
    ASSERT_EQ(OpenBlob(ann, TBlobMode::Read).Code, 0);
    served->Send(REQUEST_FREEALLBLOBS, [](TMessageWriter& w) { w.WriteBool(true); });
    // Ann's RecordID is no help where the image names no slot, or another one.
    for (const int32_t link : {0, RecordLink(ann) + 1, -1}) {
        std::vector<uint8_t> moved = ann;
        // The link is the 32-bit number at byte 1, just before the RecordID at byte 5, so only the
        // slot changes and the RecordID stays Ann's. The three links tried are no slot, the slot
        // after hers and a negative one.
        rtl::StoreLE<int32_t>(moved.data() + 1, link);
        EXPECT_EQ(OpenBlob(moved, TBlobMode::Read).Code, ZELTRA_KEYORRECDELETED) << link;
    }
}

TEST_F(ServerBlobs, RangesOfGetPutAndTruncateAreCheckedInSixtyFourBits) {
    TOpened opened = OpenBlob(EditAnn(), TBlobMode::ReadWrite);
    ASSERT_EQ(opened.Code, 0);
    // One image serves all the cases: a refused request returns no new one, and the buffer this
    // one names has to stay usable for the size check at the end.
    const std::vector<uint8_t>& image = opened.Image;
    // Length and dataSize are separate so that a put can announce more bytes than it carries, such
    // as 100 with 10 sent.
    const auto send = [&](uint16_t code, int32_t offset, int32_t length, std::size_t dataSize) {
        return served
            ->Send(code,
                   [&](TMessageWriter& w) {
                       w.WriteValue<int16_t>(kNotes);
                       w.WriteParam(image);
                       if (code != REQUEST_TRUNCATEBLOB) w.WriteValue<int32_t>(offset);
                       w.WriteValue<int32_t>(length);
                       if (code == REQUEST_PUTBLOB) w.WriteParam(std::vector<uint8_t>(dataSize));
                       w.WriteBool(true);
                   })
            .Code;
    };
    struct Case {
        std::string what;
        uint16_t code;
        int32_t offset;
        int32_t length;
        std::size_t dataSize;
    };
    // The put at INT32_MAX - 1 with 4 bytes would end at 2,147,483,650. That does not fit 32 bits,
    // where the sum would wrap to a negative number and pass a plain comparison with an upper
    // limit.
    const std::vector<Case> cases = {
        {"get of a negative length", REQUEST_GETBLOB, 0, -1, 0},
        {"get of 2^31-1 bytes", REQUEST_GETBLOB, 0, INT32_MAX, 0},
        {"put past 2^31", REQUEST_PUTBLOB, INT32_MAX - 1, 4, 4},
        {"put of more bytes than it carries", REQUEST_PUTBLOB, 0, 100, 10},
        {"put at a negative offset", REQUEST_PUTBLOB, -4, 4, 4},
        {"truncate to 2^31-1", REQUEST_TRUNCATEBLOB, 0, INT32_MAX, 0},
        {"truncate to -1", REQUEST_TRUNCATEBLOB, 0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(send(c.code, c.offset, c.length, c.dataSize), ZELTRA_REMOTEUNKNOWN) << c.what;
    // The note is 63 bytes long, so a put or truncate that had been carried out in part would show
    // in the size.
    EXPECT_EQ(BlobSize(image), static_cast<int32_t>(kNote.size())) << "the value is as it was";
}

class ServerBlobsUnderALowCap : public ServerBlobs {
protected:
    void SetUp() override {
        // The cap has to be in the settings before the base SetUp runs, since that is where the
        // served cursor is set up.
        settings.MaxMessageSize = kCap;
        ServerBlobs::SetUp();
    }
    static constexpr uint32_t kCap = 1 << 20;
};

TEST_F(ServerBlobsUnderALowCap, AValueNoReplyCouldCarryGetsAnErrorReply) {
    TOpened opened = OpenBlob(EditAnn(), TBlobMode::ReadWrite);
    ASSERT_EQ(opened.Code, 0);
    // Two pieces that each fit a request make a value just under the cap.
    const std::vector<uint8_t> piece = Pattern(kCap / 2, 5);
    std::vector<uint8_t> image = Change(REQUEST_PUTBLOB, opened.Image, 0, piece);
    // The second piece is 16 bytes shorter: 524,288 + 524,272 = 1,048,560, against a cap of
    // 1,048,576.
    image = Change(REQUEST_PUTBLOB, image, kCap / 2, {piece.begin(), piece.end() - 16});
    // The value is already in the server's buffer, so the post carries only the image and an empty
    // list and stays far below the cap.
    ASSERT_EQ(Post(REQUEST_MODIFYRECORD, image, {}), 0);
    const std::vector<uint8_t> empty(localCursor->RecordSize());
    TReadRecord ann = ReadRecordReply(*served, CurrentRecordReply(*served, empty, false));
    // An open reply holds the record image and the size besides the value, and these need more
    // than the 16 bytes left under the cap.
    EXPECT_EQ(OpenBlob(ann.Image, TBlobMode::Read).Code, ZELTRA_REMOTEUNKNOWN);
    // Refused, the open left nothing behind.
    ExpectEveryBufferFree();
}

}  // namespace
}  // namespace zeltra
