/*
 * Feeds snapshot bytes to the reader and compares the pages or the error that come back. The good
 * cases read SmallSnapshot from memory and from disk and expect SmallPages. The refused cases
 * spoil those same bytes at offsets that depend on their exact layout, then look for a matching
 * piece of the error text. The last test runs ReadAll over a folder of files, where an
 * ESnapshotError is as good a result as pages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/report/report_errors.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"
#include "platform/rtl/endian.h"
#include "report/support/small_snapshot.h"
#include "support/temp_folder.h"

namespace {

using namespace report;
using reporttest::SmallSnapshot;

std::vector<TReportPage> ReadAll(std::vector<uint8_t> bytes) {
    TMemorySnapshotStream stream(std::move(bytes));
    return TSnapshotReader(stream).ReadAllPages();
}

TEST(Snapshot, ReadsBackEveryKindOfItem) {
    EXPECT_EQ(ReadAll(SmallSnapshot()), reporttest::SmallPages());
}

TEST(Snapshot, InANamedFileReadsAsInMemory) {
    ostest::TempFolder folder;
    const auto bytes = SmallSnapshot();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is opened for reading.
    std::ofstream(folder / "report.ndr", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto file = TFileSnapshotStream::OpenForReading(folder / "report.ndr");
    EXPECT_EQ(TSnapshotReader(*file).ReadAllPages(), reporttest::SmallPages());
    EXPECT_THROW(TFileSnapshotStream::OpenForReading(folder / "missing.ndr"), ESnapshotError);
}

TEST(Snapshot, InATemporaryFileGoesWithTheStream) {
    ostest::TempFolder folder;
    // Declared outside the block because the name is needed after the stream is gone. The folder
    // outlives the block too, so the file's absence at the end is the stream's work and not the
    // folder's cleanup.
    std::string name;
    {
        const auto file = TFileSnapshotStream::CreateTemporary(folder.Path());
        name = file->FileName();
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_EQ(std::filesystem::path(name).extension(), ".ndr");
    }
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(Snapshot, WriterNeedsAnEmptyStreamAndReaderAnExistingPage) {
    TMemorySnapshotStream used(std::vector<uint8_t>{1});
    EXPECT_THROW(TSnapshotWriter{used}, ESnapshotError);
    TMemorySnapshotStream stream(SmallSnapshot());
    const TSnapshotReader reader(stream);
    // Pages count from 0 and the small snapshot has two, so 2 is the first number past the end.
    EXPECT_THROW(reader.ReadPage(2), ESnapshotError);
}

// ---- refused inputs ----

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    rtl::StoreLE(bytes.data() + at, value);
}
void PutF64(std::vector<uint8_t>& bytes, size_t at, double value) {
    rtl::StoreLE(bytes.data() + at, value);
}

// One way to spoil a good snapshot. Name becomes part of the test's name, so it must be unique and
// free of spaces and punctuation.
struct TDamageCase {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    const char* Message;  // part of the error's text
};

class RefusedSnapshot : public testing::TestWithParam<TDamageCase> {};

TEST_P(RefusedSnapshot, EndsInASnapshotError) {
    auto bytes = SmallSnapshot();
    GetParam().Damage(bytes);
    try {
        ReadAll(bytes);
        ADD_FAILURE() << "read without an error";
    } catch (const ESnapshotError& error) {
        // The damages share one exception type, so the text is what shows that the intended check
        // refused the bytes and not some other one.
        EXPECT_NE(std::string(error.what()).find(GetParam().Message), std::string::npos) << error.what();
    }
}

// The 24-byte header has the 32-bit version at 8, the 32-bit page count at 12 and the 64-bit index
// offset at 16.
const size_t IndexOffsetAt = 16;
const size_t PageCountAt = 12;

// Index entries take 12 bytes, so with two pages the first starts 24 bytes before the end. A page
// count of 3 asks for 36 bytes of index where 24 exist. Page 1 has five items, so a count of 4
// leaves the image unread. Of the two text lengths, 0xFFFFFFF0 fails the length limit, while 60000
// passes it and runs into the end of the page.
INSTANTIATE_TEST_SUITE_P(
    Damages, RefusedSnapshot,
    testing::Values(
        TDamageCase{"Empty", [](auto& b) { b.clear(); }, "shorter than its header"},
        TDamageCase{"ForeignFile", [](auto& b) { b[0] = '%'; }, "not a report snapshot"},
        TDamageCase{"NewerVersion", [](auto& b) { PutU32(b, 8, 2); }, "has version 2"},
        TDamageCase{"Unfinished", [](auto& b) { rtl::StoreLE(b.data() + IndexOffsetAt, uint64_t{0}); },
                    "never finished"},
        TDamageCase{"ByteAfterTheIndex", [](auto& b) { b.push_back(0); }, "index does not end the file"},
        TDamageCase{"MorePagesThanTheIndexHolds", [](auto& b) { PutU32(b, PageCountAt, 3); },
                    "index does not end the file"},
        TDamageCase{"HugePageCount", [](auto& b) { PutU32(b, PageCountAt, 0xFFFFFFFF); }, "too many pages"},
        TDamageCase{"IndexOffsetPastTheEnd",
                    [](auto& b) { rtl::StoreLE(b.data() + IndexOffsetAt, uint64_t{1} << 62); },
                    "index does not end the file"},
        TDamageCase{"PageMovedInTheIndex", [](auto& b) { ++b[b.size() - 2 * 12]; }, "outside its place"},
        TDamageCase{"HugeItemCount", [](auto& b) { PutU32(b, reporttest::ItemCountAt, 0xFFFFFFFF); },
                    "more items than the page holds"},
        TDamageCase{"FewerItemsThanThePageHolds", [](auto& b) { PutU32(b, reporttest::ItemCountAt, 4); },
                    "bytes after the last item"},
        TDamageCase{"HugeTextLength", [](auto& b) { PutU32(b, reporttest::TextLengthAt, 0xFFFFFFF0); },
                    "too long"},
        TDamageCase{"TextLongerThanThePage", [](auto& b) { PutU32(b, reporttest::TextLengthAt, 60000); },
                    "ends inside an item"},
        TDamageCase{"PositionNotANumber",
                    [](auto& b) { PutF64(b, reporttest::TextXAt, std::numeric_limits<double>::quiet_NaN()); },
                    "bad position"},
        TDamageCase{"PositionFarOffThePaper", [](auto& b) { PutF64(b, reporttest::TextXAt, 1e300); },
                    "bad position"},
        TDamageCase{"UnknownItemKind", [](auto& b) { b[reporttest::TextRunAt] = 9; }, "unknown item"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Inputs that once broke the reader, or that aim at one of its limits; each
// must end in an error or a valid page list.
TEST(SnapshotCorpus, EveryFileEndsInAnErrorOrPages) {
    const std::filesystem::path corpus = std::string(HOLVANE_REPORT_TEST_DATA) + "/corpus";
    int files = 0, valid = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() != ".ndr") continue;
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ++files;
        try {
            ReadAll(bytes);
            ++valid;
        } catch (const ESnapshotError&) {
        }
    }
    // With no files the loop would pass without testing anything. Adding a file that reads well
    // means raising the count of 1 below.
    EXPECT_GT(files, 10);
    EXPECT_EQ(valid, 1) << "only valid_one_page.ndr reads";
}

}  // namespace
