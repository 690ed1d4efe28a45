// The snapshot reader against mutated snapshots: every truncation, every
// truncation of each page with the index mended around it, counts and
// lengths set to extremes at every offset, and seeded random byte flips.
// Each input must end in ESnapshotError or a valid page list (which the text
// renderer then replays), and no single allocation may outgrow a small
// multiple of the input's size. A hang is
// caught by CTest's timeout: the reader only moves forward through bytes.
//
// The suite runs a bounded number of random flips. A longer run by hand:
//   HOLVANE_REPORT_FUZZ_ROUNDS=2000000 HOLVANE_REPORT_FUZZ_SEED=7
//   HOLVANE_REPORT_FUZZ_LAST=/tmp/last.ndr
//   build/test/tests/report_tests --gtest_filter='SnapshotFuzz.*'
// (the three variables on the command line of the test program).
// With HOLVANE_REPORT_FUZZ_LAST set, every input is written to that file
// before it is read, so after a crash it holds the crasher: copy it into
// tests/report/corpus (name.ndr), where SnapshotCorpus replays it for good.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "platform/report/report_errors.h"
#include "platform/report/snapshot_format.h"
#include "platform/report/snapshot_stream.h"
#include "platform/report/text_renderer.h"
#include "platform/rtl/endian.h"
#include "report/support/sample_report.h"
#include "report/support/small_snapshot.h"

namespace {

std::atomic<bool> trackAllocations{false};
std::atomic<size_t> largestAllocation{0};

}  // namespace

// Notes the largest single allocation while a mutated snapshot is read.
void* operator new(size_t size) {
    if (trackAllocations.load(std::memory_order_relaxed)) {
        size_t seen = largestAllocation.load(std::memory_order_relaxed);
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

namespace {

using namespace report;
using TBytes = std::vector<uint8_t>;

size_t EnvironmentNumber(const char* name, size_t fallback) {
    const char* value = std::getenv(name);
    return value ? std::strtoull(value, nullptr, 10) : fallback;
}

class SnapshotFuzz : public testing::Test {
protected:
    // Reads every page of input; returns whether it read as valid pages.
    bool Check(const TBytes& input) {
        if (const char* last = std::getenv("HOLVANE_REPORT_FUZZ_LAST"))
            std::ofstream(last, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(input.data()),
                       static_cast<std::streamsize>(input.size()));
        ++inputs_;
        TMemorySnapshotStream stream(input);
        largestAllocation = 0;
        bool valid = false;
        try {
            trackAllocations = true;
            const TSnapshotReader reader(stream);
            reader.ReadAllPages();
            trackAllocations = false;
            valid = true;
            // Whatever reads as valid also renders: texts far off the paper,
            // at any size, in any colour.
            PagesAsText(reader);
        } catch (const ESnapshotError&) {
        } catch (const std::exception& other) {
            ADD_FAILURE() << "input " << inputs_ << " of " << input.size() << " bytes: " << other.what();
        }
        trackAllocations = false;
        // Items take a few times the bytes they are read from; nothing more.
        EXPECT_LE(largestAllocation.load(), 4 * input.size() + 1024) << "input " << inputs_;
        return valid;
    }

    size_t inputs_ = 0;
};

// The snapshot with page pageIndex cut to length bytes and the index and
// header mended around it, so the cut reaches the page decoder.
TBytes WithPageCut(const TBytes& snapshot, uint32_t pageIndex, uint32_t length) {
    TMemorySnapshotStream stream(snapshot);
    const TSnapshotReader reader(stream);
    const uint64_t indexOffset = rtl::LoadLE<uint64_t>(snapshot.data() + 16);
    const size_t entryAt = indexOffset + pageIndex * IndexEntrySize;
    const uint64_t pageAt = rtl::LoadLE<uint64_t>(snapshot.data() + entryAt);
    const uint32_t pageLength = rtl::LoadLE<uint32_t>(snapshot.data() + entryAt + 8);
    const uint32_t cut = pageLength - length;

    TBytes result(snapshot.begin(), snapshot.begin() + static_cast<std::ptrdiff_t>(pageAt + length));
    result.insert(result.end(), snapshot.begin() + static_cast<std::ptrdiff_t>(pageAt + pageLength),
                  snapshot.end());
    rtl::StoreLE(result.data() + 16, indexOffset - cut);
    const size_t newIndex = indexOffset - cut;
    rtl::StoreLE(result.data() + newIndex + pageIndex * IndexEntrySize + 8, length);
    for (uint32_t later = pageIndex + 1; later < reader.PageCount(); ++later) {
        uint8_t* offset = result.data() + newIndex + later * IndexEntrySize;
        rtl::StoreLE(offset, rtl::LoadLE<uint64_t>(offset) - cut);
    }
    return result;
}

TEST_F(SnapshotFuzz, EveryTruncationIsRefused) {
    const TBytes small = reporttest::SmallSnapshot();
    for (size_t length = 0; length < small.size(); ++length)
        EXPECT_FALSE(Check(TBytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(length))));
    ASSERT_TRUE(Check(small));
}

TEST_F(SnapshotFuzz, EveryCutInsideAPageIsRefused) {
    const TBytes small = reporttest::SmallSnapshot();
    TMemorySnapshotStream stream(small);
    const TSnapshotReader reader(stream);
    for (uint32_t page = 0; page < reader.PageCount(); ++page) {
        const size_t whole = WithPageCut(small, page, 0).size();
        const size_t pageLength = small.size() - whole;
        for (uint32_t length = 0; length < pageLength; ++length)
            EXPECT_FALSE(Check(WithPageCut(small, page, length))) << "page " << page << " cut to " << length;
        EXPECT_EQ(WithPageCut(small, page, static_cast<uint32_t>(pageLength)), small);
    }
}

TEST_F(SnapshotFuzz, ExtremeCountsAndLengthsAtEveryOffset) {
    const TBytes small = reporttest::SmallSnapshot();
    for (size_t at = 0; at < small.size(); ++at) {
        for (const uint32_t value : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000u, 0u}) {
            if (at + 4 > small.size()) break;
            TBytes input = small;
            rtl::StoreLE(input.data() + at, value);
            Check(input);
        }
        for (const uint8_t value : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0}}) {
            TBytes input = small;
            input[at] = value;
            Check(input);
        }
        if (at + 8 <= small.size()) {
            TBytes input = small;
            rtl::StoreLE(input.data() + at, ~uint64_t{0});
            Check(input);
        }
    }
}

TEST_F(SnapshotFuzz, RandomByteFlips) {
    const size_t rounds = EnvironmentNumber("HOLVANE_REPORT_FUZZ_ROUNDS", 3000);
    std::mt19937_64 random(EnvironmentNumber("HOLVANE_REPORT_FUZZ_SEED", 20261213));
    TMemorySnapshotStream sample;
    reporttest::RecordSampleReport(sample);
    const std::vector<TBytes> seeds{reporttest::SmallSnapshot(), sample.Bytes()};
    size_t valid = 0;
    for (size_t round = 0; round < rounds; ++round) {
        // The large sample now and then: it reaches every item kind at depth.
        TBytes input = seeds[round % 16 == 0 ? 1 : 0];
        const size_t flips = 1 + random() % 4;
        for (size_t flip = 0; flip < flips; ++flip) input[random() % input.size()] ^= 1 + random() % 255;
        if (Check(input)) ++valid;
    }
    // Flips of texts and colours leave valid pages: the fuzzing reaches past
    // the header.
    EXPECT_GT(valid, 0u);
}

}  // namespace
