/*
 * Checks a file held in memory and used through a handle: seeking sets a position, and reads and
 * writes start from it. Storage grows in blocks of 65536 bytes, so capacity and file size are
 * separate numbers. A write of zero bytes cuts the file at the position. Region locks are tested
 * on their own, as a list ordered by start offset in which ranges may touch but not overlap.
 */
#include "engine/foundation/files/memory_file.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "support/file_results.h"

namespace zeltra {
namespace {

class MemoryFileTest : public ::testing::Test {
protected:
    // The member initialisers run before this body, so the file already exists here and the real
    // handle replaces the 0. GoogleTest builds a new fixture for each test, so no bytes carry
    // over.
    MemoryFileTest() { handle = file.CreateFile().Value(); }

    std::string Read(int64_t position, int32_t count) {
        std::string bytes(static_cast<std::size_t>(count), '\0');
        EXPECT_TRUE(file.SeekFile(handle, 0, position));
        TFileResult<int32_t> n = file.ReadFile(handle, bytes.data(), count);
        // Shrinking to the count read lets tests compare whole strings. A failed read also ends up
        // as an empty string, so error codes have to be checked on ReadFile itself.
        bytes.resize(static_cast<std::size_t>(ValueOr(n, 0)));
        return bytes;
    }
    // 0 or the engine code of the failure.
    uint16_t Write(int64_t position, const std::string& bytes) {
        // WriteFile takes no position, so the seek has to come first.
        EXPECT_TRUE(file.SeekFile(handle, 0, position));
        return Code(file.WriteFile(handle, bytes.data(), static_cast<int32_t>(bytes.size())));
    }

    TMemoryFile file{GetDataEngine()};
    int32_t handle = 0;
};

TEST_F(MemoryFileTest, ReadsStopAtTheEndOfTheFile) {
    std::string contents(1000, '\0');
    // Neighbouring bytes differ and the pattern repeats only every 256 bytes, so a read from a
    // slightly wrong offset shows up.
    std::iota(contents.begin(), contents.end(), 'a');
    ASSERT_EQ(Write(0, contents), 0);
    struct Case {
        int64_t Position;
        int32_t Count;
        std::size_t Expected;
    };
    // A read across the end is shortened, 1000 - 990 = 10 bytes. Positions behind the end or
    // before the start can be sought but yield nothing.
    for (const Case& c :
         {Case{0, 1000, 1000}, Case{990, 100, 10}, Case{1000, 10, 0}, Case{5000, 10, 0}, Case{-1, 10, 0}}) {
        SCOPED_TRACE(c.Position);
        std::string got = Read(c.Position, c.Count);
        ASSERT_EQ(got.size(), c.Expected);
        if (c.Expected > 0) {
            EXPECT_EQ(got, contents.substr(static_cast<std::size_t>(c.Position), c.Expected));
        }
    }
}

TEST_F(MemoryFileTest, WritesGrowInWholeBlocksAndCrossBlockBoundaries) {
    // One byte at 65535 makes the size 65536, exactly one block. Two bytes there end at 65537 and
    // need a second block.
    EXPECT_EQ(Write(65535, "a"), 0);
    EXPECT_EQ(file.Capacity(), 65536);
    EXPECT_EQ(file.GetSize().Value(), 65536);
    EXPECT_EQ(Write(65535, "bc"), 0);
    EXPECT_EQ(file.Capacity(), 2 * 65536);
    EXPECT_EQ(Read(65535, 2), "bc");
    EXPECT_EQ(Read(65534, 1), std::string(1, '\0'));  // never written: zero

    // The data ends at 100 + 200000 = 200100, so this one write and the read after it span four
    // blocks.
    std::string big(200000, 'z');
    EXPECT_EQ(Write(100, big), 0);
    EXPECT_EQ(Read(100, 200000), big);
    EXPECT_EQ(file.GetSize().Value(), 200100);
}

TEST_F(MemoryFileTest, TruncationCutsTheFileAndForgetsTheBytesCutOff) {
    ASSERT_EQ(Write(0, std::string(1000, 'x')), 0);
    ASSERT_TRUE(file.SeekFile(handle, 0, 500));
    EXPECT_TRUE(file.WriteFile(handle, nullptr, 0));
    EXPECT_EQ(file.GetSize().Value(), 500);
    EXPECT_EQ(file.Capacity(), 65536);  // kept for the next write
    // The gap from 500 to 899 lies in storage that held x before the cut, so it must read as zeros
    // and not as the old bytes.
    ASSERT_EQ(Write(900, "y"), 0);
    EXPECT_EQ(Read(500, 400), std::string(400, '\0'));

    // Cutting at 0 also releases the storage, unlike the cut at 500, which kept its block.
    ASSERT_TRUE(file.SeekFile(handle, 0, 0));
    EXPECT_TRUE(file.WriteFile(handle, nullptr, 0));
    EXPECT_EQ(file.GetSize().Value(), 0);
    EXPECT_EQ(file.Capacity(), 0);
}

TEST_F(MemoryFileTest, SeeksFollowTheirOrigin) {
    ASSERT_EQ(Write(0, std::string(1000, 'x')), 0);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end: 10, then 10
    // + 5 = 15, then 15 - 15 = 0, then 1000 - 100 = 900.
    EXPECT_EQ(file.SeekFile(handle, 0, 10).Value(), 10);
    EXPECT_EQ(file.SeekFile(handle, 1, 5).Value(), 15);
    EXPECT_EQ(file.SeekFile(handle, 1, -15).Value(), 0);
    EXPECT_EQ(file.SeekFile(handle, 2, -100).Value(), 900);
    EXPECT_EQ(file.SeekFile(handle, 7, 3).Value(), 900);  // unknown origin: unchanged
    // An unknown handle fails: it is never an empty file.
    char byte = 0;
    EXPECT_EQ(Code(file.SeekFile(handle + 1, 0, 3)), ZELTRA_OSEBADF);
    EXPECT_EQ(Code(file.ReadFile(handle + 1, &byte, 1)), ZELTRA_OSEBADF);
    EXPECT_EQ(Code(file.WriteFile(handle + 1, &byte, 1)), ZELTRA_OSEBADF);
}

TEST_F(MemoryFileTest, PositionsBeyondTwoGigabytesFailWithTheFileSizeErrorInsteadOfWrapping) {
    constexpr int64_t kLast = TMemoryFile::kMaxSize;  // end of the largest memory file
    EXPECT_EQ(file.SeekFile(handle, 0, kLast).Value(), kLast);
    for (int32_t origin : {0, 1}) {
        ASSERT_TRUE(file.SeekFile(handle, 0, 100));
        // Both origins aim past the limit, at kLast + 1 directly and at 100 + kLast relatively.
        EXPECT_EQ(Code(file.SeekFile(handle, origin, origin == 0 ? kLast + 1 : kLast)), ZELTRA_TABLEFULL)
            << origin;
        EXPECT_EQ(file.SeekFile(handle, 1, 0).Value(), 100);  // the position stays
    }
    // The seek is allowed, but two bytes from kLast - 1 would end at kLast + 1. The write is
    // refused before any storage is taken, so size and capacity stay 0.
    ASSERT_TRUE(file.SeekFile(handle, 0, kLast - 1));
    EXPECT_EQ(Code(file.WriteFile(handle, "ab", 2)), ZELTRA_TABLEFULL);
    EXPECT_EQ(file.GetSize().Value(), 0);
    EXPECT_EQ(file.Capacity(), 0);

    ASSERT_TRUE(file.SeekFile(handle, 0, -10));
    EXPECT_EQ(Code(file.WriteFile(handle, "ab", 2)), ZELTRA_WRITEERR);  // nothing lands before the first byte
}

TEST(MemoryFileRegions, OverlappingLocksAreRefusedAndUnlockGoesByStart) {
    TMemoryFile file(GetDataEngine());
    struct Step {
        bool Lock;
        int64_t Offset;
        int64_t Length;
        bool Expected;
    };
    // The steps run in order on one file, and each depends on the regions left by those before it.
    const Step steps[] = {
        {true, 10, 10, true},    // 10-19
        {true, 15, 10, false},   // overlaps the end
        {true, 20, 10, true},    // 20-29, adjacent
        {true, 5, 5, true},      // 5-9, adjacent before
        {true, 9, 2, false},     // spans 9-10
        {true, 10, 1, false},    // same start
        {true, 0, 6, false},     // runs into 5-9
        {false, 10, 999, true},  // any length releases the region starting at 10
        {false, 11, 1, false},   // no region starts there
        {true, 15, 5, true},     // 15-19 is free again
        {true, 100, 1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.Lock ? "lock " : "unlock ") << s.Offset << "," << s.Length);
        EXPECT_EQ(s.Lock ? file.LockRegion(s.Offset, s.Length) : file.UnlockRegion(s.Offset, s.Length),
                  s.Expected);
    }
    EXPECT_EQ(file.RegionCount(), 4);  // 5-9, 15-19, 20-29, 100
    int32_t index = -1;
    EXPECT_TRUE(file.FindRegion(index, 15));
    EXPECT_EQ(index, 1);
    // A miss gives the insertion point among the starts 5, 15, 20 and 100, so 50 belongs at index
    // 3.
    EXPECT_FALSE(file.FindRegion(index, 50));
    EXPECT_EQ(index, 3);
}

}  // namespace
}  // namespace zeltra
