// BLOB values written and read through a cursor's buffers: how a value lies
// in its chain, how chains stay with their record slots, the handles that
// stand for open buffers, compression, and the stamp rule that makes a reader
// see a value another process rewrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/crypto/zlib_codec.h"
#include "foundation/support/raised_error.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::kBodyField;
using fixtures::kBodyOffset;
using fixtures::kTitleField;
using fixtures::TNotesCursor;
using fixtures::TNotesTable;
using ostest::ReadText;
using ostest::TempFolder;

// One block as the file stores it.
struct TStoredBlock {
    // Blocks are numbered from 1, so 0 in Prior or Next marks the start or the end of a chain.
    int32_t Prior;
    int32_t Next;
    // Counts the value bytes held in this block alone; a 512-byte block has room for 494 after its
    // 18-byte header.
    uint16_t DataLength;
    // Set in the first block of a chain and matched by a copy in the record; the second block of a
    // chain holds 0.
    uint32_t Stamp;
    // Length of the whole value as stored, kept in the first block. For a compressed field this is
    // the compressed length.
    uint32_t Size;
};

// A 512-byte file header comes before block 1, so with 512-byte blocks, block 2 starts at 512 + 1
// * 512 = 1024. The fields are loaded one by one because the stored header is packed, with Stamp
// at offset 10, where the struct would have padding. Nothing checks the length of blobFile, so the
// block must exist.
TStoredBlock StoredBlock(const std::string& blobFile, int32_t blockNo, int32_t blockSize) {
    const auto* block = reinterpret_cast<const uint8_t*>(blobFile.data()) + 512 + (blockNo - 1) * blockSize;
    return {rtl::LoadLE<int32_t>(block), rtl::LoadLE<int32_t>(block + 4), rtl::LoadLE<uint16_t>(block + 8),
            rtl::LoadLE<uint32_t>(block + 10), rtl::LoadLE<uint32_t>(block + 14)};
}

// The body field of a record image starts with a byte that is 0 for NULL, followed by the first
// block number at +1 and the stamp at +5. While the value is open, the number at +1 is a negative
// handle instead.
int32_t FirstBlockOf(const std::vector<uint8_t>& image) {
    return rtl::LoadLE<int32_t>(&image[kBodyOffset + 1]);
}

// The span does not own its bytes. With a literal as argument, the temporary string lives until
// the end of the full expression, so the result may be passed straight to a call but not kept.
std::span<const uint8_t> TextBytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class BlobAccess : public ::testing::Test {
protected:
    void SetUp() override { table_.Create(path_); }

    // The order of the members matters: the engine is started before the table and cursor are
    // built, and destruction runs backwards, so the cursor goes before its table and the table
    // before the folder with its files.
    TDataEngine& engine_ = fixtures::StartedEngine();
    TempFolder folder_;
    std::string path_ = folder_ / "Notes.dat";
    TNotesTable table_;
    TNotesCursor cursor_{table_};
};

TEST_F(BlobAccess, AValueFillsEveryBlockOfItsChainButTheLast) {
    const std::string body(1000, 'x');
    const int32_t recordNo = cursor_.Append("Long", body);
    const std::string blobFile = ReadText(fixtures::BlobPath(path_));
    // 1000 bytes at 494 a block take three blocks, 494 + 494 + 12, after the file header.
    ASSERT_EQ(blobFile.size(), 512u + 3 * 512);
    const TStoredBlock first = StoredBlock(blobFile, 1, 512);
    const TStoredBlock second = StoredBlock(blobFile, 2, 512);
    const TStoredBlock third = StoredBlock(blobFile, 3, 512);
    EXPECT_EQ(first.DataLength, 494);
    EXPECT_EQ(second.DataLength, 494);
    EXPECT_EQ(third.DataLength, 12);
    EXPECT_EQ(first.Size, 1000u);
    EXPECT_EQ(second.Size, 0u);
    // The record carries the same stamp as the first block, which lets a reader notice that the
    // chain was rewritten after it read the record.
    EXPECT_EQ(first.Stamp, rtl::LoadLE<uint32_t>(&cursor_.Read(recordNo)[kBodyOffset + 5]));
    EXPECT_EQ(second.Stamp, 0u);
    EXPECT_EQ((std::vector{first.Prior, first.Next, second.Prior, second.Next, third.Prior, third.Next}),
              (std::vector{0, 2, 1, 3, 2, 0}));
    EXPECT_EQ(cursor_.Body(recordNo), body);
}

TEST_F(BlobAccess, ShrinkingAndGrowingAValueReusesTheBlocksOfItsChain) {
    const int32_t recordNo = cursor_.Append("Note", std::string(1000, 'a'));
    // Five bytes need one block, yet the file keeps all three: the value shrinks through Size, and
    // the chain is not cut.
    cursor_.SetBody(recordNo, "short");
    std::string blobFile = ReadText(fixtures::BlobPath(path_));
    EXPECT_EQ(blobFile.size(), 512u + 3 * 512);
    EXPECT_EQ(StoredBlock(blobFile, 1, 512).Size, 5u);
    EXPECT_EQ(StoredBlock(blobFile, 1, 512).Next, 2);  // the other blocks stay linked
    EXPECT_EQ(cursor_.Body(recordNo), "short");

    // 900 bytes take two blocks, 494 + 406, so the chain already there is long enough and the file
    // does not grow.
    cursor_.SetBody(recordNo, std::string(900, 'b'));
    blobFile = ReadText(fixtures::BlobPath(path_));
    EXPECT_EQ(blobFile.size(), 512u + 3 * 512);
    EXPECT_EQ(FirstBlockOf(cursor_.Read(recordNo)), 1);
    EXPECT_EQ(StoredBlock(blobFile, 1, 512).Next, 2);
    EXPECT_EQ(StoredBlock(blobFile, 2, 512).DataLength, 900 - 494);
    EXPECT_EQ(cursor_.Body(recordNo), std::string(900, 'b'));
}

TEST_F(BlobAccess, ARecordSlotKeepsItsChainForItsNextOccupant) {
    // 700 bytes take two blocks, 494 + 206. The next value in this slot needs 494 + 106, so it
    // fits the same two.
    const int32_t first = cursor_.Append("Old", std::string(700, 'o'));
    cursor_.Delete(first);
    std::string blobFile = ReadText(fixtures::BlobPath(path_));
    EXPECT_EQ(StoredBlock(blobFile, 1, 512).Size, 0u);  // emptied, still there
    // The deleted record's image still names block 1; this link is how the slot's next occupant
    // finds the chain.
    EXPECT_EQ(FirstBlockOf(cursor_.Read(first)), 1);

    const int32_t second = cursor_.Append("New", std::string(600, 'n'));
    EXPECT_EQ(second, first);
    blobFile = ReadText(fixtures::BlobPath(path_));
    EXPECT_EQ(blobFile.size(), 512u + 2 * 512);
    EXPECT_EQ(cursor_.Body(second), std::string(600, 'n'));
}

TEST_F(BlobAccess, AnEmptyValueIsNullAndTakesNoBlock) {
    const int32_t recordNo = cursor_.Append("Empty", "");
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    EXPECT_EQ(image[kBodyOffset], 0);  // NULL
    EXPECT_EQ(FirstBlockOf(image), 0);
    EXPECT_EQ(cursor_.Body(image), "");
    // The file is still just its 512-byte header, so no block was allocated.
    EXPECT_EQ(ReadText(fixtures::BlobPath(path_)).size(), 512u);
}

TEST_F(BlobAccess, OpeningAValueTwiceGivesOneBufferWithTwoUses) {
    const int32_t recordNo = cursor_.Append("Twice", "value");
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    // The open returns the value's length and replaces the block number in the image with the
    // handle.
    EXPECT_EQ(cursor_.OpenBlob(kBodyField, image, {}), 5);
    const int32_t handle = FirstBlockOf(image);
    EXPECT_LT(handle, 0);
    // The image now holds a handle, so this open finds the existing buffer and adds a use to it
    // instead of loading the value again.
    EXPECT_EQ(cursor_.OpenBlob(kBodyField, image, {}), 5);
    EXPECT_EQ(cursor_.OpenBlobCount(), 1u);
    cursor_.FreeBlob(kBodyField, image, true);
    EXPECT_EQ(FirstBlockOf(image), handle);
    // The first free only dropped one use and left the handle in place. This one drops the last,
    // releases the buffer and puts block number 1 back in the image.
    cursor_.FreeBlob(kBodyField, image, true);
    EXPECT_EQ(FirstBlockOf(image), 1);
    EXPECT_EQ(cursor_.OpenBlobCount(), 0u);
}

TEST_F(BlobAccess, ReadingAndWritingAnOpenValue) {
    const int32_t recordNo = cursor_.Append("Read", "abcdef");
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    cursor_.OpenBlob(kBodyField, image, {.Mode = TBlobMode::Read});
    // A value opened for reading ignores writes.
    cursor_.PutBlob(kBodyField, image, true, 0, TextBytes("XY"));
    // Neither call raises an error; the read below still finds all six bytes.
    cursor_.TruncateBlob(kBodyField, image, true, 1);
    std::vector<uint8_t> out(10);
    // Ten bytes are asked for, but from offset 4 of a 6-byte value just two are left. A read at or
    // past the end gives 0, while a negative offset raises.
    EXPECT_EQ(cursor_.GetBlob(kBodyField, image, true, 4, out), 2);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 2), "ef");
    EXPECT_EQ(cursor_.GetBlob(kBodyField, image, true, 6, out), 0);
    EXPECT_EQ(cursor_.GetBlob(kBodyField, image, true, 100, out), 0);
    EXPECT_EQ(RaisedBy([&] { cursor_.GetBlob(kBodyField, image, true, -1, out); }).Code,
              ZELTRA_INVALIDBLOBOFFSET);
    cursor_.FreeBlob(kBodyField, image, true);

    cursor_.OpenBlob(kBodyField, image, {.Mode = TBlobMode::ReadWrite});
    // Writing at offset 8 of a 6-byte value leaves a gap at offsets 6 and 7, which is filled with
    // zeros, and the size becomes 8 + 2 = 10.
    cursor_.PutBlob(kBodyField, image, true, 8, TextBytes("XY"));
    EXPECT_EQ(cursor_.GetBlobSize(kBodyField, image, true), 10);
    EXPECT_EQ(cursor_.GetBlob(kBodyField, image, true, 0, out), 10);
    // The length 10 has to be given, since a string built from the literal alone would stop at the
    // first zero byte.
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("abcdef\0\0XY", 10));
    cursor_.TruncateBlob(kBodyField, image, true, 0);
    EXPECT_EQ(image[kBodyOffset], 0);  // an empty open value is NULL
    cursor_.FreeAllBlobs(TBlobsToFree::All);
}

TEST_F(BlobAccess, HandlesNameOnlyTheOpenBuffersOfTheirCursor) {
    const int32_t recordNo = cursor_.Append("Handle", "value");
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    std::vector<uint8_t> stale = image;
    cursor_.OpenBlob(kBodyField, stale, {});
    // Freeing all buffers at once cannot reach the caller's images, so the handle written into
    // stale stays there.
    cursor_.FreeAllBlobs(TBlobsToFree::All);  // stale keeps a handle of no buffer

    TNotesCursor other(table_);
    std::vector<uint8_t> foreign = image;
    other.OpenBlob(kBodyField, foreign, {});

    std::vector<uint8_t> out(5);
    struct TCase {
        const char* Name;
        std::vector<uint8_t>* Image;
    };
    for (const TCase& c : {TCase{"freed", &stale}, TCase{"other cursor's", &foreign}}) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RaisedBy([&] { cursor_.GetBlob(kBodyField, *c.Image, true, 0, out); }).Code,
                  ZELTRA_INVALIDBLOBHANDLE);
        EXPECT_EQ(RaisedBy([&] { cursor_.FreeBlob(kBodyField, *c.Image, true); }).Code,
                  ZELTRA_INVALIDBLOBHANDLE);
        // Opening reports a bad handle with a different code than reading and freeing do.
        EXPECT_EQ(RaisedBy([&] { cursor_.OpenBlob(kBodyField, *c.Image, {}); }).Code,
                  ZELTRA_INVALIDBLOBOFFSET);
    }
    // The failed calls through cursor_ left the other cursor's buffer usable.
    EXPECT_EQ(other.GetBlob(kBodyField, foreign, true, 0, out), 5);
    EXPECT_EQ(RaisedBy([&] { cursor_.OpenBlob(kTitleField, image, {}); }).Code, ZELTRA_NOTABLOB);
}

TEST_F(BlobAccess, The129thOpenValueIsRefused) {
    const int32_t recordNo = cursor_.Append("Many", "value");
    // Each copy still holds the block number and no handle, so each open takes a buffer of its
    // own, although all of them are for the same record.
    std::vector<std::vector<uint8_t>> images(129, cursor_.Read(recordNo));
    for (std::size_t i = 0; i < 128; ++i) cursor_.OpenBlob(kBodyField, images[i], {});
    const TRaised raised = RaisedBy([&] { cursor_.OpenBlob(kBodyField, images[128], {}); });
    EXPECT_EQ(raised.Code, ZELTRA_OPENBLOBLIMIT);
    // The refused open leaves the image unchanged, still with its block number, and the 128 open
    // buffers stay as they were.
    EXPECT_EQ(FirstBlockOf(images[128]), 1);
    EXPECT_EQ(cursor_.OpenBlobCount(), 128u);
}

TEST_F(BlobAccess, ATextIndexedFieldKeepsTheValueAsLoaded) {
    const int32_t recordNo = cursor_.Append("Indexed", "before");
    // Set before the open, so that the buffer for this field keeps the loaded value beside the
    // edited one.
    cursor_.TextIndexedField = kBodyField;
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    cursor_.OpenBlob(kBodyField, image, {.Mode = TBlobMode::ReadWrite});
    // "after!" is as long as "before", so the write covers the old value completely.
    cursor_.PutBlob(kBodyField, image, true, 0, TextBytes("after!"));
    std::size_t index;
    const TBlobBuffer& buffer = cursor_.CheckBlobHandle(FirstBlockOf(image), index);
    EXPECT_EQ(std::string(buffer.Previous().begin(), buffer.Previous().end()), "before");
    EXPECT_TRUE(buffer.Modified());
}

// A plain TEST, because the fixture's SetUp creates its table without a compression level.
TEST(BlobCompression, AFieldWithALevelStoresCompressedBytesAndReportsTheValuesSize) {
    fixtures::StartedEngine();
    TempFolder folder;
    const std::string path = folder / "Notes.dat";
    TNotesTable table;
    table.Create(path, {.Compression = 6});
    TNotesCursor cursor(table);
    const std::string body(5000, 'z');
    const int32_t recordNo = cursor.Append("Packed", body);

    const std::string blobFile = ReadText(fixtures::BlobPath(path));
    const TStoredBlock first = StoredBlock(blobFile, 1, 512);
    // Compressing the same bytes at the same level gives the expected stored form to compare with.
    const std::optional<std::vector<uint8_t>> compressed = ZlibCompress(TextBytes(body), 6);
    ASSERT_TRUE(compressed);
    EXPECT_EQ(first.Size, compressed->size());
    // Data of block 1 starts at 512 + 18. One contiguous comparison is enough because 5000 equal
    // bytes compress to far less than the 494 that fit in a block.
    EXPECT_EQ(blobFile.compare(512 + 18, compressed->size(),
                               reinterpret_cast<const char*>(compressed->data()), compressed->size()),
              0);
    std::vector<uint8_t> image = cursor.Read(recordNo);
    EXPECT_EQ(cursor.OpenBlob(kBodyField, image, {}), 5000);
    EXPECT_EQ(cursor.GetBlobSize(kBodyField, image, true), 5000);
    cursor.FreeBlob(kBodyField, image, true);
    EXPECT_EQ(cursor.Body(recordNo), body);
}

TEST_F(BlobAccess, AReaderWhoseRecordWasDeletedMeanwhileIsTold) {
    const int32_t recordNo = cursor_.Append("Gone", "value");
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    TNotesCursor other(table_);
    other.Delete(recordNo);
    // The image was read before the delete, so it still looks valid; the open itself has to detect
    // the change, and it must leave no buffer behind.
    EXPECT_EQ(RaisedBy([&] { cursor_.OpenBlob(kBodyField, image, {}); }).Code, ZELTRA_KEYORRECDELETED);
    EXPECT_EQ(cursor_.OpenBlobCount(), 0u);
}

// The stamp rule across processes: the second process rewrites the value of
// a record the first one has read; the first one's open re-reads the record
// and gets the new value.
TEST_F(BlobAccess, AnOpenAfterAnotherProcessRewroteTheValueGetsTheNewValue) {
    ostest::HelperProcess writer(fixtures::HelperPath("blob_writer"));
    const int32_t recordNo = cursor_.Append("Shared", "old value");
    // A file this process created stays its own until closed.
    table_.Close();
    table_.Open(path_);
    std::vector<uint8_t> image = cursor_.Read(recordNo);
    EXPECT_EQ(cursor_.Body(image), "old value");  // its blocks are cached now

    ASSERT_EQ(writer.Ask("open " + path_), "ok");
    ASSERT_EQ(writer.Ask("set " + std::to_string(recordNo) + " new value from elsewhere"), "ok");

    // Saved before the next open, which overwrites the stamp inside image.
    const uint32_t readStamp = rtl::LoadLE<uint32_t>(&image[kBodyOffset + 5]);
    // This goes through the old image on purpose: its stamp no longer matches the first block, so
    // the cached blocks may not be used and the record has to be read again.
    EXPECT_EQ(cursor_.Body(image), "new value from elsewhere");
    // The open found another stamp in the first block and took the record's current one.
    const uint32_t currentStamp = rtl::LoadLE<uint32_t>(&cursor_.Read(recordNo)[kBodyOffset + 5]);
    EXPECT_NE(currentStamp, readStamp);
    EXPECT_EQ(rtl::LoadLE<uint32_t>(&image[kBodyOffset + 5]), currentStamp);
    EXPECT_EQ(cursor_.Body(recordNo), "new value from elsewhere");
}

}  // namespace
}  // namespace zeltra
