// The BLOB file: a new file, what opening refuses, the free-block chain, the
// block's data bounds, encryption, and verification and repair of its header.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/support/raised_error.h"
#include "storage/support/blob_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::BlobPath;
using fixtures::PutLE;
using fixtures::TNotesCursor;
using fixtures::TNotesTable;
using fixtures::TTestCursor;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// Exercises the BLOB file through a notes table: a test creates the table, closes it, and then
// either inspects and damages the bytes on disk or opens the table again and works on its blocks.
// The file is one 512-byte header followed by blocks numbered from 1, with the free-chain head at
// byte 25 and the next block number at byte 29. The block size is kept in the data file instead,
// so damage to either file can make opening fail.
constexpr std::size_t kBlobBlockSizeOffset = 51;  // in the data file's header

class BlobFile : public ::testing::Test {
protected:
    // Notes with one row whose value fills two 512-byte blocks, closed.
    void CreateNotes(const fixtures::TNotesOptions& options = {}) {
        TNotesTable table;
        table.Create(path_, options);
        TNotesCursor cursor(table);
        // A 512-byte block has 18 bytes of header and 494 of data, so 600 bytes fill block 1 and
        // leave 106 for block 2.
        cursor.Append("Two blocks", std::string(600, 'v'));
        table.Close();
    }

    // The order of these members matters: the engine is started first, and each path is built from
    // the member declared before it.
    TDataEngine& engine_ = fixtures::StartedEngine();
    TempFolder folder_;
    std::string path_ = folder_ / "Notes.dat";
    std::string blobPath_ = BlobPath(path_);
};

TEST_F(BlobFile, ANewFileIsItsHeaderWithNextBlockOne) {
    {
        TNotesTable table;
        table.Create(path_);
        table.Close();
    }
    const std::string bytes = ReadText(blobPath_);
    ASSERT_EQ(bytes.size(), 512u);
    // Byte 8 is the format version, the one the opening test lowers to 5 and raises to 7.
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(rtl::LoadLE<int32_t>(bytes.data() + 25), 0);
    EXPECT_EQ(rtl::LoadLE<int32_t>(bytes.data() + 29), 1);
    EXPECT_EQ(rtl::LoadLE<uint32_t>(bytes.data()), 1u);
    TNotesTable table;
    table.Open(path_);
    EXPECT_EQ(table.Blob.GetBlockCount(), 0);
    EXPECT_FALSE(table.Blob.IsValidBlock(1));
    // 0 is the link that means no block, as in an empty free chain or a first block's prior link,
    // so it passes as valid even in a file without blocks.
    EXPECT_TRUE(table.Blob.IsValidBlock(0));
}

TEST_F(BlobFile, OpeningRefusesOtherFormatsAndDamagedHeaders) {
    CreateNotes();
    const std::string blob = ReadText(blobPath_);
    const std::string data = ReadText(path_);
    struct TCase {
        const char* Name;
        std::function<void(std::string& blob, std::string& data)> Damage;
        uint16_t Code;
    };
    // An older version gets a code of its own, while a newer one is treated like a foreign
    // signature. The block size 17 is one byte less than a block's own header of 18.
    const TCase cases[] = {
        {"older version", [](std::string& b, std::string&) { b[8] = 5; }, ZELTRA_OLDVERSION},
        {"newer version", [](std::string& b, std::string&) { b[8] = 7; }, ZELTRA_BADSIGNATURE},
        {"another engine", [](std::string& b, std::string&) { b[12] ^= 0x55; }, ZELTRA_BADSIGNATURE},
        {"shorter than its header", [](std::string& b, std::string&) { b.resize(100); },
         ZELTRA_HEADERCORRUPT},
        {"empty", [](std::string& b, std::string&) { b.clear(); }, ZELTRA_HEADERCORRUPT},
        {"block size 0", [](std::string&, std::string& d) { PutLE<uint32_t>(d, kBlobBlockSizeOffset, 0); },
         ZELTRA_HEADERCORRUPT},
        {"block size below its header",
         [](std::string&, std::string& d) { PutLE<uint32_t>(d, kBlobBlockSizeOffset, 17); },
         ZELTRA_HEADERCORRUPT},
        {"block size too large",
         [](std::string&, std::string& d) { PutLE<uint32_t>(d, kBlobBlockSizeOffset, 1u << 20); },
         ZELTRA_HEADERCORRUPT},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both files are restored from sound copies and written again for each case, so damage to
        // one file never carries over into the next case.
        std::string damagedBlob = blob, damagedData = data;
        c.Damage(damagedBlob, damagedData);
        WriteText(blobPath_, damagedBlob);
        WriteText(path_, damagedData);
        TNotesTable table;
        EXPECT_EQ(RaisedBy([&] { table.Open(path_); }).Code, c.Code);
    }
}

TEST_F(BlobFile, NewBlocksComeFromTheFreeChainFirst) {
    CreateNotes();  // blocks 1 and 2
    TNotesTable table;
    table.Open(path_);
    // Block 2 is the last block of the stored value and links to no further one, so making it the
    // head gives a chain of exactly one block.
    table.Blob.SetFreeBlockHead(2);
    // Asking for the next free block only looks: the block is still there for TakeFreeBlock to
    // hand out.
    EXPECT_EQ(table.Blob.GetNextFreeBlock(), 2);
    TBlock& reused = table.Blob.TakeFreeBlock();
    EXPECT_EQ(reused.UnitNumber(), 2);
    EXPECT_EQ(reused.GetDataLength(), 0);  // cleared
    EXPECT_EQ(reused.GetPriorBlock(), 0);
    table.Blob.ReleaseBlock(&reused);
    EXPECT_EQ(table.Blob.Header().FreeBlockHead(), 0);  // block 2 ended the chain
    // With the chain used up the file grows instead, and the block after 1 and 2 is 3.
    TBlock& added = table.Blob.TakeFreeBlock();
    EXPECT_EQ(added.UnitNumber(), 3);
    table.Blob.ReleaseBlock(&added);
    // A head that names no block of the file counts as an empty chain.
    table.Blob.SetFreeBlockHead(-1);
    EXPECT_EQ(table.Blob.GetNextFreeBlock(), 4);
}

TEST_F(BlobFile, ABlockMovesNoMoreThanItsDataArea) {
    CreateNotes();
    TNotesTable table;
    table.Open(path_);
    TBlock* block = nullptr;
    table.Blob.GetBlock(nullptr, 1, false, block);
    std::vector<uint8_t> bytes(600);
    // 494 is the whole data area, 512 less the 18 bytes of block header; one byte more is refused
    // for reading and writing alike.
    EXPECT_EQ(block->ReadData(0, 494, bytes.data()), 494);
    EXPECT_EQ(RaisedBy([&] { block->ReadData(0, 495, bytes.data()); }).Code, ZELTRA_INVALIDBLOBLEN);
    EXPECT_EQ(RaisedBy([&] { block->WriteData(0, 495, bytes.data()); }).Code, ZELTRA_INVALIDBLOBLEN);
    // The limit applies to offset plus length: 485 bytes would fit by themselves, but from offset
    // 10 they would end at 495.
    EXPECT_EQ(RaisedBy([&] { block->WriteData(10, 485, bytes.data()); }).Code, ZELTRA_INVALIDBLOBLEN);
    table.Blob.ReleaseBlock(block);
    table.Blob.GetBlock(nullptr, 2, false, block);
    EXPECT_EQ(block->ReadData(0, 494, bytes.data()), 600 - 494);  // cut to the data in use
    table.Blob.ReleaseBlock(block);
    // The file has blocks 1 and 2, so number 4 lies beyond even the next block to be added.
    EXPECT_EQ(RaisedBy([&] { table.Blob.GetBlock(nullptr, 4, false, block); }).Code, ZELTRA_MEMOCORRUPT);
}

TEST_F(BlobFile, AnEncryptedTableStoresItsHeaderAndBlocksEncrypted) {
    {
        TNotesTable table;
        fixtures::TNotesOptions options;
        options.Info.Encrypted = true;
        options.Info.CheckValue = table.Table.MakeCheckValue("secret");
        table.Create(path_, options);
        TNotesCursor cursor(table);
        cursor.Append("Hidden", std::string(600, 'h'));
        table.Close();
    }
    const std::string bytes = ReadText(blobPath_);
    EXPECT_NE(bytes[8], 6);                                          // the header is not plain
    // The value is 600 equal letters, so a run of 16 would be found if a block were stored as
    // plain text.
    EXPECT_EQ(bytes.find(std::string(16, 'h')), std::string::npos);  // nor are the blocks
    TNotesTable table;
    // The password is added to the session before the table is opened; the block count and the
    // value read below show that header and blocks are decrypted.
    table.Table.Session().AddPassword("secret");
    table.Open(path_);
    EXPECT_EQ(table.Blob.GetBlockCount(), 2);
    TNotesCursor cursor(table);
    EXPECT_EQ(cursor.Body(1), std::string(600, 'h'));
}

// Damage to the header: what verification raises, the lines verify-only and
// repair log, and the header repair leaves.
TEST_F(BlobFile, RepairReportsAndFixesEachDamage) {
    CreateNotes();  // two blocks
    const std::string blob = ReadText(blobPath_);
    const std::string aligned = "BLOB blocks not aligned on even block size boundaries";
    const std::string count = "Physical BLOB block count not correct";
    const std::string freeHead = "Invalid free BLOB block pointer in header";
    struct TCase {
        const char* Name;
        std::function<void(std::string&)> Damage;
        // Only a bad free head makes VerifyHeader raise. Stray bytes and a wrong count are
        // tolerated there and show up only in the lines of RepairHeader.
        bool VerifyRaises;
        std::vector<std::string> Lines;
    };
    const TCase cases[] = {
        {"stray bytes after the last block", [](std::string& b) { b.append(100, 'x'); }, false, {aligned}},
        {"stray bytes and a count that counted them",
         [](std::string& b) {
             b.append(100, 'x');
             // The right next block is 3. The value 4 is what results when the 100 stray bytes are
             // taken for a third block, so the count is reported besides the alignment.
             PutLE<int32_t>(b, 29, 4);
         },
         false,
         {aligned, count}},
        {"next block beyond the file", [](std::string& b) { PutLE<int32_t>(b, 29, 9); }, false, {count}},
        {"free head -1", [](std::string& b) { PutLE<int32_t>(b, 25, -1); }, true, {freeHead}},
        {"free head after the last block",
         [](std::string& b) { PutLE<int32_t>(b, 25, 3); },
         true,
         {freeHead}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string damaged = blob;
        c.Damage(damaged);
        WriteText(blobPath_, damaged);
        TNotesTable table;
        table.Open(path_);
        // A code of 0 means that nothing was raised.
        EXPECT_EQ(RaisedBy([&] { table.Blob.VerifyHeader(); }).Code,
                  c.VerifyRaises ? ZELTRA_HEADERCORRUPT : 0);
        TTestCursor verifying;
        // RepairHeader returns false when it found damage, even if it fixed it, and true only when
        // there was nothing to report.
        EXPECT_FALSE(table.Blob.RepairHeader(verifying, true));
        EXPECT_EQ(verifying.Lines, c.Lines);
        EXPECT_EQ(ReadText(blobPath_), damaged);  // verify-only changes nothing

        TTestCursor repairing;
        // The same open table is used again, so finding the same damage also shows that the
        // verify-only pass left the header in memory as it was.
        EXPECT_FALSE(table.Blob.RepairHeader(repairing, false));
        std::vector<std::string> fixed = c.Lines;
        for (std::string& line : fixed) line += ", error fixed";
        EXPECT_EQ(repairing.Lines, fixed);
        table.Blob.WriteHeader(false);
        table.Close();

        // One header and two blocks make 1536 bytes: the 100 stray bytes are cut off and no block
        // is lost.
        EXPECT_EQ(ReadText(blobPath_).size(), 512u + 2 * 512);
        TNotesTable repaired;
        repaired.Open(path_);
        EXPECT_EQ(repaired.Blob.GetBlockCount(), 2);
        EXPECT_EQ(repaired.Blob.Header().FreeBlockHead(), 0);
        repaired.Blob.VerifyHeader();
        TTestCursor again;
        EXPECT_TRUE(repaired.Blob.RepairHeader(again, true));
        // The value spans both blocks, so reading it whole shows that the repair touched neither
        // their contents nor their links.
        EXPECT_EQ(TNotesCursor(repaired).Body(1), std::string(600, 'v'));
    }
}

}  // namespace
}  // namespace zeltra
