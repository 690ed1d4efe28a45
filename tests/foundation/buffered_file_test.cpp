#include "engine/foundation/files/buffered_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/foundation/files/unit_memory.h"
#include "tests/foundation/support/memory_unit_file.h"

namespace zeltra {
namespace {

using fixtures::FillUnits;
using fixtures::TTransfer;

constexpr int32_t kUnitSize = 16;
// No batch limits a visit: it goes as far as its window.
constexpr int32_t kUnbatched = std::numeric_limits<int32_t>::max();

template <typename Action>
void ExpectEngineError(uint16_t code, Action action) {
    try {
        action();
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, code);
        EXPECT_EQ(e.TableName, "Leave");
        return;
    }
    ADD_FAILURE() << "no engine error " << code;
}

class BufferedFile : public ::testing::Test {
protected:
    fixtures::TMemoryFile file;
    fixtures::TFakeTable table;
    fixtures::TFakeCursor cursor;
    fixtures::TUnitFile units{file, table, kUnitSize, /*maxBuffers=*/4, /*readAheadLimit=*/8};

    TBuffer* Get(int32_t unitNo, TReadDirection direction = TReadDirection::None) {
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(
            units.GetBuffer(&cursor, 0, unitNo, direction != TReadDirection::None, direction, buffer));
        return buffer;
    }
    uint8_t FirstByte(int32_t unitNo) {
        TBuffer* buffer = Get(unitNo);
        uint8_t byte = buffer->Data()[0];
        units.ReleaseBuffer(buffer);
        return byte;
    }
    void Modify(int32_t unitNo, uint8_t byte) {
        TBuffer* buffer = Get(unitNo);
        std::vector<uint8_t> data(kUnitSize, byte);
        buffer->SetData(data.data());
        units.ReleaseBuffer(buffer);
    }
    uint8_t DiskByte(int32_t unitNo) const {
        return file.Bytes.at(
            static_cast<size_t>(fixtures::TUnitFile::kHeaderSize + (unitNo - 1) * kUnitSize));
    }
    // 40 units, a cache of 8 with read-aheads of 4, and a cursor whose walk
    // stops at every Stride-th unit and reads Window units in one go.
    void SetUpWindowWalk(int32_t window, int32_t stride) {
        units.MaxBuffers = 8;
        units.ReadAheadLimit = 4;
        units.WindowLimit = window;
        units.ResetCache();
        FillUnits(file, units, 40);
        cursor.ReadAhead = window;
        cursor.Stride = stride;
    }
    // 40 units, a cache of 4 with read-aheads of 2, and windows of 16 units.
    void SetUpWideWindow() {
        units.ReadAheadLimit = 2;
        units.WindowLimit = 16;
        units.ResetCache();
        FillUnits(file, units, 40);
        cursor.ReadAhead = 16;
    }
    // Steps forward through the units the walk stops at, from First up to Last.
    void WalkForward(int32_t first, int32_t last) {
        for (int32_t n = first; n <= last; n += cursor.Stride) {
            TBuffer* buffer = Get(n, TReadDirection::Forward);
            EXPECT_EQ(buffer->Data()[0], n);
            units.ReleaseBuffer(buffer);
            EXPECT_FALSE(cursor.Stride > 1 && units.IsCached(n + 1)) << n + 1;
        }
    }
    TTransfer Units(int32_t firstUnit, int32_t count) const {
        const int32_t size = units.UnitSize;
        return {fixtures::TUnitFile::kHeaderSize + int64_t{firstUnit - 1} * size, count * size};
    }
};

TEST_F(BufferedFile, AppendsWithoutIOAndWritesOnFlush) {
    FillUnits(file, units, 2);
    TBuffer* appended = Get(3);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(appended->UnitNumber(), 3);
    EXPECT_EQ(appended->UseCount(), 1);
    EXPECT_TRUE(appended->SameData(std::vector<uint8_t>(kUnitSize, 0).data()));
    EXPECT_EQ(units.GetUnitCount(), 3);
    EXPECT_EQ(units.GetEndOffset(), Units(4, 0).Offset);
    std::vector<uint8_t> data(kUnitSize, 0x33);
    appended->SetData(data.data());
    units.ReleaseBuffer(appended);
    EXPECT_TRUE(file.Reads.empty());
    EXPECT_TRUE(file.Writes.empty());
    EXPECT_EQ(file.Bytes.size(), static_cast<size_t>(Units(3, 0).Offset));  // the file has not grown

    EXPECT_TRUE(units.FlushBuffers(false));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(3, 1)}));
    EXPECT_EQ(DiskByte(3), 0x33);
    EXPECT_TRUE(table.ChangedFlag);
}

TEST_F(BufferedFile, RefusesUnitZeroAndGrowthPastTheLimits) {
    TBuffer* buffer = nullptr;
    ExpectEngineError(ZELTRA_FILECORRUPT,
                      [&] { units.GetBuffer(&cursor, 0, 0, false, TReadDirection::None, buffer); });
    units.MaxUnits = 0;
    ExpectEngineError(ZELTRA_TABLEFULL,
                      [&] { units.GetBuffer(&cursor, 0, 1, false, TReadDirection::None, buffer); });
    EXPECT_EQ(units.GetUnitCount(), 0);
    EXPECT_EQ(units.CachedCount(), 0);
}

TEST_F(BufferedFile, ReadAheadWindowsAreSingleReads) {
    units.MaxBuffers = 64;
    units.ResetCache();
    FillUnits(file, units, 40);
    cursor.ReadAhead = 8;
    struct Case {
        TReadDirection Direction;
        int32_t UnitNo;
        int32_t FirstRead, ReadCount;
    };
    for (Case c : {Case{TReadDirection::Forward, 10, 10, 8}, Case{TReadDirection::Backward, 10, 3, 8},
                   Case{TReadDirection::Forward, 38, 38, 3}, Case{TReadDirection::Backward, 2, 1, 2},
                   Case{TReadDirection::None, 10, 10, 1}}) {
        SCOPED_TRACE(c.UnitNo);
        units.FreeAllBuffers();
        file.Reads.clear();
        TBuffer* buffer = Get(c.UnitNo, c.Direction);
        EXPECT_EQ(buffer->Data()[0], c.UnitNo);
        units.ReleaseBuffer(buffer);
        EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(c.FirstRead, c.ReadCount)}));
        for (int32_t n = c.FirstRead; n < c.FirstRead + c.ReadCount; ++n) EXPECT_EQ(FirstByte(n), n);
        EXPECT_EQ(file.Reads.size(), 1u);  // the rest of the window is served from the cache
        EXPECT_EQ(units.CachedCount(), c.ReadCount);
    }
}

// A walk's window may be wider than the cache: the units past the cached
// read-ahead are kept as read and serve the later misses, a read-ahead's
// worth at a time, until the file is written or its cache dropped.
TEST_F(BufferedFile, AWindowWiderThanTheCacheServesLaterMissesUntilAWriteOrADrop) {
    SetUpWideWindow();
    file.Reads.clear();
    for (int32_t n = 1; n <= 16; ++n) {
        TBuffer* buffer = Get(n, TReadDirection::Forward);
        EXPECT_EQ(buffer->Data()[0], n);
        units.ReleaseBuffer(buffer);
        EXPECT_LE(units.CachedCount(), 4);
    }
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 16)}));
    EXPECT_EQ(cursor.ReadLocks, 8);  // one per read-ahead's worth, as when each came from the disk

    // Any write of the file ends the window: a unit written from the cache is newer than its image there.
    units.ReleaseBuffer(Get(17, TReadDirection::Forward));
    Modify(20, 0xAB);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 16), Units(17, 16)}));
    EXPECT_TRUE(units.FlushBuffers(false));
    file.Reads.clear();
    EXPECT_EQ(FirstByte(25), 25);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(25, 1)}));
    units.FreeAllBuffers();

    // Another writer's change is found when the cache is dropped: so is the window.
    file.Reads.clear();
    units.ReleaseBuffer(Get(21, TReadDirection::Forward));
    file.Bytes[static_cast<size_t>(fixtures::TUnitFile::kHeaderSize + 29 * kUnitSize)] = 0xCD;
    units.FreeAllBuffers();
    EXPECT_EQ(FirstByte(30), 0xCD);
    EXPECT_EQ(file.Reads.size(), 2u);
}

// A read into a cache full of changes flushes them to make room: they lie
// outside its window, which it keeps. A unit of the window that this process
// changes is read as changed, from the cache until written and from the disk
// after, never as the window holds it.
TEST_F(BufferedFile, AUnitThisProcessChangesIsNeverReadFromAWindowAsItWas) {
    SetUpWideWindow();
    for (int32_t n = 30; n <= 33; ++n) Modify(n, 0xA0);
    file.Reads.clear();
    units.ReleaseBuffer(Get(1, TReadDirection::Forward));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(30, 4)}));
    // The window is still whole: units 2 to 16 come without a read.
    WalkForward(2, 8);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 16)}));
    const auto visited = [&](int32_t unitNo) {
        uint8_t byte = 0;
        units.VisitUnits(cursor, 1, kUnbatched, [&](int32_t n, std::span<const uint8_t> content) {
            if (n == unitNo) byte = content[0];
            return false;
        });
        return byte;
    };

    Modify(12, 0xCD);
    EXPECT_EQ(FirstByte(12), 0xCD);
    EXPECT_EQ(visited(12), 0xCD);
    EXPECT_TRUE(units.FlushBuffers(false));
    EXPECT_EQ(FirstByte(12), 0xCD);
    EXPECT_EQ(visited(12), 0xCD);
    EXPECT_EQ(DiskByte(12), 0xCD);
    EXPECT_EQ(FirstByte(30), 0xA0);
}

// The units of the kept window are read already: a miss there asks the
// cursor only how far its read-ahead goes, as long as that fills the cache's
// count, and takes the same units as a window-wide count would.
TEST_F(BufferedFile, AMissInTheKeptWindowCountsOnlyTheReadAhead) {
    SetUpWindowWalk(32, 1);
    file.Reads.clear();
    units.ReleaseBuffer(Get(1, TReadDirection::Forward));
    EXPECT_EQ(cursor.WidestReadAheadAsked, 32);
    cursor.WidestReadAheadAsked = 0;
    WalkForward(5, 24);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 32)}));
    EXPECT_EQ(cursor.ReadLocks, 6);  // a read-ahead's 4 units per miss
    EXPECT_EQ(cursor.WidestReadAheadAsked, 4);

    // A read-ahead short of the count: the window's span decides, as for a read.
    cursor.ReadAhead = 2;
    cursor.WidestReadAheadAsked = 0;
    units.ReleaseBuffer(Get(25, TReadDirection::Forward));
    EXPECT_EQ(cursor.WidestReadAheadAsked, 32);
    EXPECT_TRUE(units.IsCached(26));
    EXPECT_FALSE(units.IsCached(27));
    EXPECT_EQ(file.Reads.size(), 1u);
}

// A narrow filter's walk passes over most units of its window: only those it
// stops at are cached, so each miss (and its change check) brings a
// read-ahead's worth of the records the walk shows, not of those it skips.
TEST_F(BufferedFile, AReadAheadCachesOnlyTheUnitsTheWalkStopsAt) {
    SetUpWindowWalk(40, 5);
    file.Reads.clear();
    WalkForward(1, 40);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 40)}));
    EXPECT_EQ(cursor.ReadLocks, 2);  // 8 units stopped at, 4 per read-ahead

    // Backwards alike; the unit asked for is cached whether the walk stops there or not.
    cursor.ReadLocks = 0;
    units.FreeAllBuffers();
    units.ReleaseBuffer(Get(40, TReadDirection::Backward));
    for (const int32_t n : {40, 36, 31, 26}) EXPECT_TRUE(units.IsCached(n)) << n;
    for (const int32_t n : {39, 35, 21}) EXPECT_FALSE(units.IsCached(n)) << n;
    EXPECT_EQ(cursor.ReadLocks, 1);
}

// A sparse walk's miss finds the units it stops at in its window by asking
// the cursor where the next one lies, not about each unit passed over.
TEST_F(BufferedFile, AMissAsksOnceForEachUnitItCachesFromASparseWindow) {
    SetUpWindowWalk(40, 9);
    file.Reads.clear();
    units.ReleaseBuffer(Get(1, TReadDirection::Forward));
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 40)}));
    for (const int32_t n : {1, 10, 19, 28}) EXPECT_TRUE(units.IsCached(n)) << n;
    EXPECT_FALSE(units.IsCached(37));  // past the read-ahead's 4
    EXPECT_LE(cursor.ReachQuestions, 4);

    // A visit alike: one question for each unit it hands over.
    cursor.ReachQuestions = 0;
    std::vector<int32_t> seen;
    units.VisitUnits(cursor, 2, kUnbatched, [&](int32_t unitNo, std::span<const uint8_t>) {
        seen.push_back(unitNo);
        return false;
    });
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 10, 19, 28, 37}));
    EXPECT_LE(cursor.ReachQuestions, 5);
}

// A visit of a window the walk stops at throughout asks the cursor once for
// the run of units after the first, not about each unit it hands over.
TEST_F(BufferedFile, AVisitAsksOnceForARunOfReachedUnits) {
    SetUpWindowWalk(30, 1);
    cursor.ReachQuestions = 0;
    std::vector<int32_t> seen;
    EXPECT_EQ(units.VisitUnits(cursor, 3, kUnbatched,
                               [&](int32_t unitNo, std::span<const uint8_t>) {
                                   seen.push_back(unitNo);
                                   return false;
                               }),
              32);
    std::vector<int32_t> expected(30);
    std::iota(expected.begin(), expected.end(), 3);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cursor.ReachQuestions, 1);
}

// A forward walk that stops at every unit of its window: each miss asks the
// cursor once for the run of units it caches after the one asked for.
TEST_F(BufferedFile, AMissAsksOnceForTheRunOfUnitsItCaches) {
    SetUpWindowWalk(30, 1);
    file.Reads.clear();
    cursor.ReachQuestions = 0;
    WalkForward(3, 18);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(3, 30)}));
    EXPECT_EQ(cursor.ReadLocks, 4);  // 16 units, 4 per read-ahead
    EXPECT_EQ(cursor.ReachQuestions, 4);
    for (int32_t n = 15; n <= 18; ++n) EXPECT_TRUE(units.IsCached(n)) << n;
    EXPECT_FALSE(units.IsCached(19));
}

// A walk that looks at each unit once is handed them from one read without
// caching them, after the same change check as a miss; a unit this process
// changed and has not written is handed over as the cache holds it.
TEST_F(BufferedFile, VisitingUnitsReadsTheWindowOnceAndCachesNone) {
    SetUpWindowWalk(30, 3);
    Modify(7, 0xA7);
    file.Reads.clear();
    cursor.ReadLocks = 0;
    std::vector<std::pair<int32_t, uint8_t>> seen;
    const auto visit = [&](int32_t unitNo, std::span<const uint8_t> content) {
        seen.emplace_back(unitNo, content[0]);
        return false;
    };
    EXPECT_EQ(units.VisitUnits(cursor, 2, kUnbatched, visit), 31);
    std::vector<std::pair<int32_t, uint8_t>> expected{{2, 2}};  // the first, whether reached or not
    for (int32_t n = 4; n <= 31; n += 3) expected.emplace_back(n, n == 7 ? 0xA7 : n);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(2, 30)}));
    EXPECT_EQ(units.CachedCount(), 1);  // only the changed unit
    EXPECT_EQ(cursor.ReadLocks, 1);

    // Changed by another session: nothing is visited, and the caller starts again.
    cursor.ChangedByOthers = true;
    seen.clear();
    EXPECT_EQ(units.VisitUnits(cursor, 32, kUnbatched, visit), 0);
    EXPECT_TRUE(seen.empty());
    cursor.ChangedByOthers = false;
    // The window ends with the file; a unit the file does not hold is a corruption.
    EXPECT_EQ(units.VisitUnits(cursor, 32, kUnbatched, visit), 40);
    ExpectEngineError(ZELTRA_FILECORRUPT, [&] { units.VisitUnits(cursor, 41, kUnbatched, visit); });
}

// A visit reads its whole window though it visits only a batch of it: the
// visits of the next batches take their units from the kept window, each
// after a change check of its own and no further than the window goes, and
// the visit past it reads the next window.
TEST_F(BufferedFile, TheBatchesOfAVisitedWindowReadItOnce) {
    SetUpWindowWalk(30, 1);
    file.Reads.clear();
    cursor.ReadLocks = 0;
    std::vector<int32_t> seen;
    const auto visit = [&](int32_t unitNo, std::span<const uint8_t> content) {
        EXPECT_EQ(content[0], unitNo);
        seen.push_back(unitNo);
        return false;
    };
    for (const auto& [first, last] : {std::pair{1, 12}, {13, 24}, {25, 30}, {31, 40}})
        EXPECT_EQ(units.VisitUnits(cursor, first, 12, visit), last) << first;
    std::vector<int32_t> expected(40);
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(1, 30), Units(31, 10)}));
    EXPECT_EQ(cursor.ReadLocks, 4);
    EXPECT_EQ(units.CachedCount(), 0);
}

// The kept window serves a visit only while a cached clean unit would: a
// drop of the cache (the change check found another session's change), a
// write of this file, or a visit without a change check of its own (strict
// detection looks at the cursor's moves only) reads what the disk holds now.
TEST_F(BufferedFile, AVisitReadsAnewWhereTheKeptWindowIsNoLongerTrusted) {
    struct TCase {
        const char* Name;
        std::function<void()> Between;
        bool ReadsAnew;
    };
    const TCase cases[] = {
        {"nothing happened", [] {}, false},
        {"the cache was dropped", [&] { units.FreeAllBuffers(); }, true},
        {"a unit was written",
         [&] {
             Modify(2, 0xA2);
             units.FlushBuffers(false);
         },
         true},
        {"strict change detection", [&] { table.Strict = true; }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUpWindowWalk(30, 1);
        units.FreeAllBuffers();
        table.Strict = false;
        EXPECT_EQ(units.VisitUnits(cursor, 1, 10, [](int32_t, std::span<const uint8_t>) { return false; }),
                  10);
        // Another process rewrites unit 15, inside the kept window.
        file.Bytes[static_cast<size_t>(fixtures::TUnitFile::kHeaderSize + 14 * kUnitSize)] = 0xCD;
        c.Between();
        file.Reads.clear();
        uint8_t fifteenth = 0;
        EXPECT_EQ(units.VisitUnits(cursor, 11, 10,
                                   [&](int32_t unitNo, std::span<const uint8_t> content) {
                                       if (unitNo == 15) fifteenth = content[0];
                                       return false;
                                   }),
                  20);
        // Unchanged as far as the cache knows, the window answers as it was read.
        EXPECT_EQ(fifteenth, c.ReadsAnew ? 0xCD : 15);
        EXPECT_EQ(file.Reads, c.ReadsAnew ? std::vector<TTransfer>{Units(11, 30)} : std::vector<TTransfer>{});
    }
}

// A visit inside a visit (a callback filtering the same table) reads its own
// window and leaves the outer visit's units as they were read; the outer
// window is kept again after the walk unless it was dropped meanwhile.
TEST_F(BufferedFile, AVisitInsideAVisitLeavesTheOuterWindowAsRead) {
    SetUpWindowWalk(30, 1);
    const auto none = [](int32_t, std::span<const uint8_t>) { return false; };
    EXPECT_EQ(units.VisitUnits(cursor, 1, 10, none), 10);
    file.Reads.clear();
    std::vector<int32_t> mismatched;
    EXPECT_EQ(units.VisitUnits(cursor, 11, 10,
                               [&](int32_t unitNo, std::span<const uint8_t> content) {
                                   if (unitNo == 12) {
                                       EXPECT_EQ(units.VisitUnits(cursor, 31, 10, none), 40);
                                   }
                                   if (content[0] != unitNo) mismatched.push_back(unitNo);
                                   return false;
                               }),
              20);
    EXPECT_TRUE(mismatched.empty());
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(31, 10)}));
    file.Reads.clear();
    EXPECT_EQ(units.VisitUnits(cursor, 21, 10, none), 30);
    EXPECT_TRUE(file.Reads.empty());

    EXPECT_EQ(units.VisitUnits(cursor, 1, 10,
                               [&](int32_t unitNo, std::span<const uint8_t>) {
                                   if (unitNo == 5) units.FreeAllBuffers();
                                   return false;
                               }),
              10);
    file.Reads.clear();
    EXPECT_EQ(units.VisitUnits(cursor, 11, 10, none), 20);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(11, 30)}));
}

// The units a visit asks to keep (a filter's passing records) serve the
// walk that comes back to them without a read, each miss still taking the
// change check, and are trusted exactly as the kept window is.
TEST_F(BufferedFile, UnitsAVisitKeptServeLaterMissesUntilAWriteOrADrop) {
    SetUpWindowWalk(30, 3);
    const auto keepAll = [&] {
        EXPECT_EQ(
            units.VisitUnits(cursor, 1, kUnbatched, [](int32_t, std::span<const uint8_t>) { return true; }),
            30);
        file.Reads.clear();
        cursor.ReadLocks = 0;
    };
    keepAll();
    WalkForward(1, 28);
    EXPECT_TRUE(file.Reads.empty());
    EXPECT_EQ(cursor.ReadLocks, 3);  // 10 units, 4 per read-ahead

    // Any write of the file ends them.
    units.FreeAllBuffers();
    keepAll();
    Modify(2, 0xAB);
    EXPECT_TRUE(units.FlushBuffers(false));
    file.Reads.clear();
    EXPECT_EQ(FirstByte(4), 4);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(4, 1)}));

    // Another writer's change is found when the cache is dropped: so are they.
    units.FreeAllBuffers();
    keepAll();
    file.Bytes[static_cast<size_t>(fixtures::TUnitFile::kHeaderSize + 6 * kUnitSize)] = 0xCD;
    units.FreeAllBuffers();
    EXPECT_EQ(FirstByte(7), 0xCD);
    EXPECT_EQ(file.Reads.size(), 1u);
}

TEST_F(BufferedFile, ReadAheadKeepsModifiedAndPinnedUnitsAndRefreshesCleanOnes) {
    units.MaxBuffers = 64;
    units.ResetCache();
    FillUnits(file, units, 20);
    cursor.ReadAhead = 8;
    Modify(5, 0xA5);
    TBuffer* pinned = Get(6);
    EXPECT_EQ(FirstByte(7), 7);
    file.Bytes.assign(file.Bytes.size(), 0x77);  // another process rewrote the file
    units.ReleaseBuffer(Get(10, TReadDirection::Backward));
    EXPECT_EQ(FirstByte(5), 0xA5);
    EXPECT_EQ(pinned->Data()[0], 6);
    EXPECT_EQ(FirstByte(7), 0x77);
    units.ReleaseBuffer(pinned);
}

// A walk in an index's order names the records it reaches next: a miss reads
// them too, one read per span no wider than a read-ahead window, caching only
// the units named and skipping what is cached or past the count; a read
// without read-ahead takes none of them.
TEST_F(BufferedFile, TheUnitsACursorReachesNextAreReadWithAMissInWindowWideSpans) {
    units.MaxBuffers = 64;
    units.ResetCache();
    FillUnits(file, units, 40);
    units.ReleaseBuffer(Get(5));
    cursor.Ahead = {30, 12, 14, 5, 41, 12, 20};
    file.Reads.clear();
    units.ReleaseBuffer(Get(10, TReadDirection::None));
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(10, 1)}));

    units.FreeAllBuffers();
    units.ReleaseBuffer(Get(5));
    file.Reads.clear();
    cursor.ReadLocks = 0;
    TBuffer* requested = Get(10, TReadDirection::Forward);
    EXPECT_EQ(requested->Data()[0], 10);
    units.ReleaseBuffer(requested);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(10, 1), Units(12, 3), Units(20, 1), Units(30, 1)}));
    EXPECT_FALSE(units.IsCached(13));
    for (const int32_t n : {5, 12, 14, 20, 30}) EXPECT_EQ(FirstByte(n), n);
    EXPECT_EQ(file.Reads.size(), 4u);
    EXPECT_EQ(cursor.ReadLocks, 1);  // the miss's: the units ahead are read under it

    // No more of them than the window leaves room for: 8 units, 1 of them the requested.
    units.FreeAllBuffers();
    cursor.Ahead = {21, 23, 25, 27, 29, 31, 33, 35, 37, 39};
    file.Reads.clear();
    units.ReleaseBuffer(Get(10, TReadDirection::Forward));
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(10, 1), Units(21, 7), Units(29, 5)}));
    EXPECT_TRUE(units.IsCached(33));
    EXPECT_FALSE(units.IsCached(35));

    // Within the window, a gap of more than a page's worth of bytes is not read through.
    units.FreeAllBuffers();
    units.UnitSize = 1024;
    FillUnits(file, units, 40);
    cursor.Ahead = {12, 18, 23};
    file.Reads.clear();
    units.ReleaseBuffer(Get(10, TReadDirection::Forward));
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(10, 1), Units(12, 1), Units(18, 6)}));
}

// A read-ahead takes in no more of the units a walk reaches next than the
// cache keeps until it reaches them: a modified unit is not given up for a
// unit read, so a cache mostly holding unwritten changes (a result just
// filled) has room for a few only. Named past that room, each unit would
// push out one the same miss took in, the walk's next, and every step would
// miss and read its next units again.
TEST_F(BufferedFile, AReadAheadNamesNoMoreUnitsThanTheCleanRoomOfTheCacheKeeps) {
    struct TCase {
        int32_t Modified;  // of a cache of 16 units
        int32_t Misses;    // of a walk stopping at 20 units, every other one
    };
    // The requested unit and 7 ahead, or all that 4 clean buffers keep: it and 3 ahead.
    for (const TCase& c : {TCase{0, 3}, TCase{12, 5}}) {
        SCOPED_TRACE(c.Modified);
        units.FreeAllBuffers();
        units.MaxBuffers = 16;
        units.ReadAheadLimit = 8;
        units.ResetCache();
        FillUnits(file, units, 80);
        for (int32_t n = 1; n <= c.Modified; ++n) Modify(80 - n, 0xA5);
        file.Reads.clear();
        cursor.ReadLocks = 0;
        for (int32_t n = 1; n <= 39; n += 2) {
            cursor.Ahead.clear();
            for (int32_t next = n + 2; next <= 39; next += 2) cursor.Ahead.push_back(next);
            TBuffer* buffer = Get(n, TReadDirection::Forward);
            EXPECT_EQ(buffer->Data()[0], n);
            units.ReleaseBuffer(buffer);
        }
        EXPECT_EQ(cursor.ReadLocks, c.Misses);
        // No unit of the walk is read twice.
        std::vector<int32_t> timesRead(41, 0);
        for (const TTransfer& read : file.Reads) {
            const auto first =
                static_cast<int32_t>((read.Offset - fixtures::TUnitFile::kHeaderSize) / kUnitSize);
            for (int32_t n = first + 1; n <= first + read.Count / kUnitSize && n <= 40; ++n) ++timesRead[n];
        }
        for (int32_t n = 1; n <= 39; n += 2) EXPECT_EQ(timesRead[n], 1) << n;
        EXPECT_EQ(units.ModifiedCount(), c.Modified);
    }
}

// In unit order whether the modified units lie close together or far apart.
TEST_F(BufferedFile, FlushWritesOneRunOfConsecutiveUnitsPerWrite) {
    struct TCase {
        std::vector<int32_t> Modified;
        std::vector<TTransfer> Writes;
    };
    const TCase cases[] = {
        {{9, 4, 3, 5}, {Units(3, 3), Units(9, 1)}},
        {{40, 2, 23, 1}, {Units(1, 2), Units(23, 1), Units(40, 1)}},
    };
    for (const TCase& c : cases) {
        file.Writes.clear();
        units.MaxBuffers = 48;
        units.ResetCache();
        units.FreeAllBuffers();
        FillUnits(file, units, 40);
        for (int32_t n : c.Modified) Modify(n, uint8_t(0xC0 + n));
        Get(7)->SetModified(false);  // read, pinned and clean: not written
        EXPECT_TRUE(units.FlushBuffers(false));
        EXPECT_EQ(file.Writes, c.Writes);
        for (int32_t n : c.Modified) EXPECT_EQ(DiskByte(n), 0xC0 + n);
        EXPECT_EQ(DiskByte(6), 6);
        EXPECT_FALSE(units.FlushBuffers(false));  // nothing left to write
        EXPECT_EQ(file.Writes.size(), c.Writes.size());
    }
}

TEST_F(BufferedFile, ALongRunIsWrittenInBoundedWrites) {
    constexpr int32_t kUnits = 600;
    units.MaxBuffers = kUnits;
    units.ResetCache();
    FillUnits(file, units, kUnits);
    for (int32_t n = 1; n <= kUnits; ++n) Modify(n, uint8_t(n * 7));
    EXPECT_TRUE(units.FlushBuffers(false));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(1, 256), Units(257, 256), Units(513, 88)}));
    for (int32_t n = 1; n <= kUnits; ++n) EXPECT_EQ(DiskByte(n), uint8_t(n * 7)) << n;
}

TEST_F(BufferedFile, ABufferGrownAgainReadsZeroWhereItHeldBytesBefore) {
    FillUnits(file, units, 1);
    TBuffer* buffer = Get(1);
    ASSERT_EQ(buffer->Size(), kUnitSize);
    const std::vector<uint8_t> zeros(kUnitSize, 0);
    for (int32_t kept : {0, kUnitSize / 2}) {
        Modify(1, 0xAB);
        buffer->SetSize(kept);
        buffer->SetSize(kUnitSize);
        EXPECT_TRUE(std::equal(buffer->Data() + kept, buffer->Data() + kUnitSize, zeros.begin())) << kept;
        EXPECT_TRUE(std::all_of(buffer->Data(), buffer->Data() + kept, [](uint8_t b) { return b == 0xAB; }));
    }
    // Cleared while shrunk, then grown past its allocation: no byte of before shows.
    Modify(1, 0xCD);
    buffer->SetSize(kUnitSize / 4);
    buffer->Clear(0);
    buffer->SetSize(4 * kUnitSize);
    EXPECT_TRUE(
        std::all_of(buffer->Data(), buffer->Data() + 4 * kUnitSize, [](uint8_t b) { return b == 0; }));
    units.ReleaseBuffer(buffer);
}

TEST_F(BufferedFile, ACachedUnitTakesOnePieceOfUnitMemoryForItsBufferAndItsBytes) {
    FillUnits(file, units, 2);
    const auto piecesTaken = [] { return TUnitMemory::Shared().Counts().PiecesTaken; };
    const uint64_t before = piecesTaken();
    const int64_t madeBefore = units.BuffersMade();
    TBuffer* read = Get(1);
    TBuffer* appended = Get(3);
    EXPECT_EQ(units.BuffersMade() - madeBefore, 2);
    EXPECT_EQ(piecesTaken() - before, 2u);
    EXPECT_EQ(read->Data()[0], 1);
    EXPECT_TRUE(appended->SameData(std::vector<uint8_t>(kUnitSize, 0).data()));

    // Grown past the room it was made with, a buffer takes a piece for its bytes, which it keeps.
    read->SetData(std::vector<uint8_t>(kUnitSize, 0x5A).data());
    read->SetSize(3 * kUnitSize);
    EXPECT_EQ(piecesTaken() - before, 3u);
    EXPECT_TRUE(std::all_of(read->Data(), read->Data() + kUnitSize, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::all_of(read->Data() + kUnitSize, read->Data() + 3 * kUnitSize,
                            [](uint8_t b) { return b == 0; }));
    units.ReleaseBuffer(read);
    units.ReleaseBuffer(appended);
}

TEST_F(BufferedFile, AModifiedPinnedUnitIsACorruptionUnlessPinsAreAllowed) {
    FillUnits(file, units, 4);
    Modify(1, 0x11);
    TBuffer* pinned = Get(2);
    std::vector<uint8_t> data(kUnitSize, 0x22);
    pinned->SetData(data.data());
    ExpectEngineError(ZELTRA_FILECORRUPT, [&] { units.FlushBuffers(false); });
    EXPECT_TRUE(units.FlushBuffers(true));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(1, 1)}));
    EXPECT_TRUE(pinned->Modified());
    units.ReleaseBuffer(pinned);
}

TEST_F(BufferedFile, AFailedWriteLeavesItsUnitsModified) {
    FillUnits(file, units, 4);
    Modify(2, 0x22);
    Modify(3, 0x33);
    file.FailWrites = true;
    ExpectEngineError(ZELTRA_WRITEERR, [&] { units.FlushBuffers(false); });
    for (int32_t n : {2, 3}) {
        TBuffer* buffer = Get(n);
        EXPECT_TRUE(buffer->Modified());
        units.ReleaseBuffer(buffer);
    }
    // Making room tries to write them again instead of dropping them.
    units.MaxBuffers = 1;
    ExpectEngineError(ZELTRA_WRITEERR, [&] { units.TrimCache(); });
    EXPECT_TRUE(units.IsCached(2));
    EXPECT_TRUE(units.IsCached(3));

    EXPECT_EQ(units.ModifiedCount(), 2);

    file.FailWrites = false;
    EXPECT_TRUE(units.FlushBuffers(false));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(2, 2)}));
    EXPECT_EQ(DiskByte(2), 0x22);
    EXPECT_EQ(DiskByte(3), 0x33);
    EXPECT_EQ(units.ModifiedCount(), 0);
}

// The count of modified units is kept as buffers change, not by walking the
// cache: it must follow every way a unit turns modified, clean or leaves.
TEST_F(BufferedFile, TheModifiedCountIsTheNumberOfModifiedCachedUnits) {
    units.MaxBuffers = 4;
    units.ResetCache();
    FillUnits(file, units, 12);
    const auto expectCount = [&](std::ptrdiff_t count) {
        EXPECT_EQ(units.ModifiedCount(), count);
        EXPECT_EQ(std::ssize(units.ModifiedUnits()), count);
    };
    Modify(1, 0x11);
    Modify(2, 0x22);
    Modify(2, 0x23);
    expectCount(2);
    // Room made in a full cache, by dropping clean units or writing modified ones.
    for (int32_t n = 3; n <= 12; ++n) {
        EXPECT_EQ(FirstByte(n), n);
        expectCount(std::ssize(units.ModifiedUnits()));
    }
    units.ReleaseBuffer(Get(13));  // appended: modified until written
    EXPECT_GE(units.ModifiedCount(), 1);
    expectCount(std::ssize(units.ModifiedUnits()));
    EXPECT_TRUE(units.FlushBuffers(false));
    expectCount(0);

    // A unit dropped while pinned leaves the count, whatever is done to it afterwards.
    Modify(4, 0x44);
    TBuffer* pinned = Get(5);
    pinned->SetData(std::vector<uint8_t>(kUnitSize, 0x55).data());
    expectCount(2);
    units.FreeAllBuffers();
    expectCount(0);
    pinned->SetModified(false);
    expectCount(0);
    pinned->SetData(std::vector<uint8_t>(kUnitSize, 0x56).data());
    units.ReleaseBuffer(pinned);
    expectCount(0);
    Modify(6, 0x66);
    expectCount(1);
}

// Units of a file whose buffers refuse to take in the image of one unit, as
// a damaged page's does.
class TRefusingFile : public fixtures::TUnitFile {
public:
    using TUnitFile::TUnitFile;
    int32_t Refused = 0;

    std::unique_ptr<TBuffer> NewBuffer() override { return std::make_unique<TRefusingBuffer>(*this); }

private:
    class TRefusingBuffer : public TBuffer {
    public:
        explicit TRefusingBuffer(TRefusingFile& file) : TBuffer(file), file_(file) {}
        void TakeIn(int32_t indexNo, const uint8_t* image) override {
            if (UnitNumber() == file_.Refused) throw std::runtime_error("damaged unit");
            TBuffer::TakeIn(indexNo, image);
        }

    private:
        const TRefusingFile& file_;
    };
};

// A unit that could not be taken in leaves nothing cached, whether it came
// into a new buffer or into the buffer of the oldest unit, which is gone.
TEST_F(BufferedFile, AUnitThatCannotBeTakenInLeavesNothingCached) {
    TRefusingFile refusing(file, table, kUnitSize, /*maxBuffers=*/2, /*readAheadLimit=*/1);
    FillUnits(file, refusing, 8);
    const auto firstByte = [&](int32_t unitNo) {
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(refusing.GetBuffer(nullptr, 0, unitNo, false, TReadDirection::None, buffer));
        const uint8_t byte = buffer->Data()[0];
        refusing.ReleaseBuffer(buffer);
        return byte;
    };
    refusing.Refused = 1;
    EXPECT_THROW(firstByte(1), std::runtime_error);
    EXPECT_EQ(refusing.CachedCount(), 0);
    EXPECT_EQ(firstByte(2), 2);
    EXPECT_EQ(firstByte(3), 3);

    refusing.Refused = 4;
    EXPECT_THROW(firstByte(4), std::runtime_error);
    EXPECT_FALSE(refusing.IsCached(4));
    EXPECT_FALSE(refusing.IsCached(2));
    EXPECT_TRUE(refusing.IsCached(3));
    EXPECT_EQ(refusing.CachedCount(), 1);

    refusing.Refused = 0;
    EXPECT_EQ(firstByte(4), 4);
    EXPECT_EQ(firstByte(2), 2);
    EXPECT_EQ(refusing.CachedCount(), 2);
}

TEST_F(BufferedFile, EvictsTheLeastRecentlyUsedCleanUnit) {
    FillUnits(file, units, 10);
    for (int32_t n : {1, 2, 3, 4, 1}) FirstByte(n);
    FirstByte(5);
    EXPECT_FALSE(units.IsCached(2));
    for (int32_t n : {1, 3, 4, 5}) EXPECT_TRUE(units.IsCached(n));

    // Every unit modified: outside a transaction they are written to make room.
    for (int32_t n : {3, 4, 5, 1}) Modify(n, 0x5A);
    file.Writes.clear();
    FirstByte(6);
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(1, 1), Units(3, 3)}));
    EXPECT_FALSE(units.IsCached(3));
    EXPECT_EQ(units.CacheLimit(), 4);

    // A read-ahead window leaves its far end least recent.
    units.FreeAllBuffers();
    cursor.ReadAhead = 4;
    units.ReleaseBuffer(Get(5, TReadDirection::Forward));
    FirstByte(1);
    EXPECT_FALSE(units.IsCached(8));
    for (int32_t n : {5, 6, 7}) EXPECT_TRUE(units.IsCached(n));
}

// A walk is handed the unit after the one it had from the chain's order;
// a unit that meanwhile left the cache, or whose buffer now holds another
// unit, is read again, never taken from the buffer it had.
TEST_F(BufferedFile, AWalkInterruptedByEvictionsAndDropsReadsEveryUnitAsTheFileHoldsIt) {
    SetUpWindowWalk(4, 1);
    // Room for one read-ahead only: misses elsewhere take the units ahead of the walk.
    units.MaxBuffers = 4;
    units.ResetCache();
    const auto interrupt = [&](int32_t n) {
        switch (n % 5) {
            case 1:  // two misses elsewhere take the least recent buffers, those ahead of the walk
                for (const int32_t other : {30 + n % 3, 36 - n % 3}) EXPECT_EQ(FirstByte(other), other);
                break;
            case 2:
                units.FreeAllBuffers();
                break;
            case 3:  // the unit ahead changed in the cache
                Modify(n + 1, uint8_t(n + 101));
                break;
            default:
                break;
        }
    };
    for (int32_t n = 1; n <= 24; ++n) {
        TBuffer* buffer = Get(n, TReadDirection::Forward);
        const uint8_t expected = n % 5 == 4 ? uint8_t(n + 100) : uint8_t(n);
        EXPECT_EQ(buffer->Data()[0], expected) << n;
        EXPECT_EQ(buffer->UnitNumber(), n);
        EXPECT_TRUE(units.IsCached(n)) << n;
        units.ReleaseBuffer(buffer);
        interrupt(n);
    }
}

TEST_F(BufferedFile, TheCacheGrowsWhenNothingMayBeWrittenAndTrimsBack) {
    FillUnits(file, units, 12);
    std::vector<TBuffer*> pinned;
    for (int32_t n = 1; n <= 4; ++n) pinned.push_back(Get(n));
    pinned.push_back(Get(5));
    EXPECT_EQ(units.CacheLimit(), 8);
    for (TBuffer* buffer : pinned) units.ReleaseBuffer(buffer);

    // Inside a transaction modified units stay in memory.
    table.Transaction = true;
    for (int32_t n = 1; n <= 8; ++n) Modify(n, 0x70);
    FirstByte(9);
    EXPECT_TRUE(file.Writes.empty());
    EXPECT_EQ(units.CacheLimit(), 12);
    EXPECT_EQ(units.CachedCount(), 9);

    // Trimming inside the transaction writes nothing and frees only clean units.
    units.TrimCache();
    EXPECT_TRUE(file.Writes.empty());
    EXPECT_EQ(units.CachedCount(), 8);
    EXPECT_FALSE(units.IsCached(9));

    table.Transaction = false;
    FirstByte(8);  // the most recent: kept
    units.TrimCache();
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(1, 8)}));
    EXPECT_EQ(units.CachedCount(), 4);
    EXPECT_EQ(units.CacheLimit(), 4);
    EXPECT_TRUE(units.IsCached(8));
    EXPECT_FALSE(units.IsCached(1));
}

TEST_F(BufferedFile, ASearchForRoomFindsUnitsFreedSinceAFruitlessOne) {
    FillUnits(file, units, 20);
    table.Transaction = true;
    for (int32_t n = 1; n <= 4; ++n) Modify(n, 0x70);
    TBuffer* second = Get(2);
    units.ReleaseBuffer(second);
    TBuffer* fifth = Get(5);  // nothing free: the cache grows, and unit 5 stays pinned
    for (int32_t n = 6; n <= 8; ++n) Modify(n, 0x70);
    Modify(9, 0x70);  // a second fruitless search
    for (int32_t n = 10; n <= 12; ++n) Modify(n, 0x70);
    ASSERT_EQ(units.CacheLimit(), 12);
    ASSERT_EQ(units.CachedCount(), 12);

    // A modified unit made clean, then a pinned one let go: each makes room.
    second->SetModified(false);
    FirstByte(13);
    EXPECT_FALSE(units.IsCached(2));
    units.ReleaseBuffer(fifth);
    FirstByte(14);
    EXPECT_FALSE(units.IsCached(5));
    EXPECT_EQ(units.CacheLimit(), 12);
    EXPECT_TRUE(file.Writes.empty());
}

TEST_F(BufferedFile, AVersionNamesOneContentOfOneBufferOnly) {
    FillUnits(file, units, 8);
    TBuffer* first = Get(1);
    units.ReleaseBuffer(first);
    const uint64_t read = first->Version();
    units.ReleaseBuffer(Get(1));
    EXPECT_EQ(first->Version(), read);  // looking changes nothing
    Modify(1, 0x42);
    const uint64_t changed = first->Version();
    EXPECT_NE(changed, read);
    units.FlushBuffers(false);
    EXPECT_GT(first->Version(), changed);
    // Buffers taken over by other units never show a version seen before.
    for (int32_t n = 2; n <= 8; ++n) {
        TBuffer* buffer = Get(n);
        EXPECT_GT(buffer->Version(), changed);
        units.ReleaseBuffer(buffer);
    }
}

// A peek shows the cached buffer as a hit would hand it, but is no request
// and leaves the recently-used order: the unit peeked at still goes first.
TEST_F(BufferedFile, APeekShowsOnlyCachedUnitsAndLeavesTheCacheAsItWas) {
    FillUnits(file, units, 8);
    for (int32_t n = 1; n <= 4; ++n) FirstByte(n);
    TBuffer* oldest = Get(1);
    units.ReleaseBuffer(oldest);
    for (int32_t n = 2; n <= 4; ++n) FirstByte(n);
    const int64_t requests = units.UnitRequests();
    EXPECT_EQ(units.PeekCached(1), oldest);
    EXPECT_EQ(units.PeekCached(5), nullptr);
    EXPECT_EQ(units.UnitRequests(), requests);
    FirstByte(5);
    EXPECT_EQ(units.PeekCached(1), nullptr);
    ASSERT_NE(units.PeekCached(5), nullptr);
    EXPECT_EQ(units.PeekCached(5)->Data()[0], 5);
}

TEST_F(BufferedFile, AWindowWiderThanTheFreeRoomKeepsTheRequestedUnit) {
    FillUnits(file, units, 12);
    std::vector<TBuffer*> pinned{Get(1), Get(2), Get(3)};
    file.Reads.clear();
    cursor.ReadAhead = 4;
    TBuffer* requested = Get(5, TReadDirection::Forward);
    EXPECT_EQ(requested->UnitNumber(), 5);
    EXPECT_EQ(requested->Data()[0], 5);
    EXPECT_EQ(requested->UseCount(), 1);
    EXPECT_EQ(file.Reads, (std::vector<TTransfer>{Units(5, 4)}));
    units.ReleaseBuffer(requested);
    for (TBuffer* buffer : pinned) units.ReleaseBuffer(buffer);
}

TEST_F(BufferedFile, AFlushDuringAReadKeepsTheUnitsOfTheWindowModified) {
    FillUnits(file, units, 10);
    for (int32_t n : {1, 2, 4, 5}) Modify(n, uint8_t(0xB0 + n));
    cursor.ReadAhead = 4;
    // Units 3-6 are read; making room for 6 flushes, but 4 and 5 are in the
    // window and would be refreshed from their stale images once clean.
    units.ReleaseBuffer(Get(3, TReadDirection::Forward));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(1, 2)}));
    EXPECT_EQ(FirstByte(4), 0xB4);
    EXPECT_EQ(FirstByte(5), 0xB5);
    EXPECT_TRUE(units.FlushBuffers(false));
    EXPECT_EQ(DiskByte(4), 0xB4);
    EXPECT_EQ(DiskByte(5), 0xB5);
}

TEST_F(BufferedFile, AMissReportsATableChangedByOthers) {
    FillUnits(file, units, 4);
    FirstByte(1);
    cursor.ChangedByOthers = true;
    cursor.ReadLocks = 0;
    EXPECT_EQ(FirstByte(1), 1);  // a hit checks nothing
    EXPECT_EQ(cursor.ReadLocks, 0);

    TBuffer* buffer = nullptr;
    file.Reads.clear();
    EXPECT_FALSE(units.GetBuffer(&cursor, 0, 2, false, TReadDirection::None, buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(cursor.ReadLocks, 1);
    EXPECT_TRUE(file.Reads.empty());

    table.Strict = true;  // the session checks elsewhere
    EXPECT_EQ(FirstByte(2), 2);
    EXPECT_EQ(cursor.ReadLocks, 1);
}

TEST_F(BufferedFile, AShortReadIsAnErrorUnlessThisProcessAppendedUnits) {
    FillUnits(file, units, 4);
    units.UnitCount = 6;  // units 5 and 6 are counted but not on disk
    cursor.ReadAhead = 4;
    ExpectEngineError(ZELTRA_READERR, [&] { Get(4, TReadDirection::Forward); });
    EXPECT_EQ(units.CachedCount(), 0);

    file.Exclusive = true;
    table.ChangedFlag = true;
    units.ReleaseBuffer(Get(4, TReadDirection::Forward));
    EXPECT_EQ(units.CachedCount(), 1);  // only whole units read are cached
    ExpectEngineError(ZELTRA_FILECORRUPT, [&] { Get(5); });
}

TEST_F(BufferedFile, DroppingAndEmptyingWriteNothingBack) {
    FillUnits(file, units, 4);
    Modify(2, 0x99);
    units.FreeAllBuffers();
    EXPECT_EQ(units.CachedCount(), 0);
    EXPECT_TRUE(file.Writes.empty());
    EXPECT_EQ(FirstByte(2), 2);

    Modify(3, 0x33);
    table.ForceFlush = true;
    units.EmptyFile();
    EXPECT_EQ(file.Bytes.size(), static_cast<size_t>(fixtures::TUnitFile::kHeaderSize));
    EXPECT_EQ(file.DiskFlushes, 1);
    EXPECT_TRUE(table.ChangedFlag);
    // The file resets its count. No unit of the old contents is kept: written
    // back, it would land past the new end.
    units.UnitCount = 0;
    EXPECT_EQ(units.CachedCount(), 0);
    EXPECT_FALSE(units.FlushBuffers(false));
    EXPECT_EQ(file.Bytes.size(), static_cast<size_t>(fixtures::TUnitFile::kHeaderSize));
    units.UnitCount = 1;
    TBuffer* appended = Get(2);
    EXPECT_EQ(appended->Data()[0], 0);
    units.ReleaseBuffer(appended);
}

TEST_F(BufferedFile, AnAppendOverAUnitCachedPastALoweredCountTakesThatUnitsBuffer) {
    // An undo puts the header back under the units its write appended.
    for (int32_t n = 1; n <= 4; ++n) Modify(n, static_cast<uint8_t>(0x10 + n));
    EXPECT_EQ(units.UnitCount, 4);
    units.UnitCount = 2;
    const TBuffer* cached = units.PeekCached(3);
    ASSERT_NE(cached, nullptr);
    TBuffer* appended = Get(3);
    EXPECT_EQ(appended, cached);
    EXPECT_EQ(appended->Data()[0], 0);
    units.ReleaseBuffer(appended);
    EXPECT_EQ(units.UnitCount, 3);
    EXPECT_EQ(units.CachedCount(), 4);
    EXPECT_EQ(units.BuffersMade(), 4);
    EXPECT_TRUE(file.Writes.empty());
    const TBuffer* next = units.PeekCached(4);
    TBuffer* again = Get(4);
    EXPECT_EQ(again, next);
    EXPECT_EQ(again->Data()[0], 0);
    units.ReleaseBuffer(again);
    // Past every cached unit, an append takes the buffer of a clean one.
    TBuffer* past = Get(5);
    EXPECT_EQ(past->Data()[0], 0);
    units.ReleaseBuffer(past);
    EXPECT_EQ(units.UnitCount, 5);
    EXPECT_EQ(units.CachedCount(), 4);
    EXPECT_EQ(units.BuffersMade(), 4);
    EXPECT_TRUE(units.IsCached(5));
}

TEST_F(BufferedFile, AUnitPinnedWhileTheCacheIsDroppedStaysUntilReleased) {
    // A step holds pages when its next read finds the table changed by
    // another process: the cache is dropped, and the step releases what it
    // holds before it starts again.
    FillUnits(file, units, 4);
    TBuffer* held = Get(2);
    units.FreeAllBuffers();
    EXPECT_EQ(units.CachedCount(), 0);
    EXPECT_EQ(held->Data()[0], 2);
    units.ReleaseBuffer(held);
    EXPECT_EQ(FirstByte(2), 2);
    EXPECT_EQ(units.CachedCount(), 1);
}

TEST_F(BufferedFile, AnEmptiedFileTakesItsNewUnitsIntoTheBuffersOfItsDroppedOnes) {
    // A result table is emptied and filled again at every execution.
    FillUnits(file, units, 4);
    for (int32_t n = 1; n <= 4; ++n) FirstByte(n);
    Modify(3, 0x33);
    EXPECT_EQ(units.BuffersMade(), 4);
    units.EmptyFile();
    units.UnitCount = 0;
    EXPECT_EQ(units.CachedCount(), 0);
    EXPECT_EQ(units.SpareCount(), 4);
    for (int32_t n = 1; n <= 4; ++n) {
        // A spare holds nothing of the unit it held before.
        TBuffer* appended = Get(n);
        EXPECT_TRUE(std::ranges::all_of(std::span(appended->Data(), kUnitSize), [](uint8_t b) {
            return b == 0;
        })) << n;
        EXPECT_FALSE(appended->Modified()) << n;
        units.ReleaseBuffer(appended);
    }
    EXPECT_EQ(units.BuffersMade(), 4);
    EXPECT_EQ(units.SpareCount(), 0);
    EXPECT_EQ(units.ModifiedCount(), 0);
    Modify(2, 0x22);
    EXPECT_TRUE(units.FlushBuffers(false));
    EXPECT_EQ(file.Writes, (std::vector<TTransfer>{Units(2, 1)}));
    EXPECT_EQ(DiskByte(2), 0x22);
}

TEST_F(BufferedFile, SparesNeverOutnumberTheRoomOfTheCacheNorOutliveItsDropOrAPinnedUnit) {
    FillUnits(file, units, 12);
    // A transaction keeps every unit it changed: the cache grows past its limit.
    table.Transaction = true;
    for (int32_t n = 1; n <= 10; ++n) Modify(n, 0x40);
    EXPECT_EQ(units.CachedCount(), 10);
    TBuffer* held = Get(11);
    units.EmptyFile();
    units.UnitCount = 0;
    // As many as a cache within its limit holds; the pinned one is no spare.
    EXPECT_EQ(units.SpareCount(), 4);
    for (int32_t n = 1; n <= 5; ++n) units.ReleaseBuffer(Get(n));
    EXPECT_EQ(held->Data()[0], 11);
    units.ReleaseBuffer(held);
    EXPECT_EQ(units.BuffersMade(), 12);

    table.Transaction = false;
    units.EmptyFile();
    units.UnitCount = 0;
    EXPECT_EQ(units.SpareCount(), 4);
    // A lower limit leaves room for fewer.
    units.MaxBuffers = 3;
    units.ReleaseBuffer(Get(1));
    units.ReleaseBuffer(Get(2));
    EXPECT_EQ(units.SpareCount(), 2);
    units.TrimCache();
    EXPECT_EQ(units.CachedCount(), 2);
    EXPECT_EQ(units.SpareCount(), 1);

    // Closing and opening again keep none.
    units.FreeAllBuffers();
    EXPECT_EQ(units.SpareCount(), 0);
    units.UnitCount = 0;
    units.ReleaseBuffer(Get(1));
    units.EmptyFile();
    EXPECT_EQ(units.SpareCount(), 1);
    units.ResetCache();
    EXPECT_EQ(units.SpareCount(), 0);
    EXPECT_EQ(units.BuffersMade(), 13);
}

TEST(BufferedFileCacheLimit, IsTheBudgetOverTheUnitCostWithinTheCountCap) {
    const int32_t cost = 100 + static_cast<int32_t>(sizeof(TBuffer));
    struct Case {
        int32_t Budget, MaxCount, UnitDataSize, Expected;
    };
    for (Case c : {Case{cost * 10, 8192, 100, 10}, Case{cost * 10, 6, 100, 6}, Case{10, 8192, 100, 1},
                   Case{32768, 16, 0, 16}}) {
        struct TLimit : TBufferedFile {
            static int32_t Of(Case c) { return CacheLimitFor(c.Budget, c.MaxCount, c.UnitDataSize); }
        };
        EXPECT_EQ(TLimit::Of(c), c.Expected);
    }
}

}  // namespace
}  // namespace zeltra
