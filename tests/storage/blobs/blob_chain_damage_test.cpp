// Block chains read from disk are outside input: each kind of damage ends in
// the engine's error, never in a loop or a read out of bounds (the test build
// runs under the address and undefined-behaviour sanitizers).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "foundation/support/raised_error.h"
#include "storage/support/blob_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::BlobPath;
using fixtures::kBodyOffset;
using fixtures::PutLE;
using fixtures::TNotesCursor;
using fixtures::TNotesTable;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// The header takes 18 bytes of a block (kSize starts at 14 and is four wide), which leaves 512 -
// 18 = 494 for data.
constexpr std::size_t kBlockSize = 512;
// Where the first record's Body reference lies in the data file: header, two definitions.
constexpr std::size_t kBodyReference = 512 + 2 * 768 + kBodyOffset + 1;

// Offsets in a block's header.
enum TBlockPart : std::size_t { kPrior = 0, kNext = 4, kDataLength = 8, kStamp = 10, kSize = 14 };

// Blocks are numbered from 1 and follow a 512-byte file header: BlockAt(2, kNext) is 512 + 512 + 4
// = 1028.
std::size_t BlockAt(int32_t blockNo, TBlockPart part) {
    return 512 + (blockNo - 1) * kBlockSize + part;
}

// Apply gets the bytes of both files, since a chain can be broken in the blob file or at the data
// file's reference to it; Code is what reading the value must raise.
struct TDamage {
    const char* Name;
    std::function<void(std::string& blob, std::string& data)> Apply;
    uint16_t Code;
};

class BlobChainDamage : public ::testing::Test {
protected:
    // Notes whose first row holds a value of three blocks (494, 494 and 12 bytes).
    void CreateNotes(uint8_t compression, const std::string& body) {
        TNotesTable table;
        table.Create(path_, {.Compression = compression});
        TNotesCursor(table).Append("Chain", body);
        table.Close();
    }

    // CreateNotes has to run first: the closed files it left are read once, and each case damages
    // a fresh copy of them.
    void ExpectEachDamageRaises(std::initializer_list<TDamage> damages) {
        const std::string blob = ReadText(BlobPath(path_));
        const std::string data = ReadText(path_);
        for (const TDamage& damage : damages) {
            SCOPED_TRACE(damage.Name);
            std::string damagedBlob = blob, damagedData = data;
            damage.Apply(damagedBlob, damagedData);
            // Both files are written back even when one was damaged, which also undoes what the
            // case before did to the other.
            WriteText(BlobPath(path_), damagedBlob);
            WriteText(path_, damagedData);
            TNotesTable table;
            table.Open(path_);
            TNotesCursor cursor(table);
            // The read alone stands inside RaisedBy: opening the table has to succeed, and the
            // damage is met when Body follows the reference.
            EXPECT_EQ(RaisedBy([&] { cursor.Body(1); }).Code, damage.Code);
            // A read that failed halfway must not leave its BLOB open in the cursor.
            EXPECT_EQ(cursor.OpenBlobCount(), 0u);
        }
    }

    TDataEngine& engine_ = fixtures::StartedEngine();
    TempFolder folder_;
    std::string path_ = folder_ / "Notes.dat";
};

TEST_F(BlobChainDamage, EveryDamagedChainEndsInTheEnginesError) {
    CreateNotes(0, std::string(1000, 'c'));
    // The value fills blocks 1 to 3, and the numbers are picked against that: blocks 7 and 99 do
    // not exist, and 3 * 494 + 1 = 1483 is one byte more than three blocks hold. Cutting the file
    // at block 3 leaves 1536 bytes. Block 2 set to 100 bytes keeps sound links but holds less than
    // the 494 a middle block should.
    ExpectEachDamageRaises({
        {"cycle back to the first block",
         [](std::string& b, std::string&) { PutLE<int32_t>(b, BlockAt(2, kNext), 1); }, ZELTRA_MEMOCORRUPT},
        {"block linked to itself",
         [](std::string& b, std::string&) { PutLE<int32_t>(b, BlockAt(2, kNext), 2); }, ZELTRA_MEMOCORRUPT},
        {"link past the end of the file",
         [](std::string& b, std::string&) { PutLE<int32_t>(b, BlockAt(1, kNext), 99); }, ZELTRA_MEMOCORRUPT},
        {"negative link", [](std::string& b, std::string&) { PutLE<int32_t>(b, BlockAt(1, kNext), -5); },
         ZELTRA_MEMOCORRUPT},
        {"chain ends before the value",
         [](std::string& b, std::string&) { PutLE<int32_t>(b, BlockAt(2, kNext), 0); }, ZELTRA_MEMOCORRUPT},
        {"data length above the block's room",
         [](std::string& b, std::string&) { PutLE<uint16_t>(b, BlockAt(1, kDataLength), 600); },
         ZELTRA_MEMOCORRUPT},
        {"size the file's blocks cannot hold",
         [](std::string& b, std::string&) { PutLE<uint32_t>(b, BlockAt(1, kSize), 3 * 494 + 1); },
         ZELTRA_MEMOCORRUPT},
        {"size beyond any value",
         [](std::string& b, std::string&) { PutLE<uint32_t>(b, BlockAt(1, kSize), 0xFFFFFFFF); },
         ZELTRA_MEMOCORRUPT},
        {"stamp of another value in the first block",
         [](std::string& b, std::string&) { PutLE<uint32_t>(b, BlockAt(1, kStamp), 77); },
         ZELTRA_MEMOCORRUPT},
        {"first block past the end of the file",
         [](std::string&, std::string& d) { PutLE<int32_t>(d, kBodyReference, 7); }, ZELTRA_MEMOCORRUPT},
        {"file cut inside the chain", [](std::string& b, std::string&) { b.resize(BlockAt(3, kPrior)); },
         ZELTRA_READERR},
        {"a handle stored on disk",
         [](std::string&, std::string& d) { PutLE<int32_t>(d, kBodyReference, -3); },
         ZELTRA_INVALIDBLOBOFFSET},
        {"a block holding less than it should",
         [](std::string& b, std::string&) { PutLE<uint16_t>(b, BlockAt(2, kDataLength), 100); },
         ZELTRA_ENDOFBLOB},
    });
}

// The blocks a chain keeps after a shorter value are read only when a longer
// value is written over them.
TEST_F(BlobChainDamage, WritingOverADamagedRestOfAChainEndsInTheEnginesError) {
    CreateNotes(0, std::string(1000, 'c'));
    {
        TNotesTable table;
        table.Open(path_);
        TNotesCursor(table).SetBody(1, "short");
        table.Close();
    }
    const std::string blob = ReadText(BlobPath(path_));
    // Five bytes fit in block 1, so each broken link lies beyond the value: block 1's link to the
    // kept rest, or block 2's link inside it.
    for (const auto& [name, block, next] :
         {std::tuple{"cycle", 2, 1}, std::tuple{"past the file", 1, 99}, std::tuple{"negative", 2, -1}}) {
        SCOPED_TRACE(name);
        std::string damaged = blob;
        PutLE<int32_t>(damaged, BlockAt(block, kNext), next);
        WriteText(BlobPath(path_), damaged);
        TNotesTable table;
        table.Open(path_);
        TNotesCursor cursor(table);
        EXPECT_EQ(cursor.Body(1), "short");
        // 1500 bytes need four blocks, as three hold 1482, so the write has to walk the kept chain
        // through the broken link.
        EXPECT_EQ(RaisedBy([&] { cursor.SetBody(1, std::string(1500, 'w')); }).Code, ZELTRA_MEMOCORRUPT);
    }
}

TEST_F(BlobChainDamage, ACompressedValueInflatesOnlyToWhatItsStoredBytesCanHold) {
    // A thousand equal bytes deflate into a single block; the 18 added to its offset below skips
    // the header, so the junk lands on the first stored bytes.
    CreateNotes(9, std::string(1000, 'c'));
    ExpectEachDamageRaises({
        {"bytes that are no compressed value",
         [](std::string& b, std::string&) { b.replace(BlockAt(1, kPrior) + 18, 4, "junk"); },
         ZELTRA_UNCOMPRESS},
    });
    // A decompressor that expands beyond what deflate can: refused, not allocated.
    engine_.SetDecompressHook([](std::span<const uint8_t> input, std::size_t) {
        // Deflate reaches about 1032 to 1 at best, so 2000 bytes for each stored byte cannot be a
        // true result.
        return std::vector<uint8_t>(input.size() * 2000, 'x');
    });
    TNotesTable table;
    table.Open(path_);
    TNotesCursor cursor(table);
    const uint16_t code = RaisedBy([&] { cursor.Body(1); }).Code;
    // The fixture only refers to the engine, which outlives this test; a hook left set would serve
    // later tests too.
    engine_.SetDecompressHook(nullptr);
    EXPECT_EQ(code, ZELTRA_UNCOMPRESS);
}

}  // namespace
}  // namespace zeltra
