// The bytes of an index file for a given run of insertions: whatever way an
// insertion finds its place or sets an entry's counts, the same keys in the
// same order leave the same file, byte for byte, as the files this engine
// has always written. Appends (rising keys, as a result table takes them,
// held by a table opened exclusively or not) and insertions inside the
// leaves, for every kind of key compression.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::TTreeKind;

struct TBytesCase {
    const char* Name;
    TTreeKind Kind;
    bool Exclusive;
    // FNV-1a of the index file written after the insertions.
    uint64_t FileDigest;
};

uint64_t FileDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint64_t digest = 0xCBF29CE484222325;
    for (const uint8_t byte : bytes) digest = (digest ^ byte) * 0x100000001B3;
    return digest;
}

// Names of a shared stem, a rising number and zeros after it of varying
// length, so that every compression count has something to count.
Bytes NameOf(int32_t n) {
    std::string name = "Row" + std::to_string(100000 + n);
    name.append(static_cast<std::size_t>(n % 3), 'x');
    return Bytes(name.begin(), name.end());
}

Bytes IntegerBytes(int32_t value) {
    Bytes bytes(4);
    rtl::StoreLE<int32_t>(bytes.data(), value);
    return bytes;
}

class BTreePageBytes : public ::testing::TestWithParam<TBytesCase> {};

TEST_P(BTreePageBytes, TheSameInsertionsLeaveTheSameFile) {
    const TBytesCase& test = GetParam();
    ostest::TempFolder folder;
    const std::string path = folder / "Tree.idx";
    fixtures::TTreeTable table;
    std::unique_ptr<fixtures::TTreeCursor> cursor = fixtures::NewTree(table, test.Kind, path);
    table.File->EngineFile().Exclusive = test.Exclusive;
    int32_t recordNo = 0;
    const auto insert = [&](int32_t n) {
        const Bytes record = table.MakeRecord(++recordNo, {NameOf(n), IntegerBytes(n % 5 - 2)});
        cursor->InsertKey(cursor->KeyOf(record).data(), recordNo);
    };
    // Rising keys, each after every key before it, then keys between them.
    constexpr int32_t kRising = 700;
    for (int32_t n = 1; n <= kRising; ++n) insert(2 * n);
    for (int32_t n = 1; n <= kRising / 2; ++n) insert(2 * ((n * 7919) % kRising) + 1);
    const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor, *table.File);
    ASSERT_EQ(check.Error, "");
    ASSERT_EQ(check.Keys.size(), static_cast<std::size_t>(recordNo));
    EXPECT_GE(check.Depth, 2);
    table.File->ReleaseHeldPages();
    cursor->FlushIndexFile();
    table.File->CloseFile();
    EXPECT_EQ(FileDigest(path), test.FileDigest);
}

constexpr TTreeKind Kind(bool unique, uint8_t compression, bool descending = false) {
    return TTreeKind{
        .Unique = unique, .Compression = compression, .NameDescending = descending, .NameSize = 24};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BTreePageBytes,
    ::testing::Values(
        TBytesCase{"UniquePlain", Kind(true, keycompression::None), false, 0x1E4439C89CF5E943},
        TBytesCase{"NonUniquePlainHeld", Kind(false, keycompression::None), true, 0xEAE6166EA6AEB423},
        TBytesCase{"UniqueDupByte", Kind(true, keycompression::DupByte), false, 0x28D1595E04A67CC4},
        TBytesCase{"NonUniqueDupByteHeld", Kind(false, keycompression::DupByte), true, 0xC7901B2E77F9E51F},
        TBytesCase{"UniqueTrailByteHeld", Kind(true, keycompression::TrailByte), true, 0x19008BBABB1D415C},
        TBytesCase{"NonUniqueTrailByte", Kind(false, keycompression::TrailByte), false, 0xDC74D5C6B106C391},
        TBytesCase{"UniqueFull", Kind(true, keycompression::Full), false, 0xAB518C3725027F0C},
        TBytesCase{"NonUniqueFullHeld", Kind(false, keycompression::Full), true, 0xB4AFFCB9BA0D6DE7},
        TBytesCase{"NonUniqueFullDescendingHeld", Kind(false, keycompression::Full, true), true,
                   0x170862C3C0EB7180}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zeltra
