/*
 * Tests a bitmap that holds one bit per record, numbered from 1, in 32-bit words grouped into
 * blocks. Small cases with hand-worked answers cover sizes, searches, read-ahead spans and the
 * combining operations. Larger ones use random data and compare the bitmap with a plain model: a
 * slot-by-slot walk for spans, a vector of flags for the rest. The last tests also watch how many
 * words are held, since blocks all set or all clear should need none. A size has to be set before
 * records are included, as numbers beyond it are ignored.
 */
#include "engine/foundation/values/records_bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace zeltra {
namespace {

// The size goes first: including a record in a bitmap that does not reach it would have no effect.
// Numbers outside 1 to size may be passed on purpose and simply leave no bit.
TRecordsBitmap BitmapWith(int32_t size, std::initializer_list<int32_t> records) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(size);
    for (int32_t r : records) bitmap.Include(r);
    return bitmap;
}

TEST(RecordsBitmap, LayoutAtWordBoundaries) {
    struct Case {
        int32_t Size, WordCount, LastBits;
    };
    // The word count is the size divided by 32, rounded up, and LastBits is the remainder, with 0
    // meaning that the last word is full. Size 40 takes 2 words, uses 8 bits of the second and has
    // a BitCount of 64.
    for (Case c : {Case{1, 1, 1}, Case{31, 1, 31}, Case{32, 1, 0}, Case{33, 2, 1}, Case{40, 2, 8},
                   Case{64, 2, 0}, Case{65, 3, 1}}) {
        SCOPED_TRACE(c.Size);
        TRecordsBitmap bitmap;
        bitmap.SetSize(c.Size);
        EXPECT_EQ(bitmap.WordCount(), c.WordCount);
        EXPECT_EQ(bitmap.LastBits(), c.LastBits);
        EXPECT_EQ(bitmap.BitCount(), c.WordCount * 32);
        bitmap.SetAll();
        EXPECT_EQ(bitmap.CountSet(), c.Size);
        EXPECT_TRUE(bitmap.IsSet(c.Size));
        EXPECT_FALSE(bitmap.IsSet(c.Size + 1));  // unused bits of the last word stay clear
        uint32_t lastWord = bitmap.Word(c.WordCount - 1);
        // A full last word needs its own branch, since the mask formula would give 0 for LastBits
        // 0. For size 40 the mask is (1 << 8) - 1, or 0xFF.
        EXPECT_EQ(lastWord, c.LastBits == 0 ? 0xFFFFFFFFu : (1u << c.LastBits) - 1);
        // Flipping whole words would turn on the unused bits of the last one, so a count of 0
        // shows that they were masked off again.
        bitmap.Invert();
        EXPECT_EQ(bitmap.CountSet(), 0);
        // The second inversion sets the records again, so that ClearAll has something to clear.
        bitmap.Invert();
        bitmap.ClearAll();
        EXPECT_EQ(bitmap.CountSet(), 0);
    }
}

TEST(RecordsBitmap, NumbersOutsideTheRecordsAreIgnored) {
    // Only 40 is taken. 41 and 64 would still fit in the second word, so the limit has to be the
    // size and not the room in the words.
    TRecordsBitmap bitmap = BitmapWith(40, {0, -3, 41, 64, 40});
    EXPECT_EQ(bitmap.CountSet(), 1);
    EXPECT_FALSE(bitmap.IsSet(0));
    EXPECT_FALSE(bitmap.IsSet(41));
    // Excluding number 0 must do nothing, and above all must not reach a bit before the first
    // word.
    bitmap.Exclude(0);
    bitmap.Exclude(40);
    EXPECT_EQ(bitmap.CountSet(), 0);
}

TEST(RecordsBitmap, FindNextAndPriorStepOverSetRecords) {
    const TRecordsBitmap bitmap = BitmapWith(100, {5, 40, 41});
    struct Case {
        bool Forward;
        int32_t From, Count;
        bool Found;
        int32_t Result;
    };
    // A search starts beside From and stops at the Count-th set record on its way, so From itself
    // is not counted: from 5 the next is 40. A start outside the records is allowed, as in prior
    // from 500 with count 3, which passes 41 and 40 and ends at 5. A count of 0 finds nothing.
    for (Case c : {Case{true, 0, 1, true, 5}, Case{true, 0, 3, true, 41}, Case{true, 0, 4, false, 0},
                   Case{true, 5, 1, true, 40}, Case{true, 41, 1, false, 41}, Case{true, -7, 1, true, 5},
                   Case{true, 100, 1, false, 100}, Case{true, 0, 0, false, 0}, Case{false, 41, 2, true, 5},
                   Case{false, 1, 1, false, 1}, Case{false, 101, 1, true, 41}, Case{false, 500, 3, true, 5},
                   Case{false, 41, 3, false, 41}, Case{false, 40, 1, true, 5}}) {
        SCOPED_TRACE(::testing::Message()
                     << (c.Forward ? "next" : "prior") << " from " << c.From << " count " << c.Count);
        // The search writes its result into this variable, so it works on a copy. When nothing is
        // found the start must still be there, which is why the failing cases expect From again.
        int32_t recordNo = c.From;
        bool found = c.Forward ? bitmap.FindNext(recordNo, c.Count) : bitmap.FindPrior(recordNo, c.Count);
        EXPECT_EQ(found, c.Found);
        EXPECT_EQ(recordNo, c.Result);
    }
}

TEST(RecordsBitmap, AReadAheadSpanJoinsSetRecordsAcrossShortGapsOnly) {
    // With MaxCount 8 a gap of up to 4 clear slots is read through.
    const TRecordsBitmap bitmap = BitmapWith(40, {10, 11, 14, 19, 30, 31, 32, 33, 34, 35, 36, 37, 38});
    struct Case {
        int32_t From, MaxCount;
        bool Forward;
        int32_t Span;
    };
    // From 14 onward the slots 15 to 18 are a gap of 4, so 19 joins and the span is 6; the gap
    // after 19 is too long. Going back from 14, the span takes in 11 and 10 and is 5. The starting
    // slot counts even when it is clear, as 40 is, and the span is 1 even for a limit of 0.
    for (Case c : {Case{10, 8, true, 8}, Case{14, 8, true, 6}, Case{19, 8, true, 1}, Case{30, 8, true, 8},
                   Case{38, 8, true, 1}, Case{40, 8, true, 1}, Case{14, 8, false, 5}, Case{10, 8, false, 1},
                   Case{30, 0, true, 1}, Case{30, 3, true, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.From << " max " << c.MaxCount << (c.Forward ? " on" : " back"));
        EXPECT_EQ(bitmap.ReadAheadSpan(c.From, c.MaxCount, c.Forward), c.Span);
    }
}

TEST(RecordsBitmap, AReadAheadSpanCountsWholeWordsAsTheirSlotsDo) {
    // Set 1-100 and 141-200: full words, a word half set, empty words, a short last word.
    TRecordsBitmap bitmap;
    bitmap.SetSize(200);
    bitmap.SetAll();
    for (int32_t r = 101; r <= 140; ++r) bitmap.Exclude(r);
    struct Case {
        int32_t From, MaxCount;
        bool Forward;
        int32_t Span;
    };
    // The 40 clear slots from 101 to 140 are read through only if the limit allows such a gap.
    // With 120 the longest gap is 120 / 4 + 2 = 32, so the span from 1 ends at 100. With 160 it is
    // 42, so the span crosses and fills its limit of 160.
    for (Case c : {Case{1, 64, true, 64}, Case{1, 1000, true, 200}, Case{1, 100, true, 100},
                   Case{1, 120, true, 100}, Case{1, 160, true, 160}, Case{33, 40, true, 40},
                   Case{37, 70, true, 64}, Case{130, 64, true, 64}, Case{101, 1000, true, 100},
                   Case{200, 1000, false, 200}, Case{150, 100, false, 10}, Case{96, 200, false, 96},
                   Case{160, 1000, false, 160}, Case{128, 50, false, 1}, Case{128, 200, false, 128}}) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.From << " max " << c.MaxCount << (c.Forward ? " on" : " back"));
        EXPECT_EQ(bitmap.ReadAheadSpan(c.From, c.MaxCount, c.Forward), c.Span);
    }
}

// The span as its definition walks it: slot by slot, a gap counted once a set slot ends it.
int32_t WalkedReadAheadSpan(const TRecordsBitmap& bitmap, int32_t from, int32_t maxCount, bool forward) {
    // Integer division rounds down, so limits 8 to 11 all allow a gap of 4.
    const int32_t longestGap = maxCount / 4 + 2;
    // The starting slot is counted without looking at it, so it may be clear or lie outside the
    // bitmap.
    int32_t count = 1;
    int32_t gap = 0;
    // The bounds apply to the slot beside the start. From 0 the forward walk enters at slot 1,
    // while from -1 it would begin at slot 0 and ends at once; the far end works the same way
    // backward.
    for (int32_t n = from + (forward ? 1 : -1); count < maxCount && n >= 1 && n <= bitmap.Size();
         n += forward ? 1 : -1) {
        if (bitmap.IsSet(n)) {
            // The gap is added together with the set slot that ends it, so clear slots at the tail
            // of a walk are left out of the span.
            count += gap + 1;
            gap = 0;
        } else if (++gap > longestGap) {
            break;
        }
    }
    // A gap added in one go can carry the count past the limit: 5 counted, a gap of 4 and one more
    // slot make 10 where 8 is allowed. The lower bound keeps the answer at 1 for a limit of 0.
    return std::max(std::min(count, maxCount), 1);
}

TEST(RecordsBitmap, AReadAheadSpanStopsAtWordEdgesTheBitmapsEndsAndItsLimit) {
    // Set: 1-64 (two full words), 96-100 (a run from the third word into the fourth) and 121-130 (up to
    // the fourth word's end and through the last, short word).
    TRecordsBitmap bitmap;
    bitmap.SetSize(130);
    for (const auto& [from, to] : {std::pair{1, 64}, std::pair{96, 100}, std::pair{121, 130}})
        for (int32_t n = from; n <= to; ++n) bitmap.Include(n);
    // The cases come in pairs around a limit. From 90 with 12, the 5 clear slots 91 to 95 are
    // crossed and the span is 11; from 89 there are 6 and it is 1. Back from 121 the gap is 20
    // slots, which 72 allows (72 / 4 + 2 = 20) and 68 does not (19).
    struct Case {
        int32_t From, MaxCount;
        bool Forward;
        int32_t Span;
    };
    // A gap of MaxCount / 4 + 2 clear slots is read through, one more is not: 4 at 8, 5 at 12, 18 at 64.
    for (Case c : {Case{1, 0, true, 1},        Case{1, 1, true, 1},         Case{1, 2, true, 2},
                   Case{1, 64, true, 64},      Case{1, 1000, true, 130},    Case{30, 8, true, 8},
                   Case{61, 8, true, 4},       Case{64, 8, true, 1},        Case{64, 130, true, 67},
                   Case{70, 100, true, 61},    Case{94, 8, true, 7},        Case{95, 3, true, 3},
                   Case{100, 100, true, 31},   Case{110, 64, true, 21},     Case{121, 64, true, 10},
                   Case{129, 8, true, 2},      Case{130, 8, true, 1},       Case{131, 8, true, 1},
                   Case{-1, 8, true, 1},       Case{0, 8, true, 8},         Case{130, 1000, false, 130},
                   Case{131, 8, false, 8},     Case{132, 8, false, 1},      Case{96, 8, false, 1},
                   Case{96, 130, false, 96},   Case{121, 64, false, 1},     Case{121, 100, false, 26},
                   Case{1, 8, false, 1},       Case{2, 8, false, 2},        Case{65, 2, false, 2},
                   Case{100, 1, false, 1},     Case{66, 8, false, 8},       Case{90, 12, true, 11},
                   Case{89, 12, true, 1},      Case{121, 72, false, 26},    Case{121, 68, false, 1}}) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.From << " max " << c.MaxCount << (c.Forward ? " on" : " back"));
        EXPECT_EQ(bitmap.ReadAheadSpan(c.From, c.MaxCount, c.Forward), c.Span);
        // The walk has to give the hand-worked answer too, which backs its use as the reference in
        // the tests on random bitmaps and on whole blocks.
        EXPECT_EQ(WalkedReadAheadSpan(bitmap, c.From, c.MaxCount, c.Forward), c.Span);
    }
}

TEST(RecordsBitmap, AReadAheadSpanOfRandomRunsIsTheSpanOfASlotBySlotWalk) {
    // The seed is fixed so that a failing round comes up again when the test is run again.
    std::mt19937 random(110);
    for (int32_t round = 0; round < 200; ++round) {
        TRecordsBitmap bitmap;
        bitmap.SetSize(1 + static_cast<int32_t>(random() % 700));
        // Runs of set and clear slots, long and short, so that words are full, empty and mixed.
        for (int32_t n = 1; n <= bitmap.Size();) {
            // Runs are 1 to 5 or 1 to 90 slots long. The short ones leave gaps that can be read
            // through, the long ones can cover whole words.
            const int32_t run = 1 + static_cast<int32_t>(random() % (random() % 2 == 0 ? 5 : 90));
            const bool set = random() % 2 == 0;
            // This loop moves the outer loop's n, which has no step of its own. A run is at least
            // 1 long, so the outer loop always gets on, and the minimum keeps the last run inside
            // the bitmap.
            for (int32_t end = std::min(n + run, bitmap.Size() + 1); n < end; ++n)
                if (set) bitmap.Include(n);
        }
        for (int32_t probe = 0; probe < 20; ++probe) {
            // Starts run from 0 to one past the last record, so both positions just outside the
            // bitmap are tried.
            const int32_t from = static_cast<int32_t>(random() % static_cast<uint32_t>(bitmap.Size() + 2));
            const int32_t maxCount = static_cast<int32_t>(random() % 400);
            for (const bool forward : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "size " << bitmap.Size() << " from " << from << " max "
                                                  << maxCount << (forward ? " on" : " back"));
                ASSERT_EQ(bitmap.ReadAheadSpan(from, maxCount, forward),
                          WalkedReadAheadSpan(bitmap, from, maxCount, forward));
            }
        }
    }
}

TEST(RecordsBitmap, AReadAheadSpanReadsBlocksHeldWholeAsTheirSlots) {
    // Blocks all set or all clear hold no words (or words left from before): their slots count by the
    // block's state.
    constexpr int32_t kBlock = TRecordsBitmap::kBitsPerBlock;
    const auto includeRange = [](TRecordsBitmap& bitmap, int32_t from, int32_t to) {
        for (int32_t r = from; r <= to; ++r) bitmap.Include(r);
    };
    const auto excludeRange = [](TRecordsBitmap& bitmap, int32_t from, int32_t to) {
        for (int32_t r = from; r <= to; ++r) bitmap.Exclude(r);
    };
    struct Shape {
        const char* Name;
        std::function<void(TRecordsBitmap&)> Make;
    };
    // Each shape reaches its state by a different route, because a block can become all set or all
    // clear through one call or record by record. The lambdas refer to the two range helpers
    // above, so they can only be used while those are in scope.
    const Shape shapes[] = {
        {"all set", [](TRecordsBitmap& bitmap) { bitmap.SetAll(); }},
        {"set around a mixed block",
         [&](TRecordsBitmap& bitmap) {
             bitmap.SetAll();
             excludeRange(bitmap, kBlock + 10, kBlock + 50);
         }},
        {"clear around a mixed block",
         [&](TRecordsBitmap& bitmap) { includeRange(bitmap, kBlock + 10, kBlock + 50); }},
        {"cleared after being set record by record",
         [&](TRecordsBitmap& bitmap) {
             // After the clearing, only 41 records are set again. The other blocks must read as
             // clear even if words from the first step are still around.
             includeRange(bitmap, 1, bitmap.Size());
             bitmap.ClearAll();
             includeRange(bitmap, 2 * kBlock + 10, 2 * kBlock + 50);
         }},
    };
    for (const Shape& shape : shapes) {
        TRecordsBitmap bitmap;
        // The extra 100 records give a last block that is not filled by the size.
        bitmap.SetSize(3 * kBlock + 100);
        shape.Make(bitmap);
        // The starts lie near block edges and on either side of the mixed stretches. The limits go
        // from one whose spans stay short to 5000, which allows a gap of 1252 slots.
        for (const int32_t from :
             {1, 40, kBlock - 3, kBlock + 5, kBlock + 60, 2 * kBlock - 20, 2 * kBlock + 30, 3 * kBlock + 99})
            for (const int32_t maxCount : {8, 64, 200, 5000})
                for (const bool forward : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << shape.Name << " from " << from << " max " << maxCount
                                                      << (forward ? " on" : " back"));
                    EXPECT_EQ(bitmap.ReadAheadSpan(from, maxCount, forward),
                              WalkedReadAheadSpan(bitmap, from, maxCount, forward));
                }
    }
}

TEST(RecordsBitmap, TheFirstSetRecordBetweenTwoIsFoundEitherWayAcrossWords) {
    const TRecordsBitmap bitmap = BitmapWith(100, {1, 31, 32, 33, 64, 65, 100});
    struct Case {
        int32_t From, To, Found;
    };
    // Both ends are included, and the order of From and To gives the direction: between 63 and 2
    // going down, 33 is met first. To may lie outside the records, as 500 and -5 do, but a From
    // outside gives 0 even when set records lie between. Records start at 1, so 0 is free to mean
    // none.
    for (Case c : {Case{1, 100, 1}, Case{2, 100, 31}, Case{34, 100, 64}, Case{34, 63, 0}, Case{66, 99, 0},
                   Case{66, 500, 100}, Case{100, 1, 100}, Case{99, 1, 65}, Case{63, 34, 0}, Case{63, 2, 33},
                   Case{30, -5, 1}, Case{32, 32, 32}, Case{34, 34, 0}, Case{0, 100, 0}, Case{101, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "from " << c.From << " to " << c.To);
        EXPECT_EQ(bitmap.FirstSetBetween(c.From, c.To), c.Found);
    }
    // A bitmap whose size was never set has no records to look at and must still answer.
    EXPECT_EQ(TRecordsBitmap().FirstSetBetween(1, 10), 0);
}

// Over random bitmaps of a few words, against a slot-by-slot walk of what a
// span is: set records joined across gaps of at most a quarter of MaxCount and two.
TEST(RecordsBitmap, AReadAheadSpanIsTheSlotBySlotSpanOnRandomBitmaps) {
    std::mt19937 random(110);
    for (int32_t round = 0; round < 300; ++round) {
        TRecordsBitmap bitmap;
        const int32_t size = 1 + static_cast<int32_t>(random() % 200);
        bitmap.SetSize(size);
        // Each record is set with a chance of density in 32, from 1 to 30, so some rounds are
        // sparse and others nearly full, though none is filled or emptied on purpose.
        const uint32_t density = 1 + random() % 30;
        for (int32_t r = 1; r <= size; ++r)
            if (random() % 32 < density) bitmap.Include(r);
        const int32_t from = static_cast<int32_t>(random() % (size + 2));
        const int32_t maxCount = static_cast<int32_t>(random() % 80);
        const bool forward = random() % 2 == 0;
        // The drawn values go into the trace, as a failure could not be understood from the two
        // spans alone.
        SCOPED_TRACE(::testing::Message() << "size " << size << " from " << from << " max " << maxCount
                                          << (forward ? " on" : " back"));
        EXPECT_EQ(bitmap.ReadAheadSpan(from, maxCount, forward),
                  WalkedReadAheadSpan(bitmap, from, maxCount, forward));
    }
}

TEST(RecordsBitmap, FindStepsInsideAndAcrossFullWords) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(96);
    bitmap.SetAll();
    // Each search starts where the one before ended: 40 records on from 10 is 50, and 49 back from
    // 50 is 1. With every record set, the answer is plain addition or subtraction.
    int32_t recordNo = 10;
    ASSERT_TRUE(bitmap.FindNext(recordNo, 40));
    EXPECT_EQ(recordNo, 50);
    ASSERT_TRUE(bitmap.FindPrior(recordNo, 49));
    EXPECT_EQ(recordNo, 1);
    // One past the last record is a valid start for going back, and the last record is then the
    // first one met.
    recordNo = 97;
    ASSERT_TRUE(bitmap.FindPrior(recordNo, 1));
    EXPECT_EQ(recordNo, 96);
}

TEST(RecordsBitmap, ShrinkClearsRecordsCutOffAndGrowthAddsClearRecords) {
    TRecordsBitmap bitmap = BitmapWith(100, {50, 60, 61, 80});
    // Record 60 is now the last one and stays. 61 shares the second word with it, so its bit has
    // to be cleared in a word that is kept, while 80 goes with the third word.
    bitmap.SetSize(60);
    EXPECT_EQ(bitmap.CountSet(), 2);
    EXPECT_TRUE(bitmap.IsSet(50));
    EXPECT_TRUE(bitmap.IsSet(60));
    // Growing again would bring 61 and 80 back if the shrink had only changed the size.
    bitmap.SetSize(100);
    EXPECT_EQ(bitmap.CountSet(), 2);
    EXPECT_FALSE(bitmap.IsSet(61));
    EXPECT_FALSE(bitmap.IsSet(80));

    // Going through size 0 must forget the records as well, so the bitmap that grows from it
    // starts with none.
    bitmap.SetSize(0);
    EXPECT_EQ(bitmap.WordCount(), 0);
    EXPECT_EQ(bitmap.CountSet(), 0);
    bitmap.SetSize(70);
    EXPECT_EQ(bitmap.CountSet(), 0);
}

TEST(RecordsBitmap, AssignCopiesSizeAndBits) {
    const TRecordsBitmap source = BitmapWith(40, {1, 33, 40});
    TRecordsBitmap larger = BitmapWith(200, {2, 150});
    // The target takes over the size along with the bits, so it shrinks from 200 records to 40 and
    // loses its own 2 and 150.
    larger.Assign(source);
    EXPECT_EQ(larger.Size(), 40);
    EXPECT_EQ(larger.CountSet(), 3);
    EXPECT_TRUE(larger.IsSet(33));
    EXPECT_FALSE(larger.IsSet(2));
    larger.SetSize(200);
    EXPECT_FALSE(larger.IsSet(150));  // the copy left nothing of the old bits beyond the source

    // The target needs no size of its own before the copy.
    TRecordsBitmap empty;
    empty.Assign(source);
    EXPECT_EQ(empty.CountSet(), 3);
}

TEST(RecordsBitmap, AndOrCombineOnlyTheRecords) {
    TRecordsBitmap a = BitmapWith(40, {1, 5, 33, 40});
    const TRecordsBitmap b = BitmapWith(40, {5, 6, 40});
    TRecordsBitmap both;
    // AndWith changes the bitmap it is called on, so it works on a copy and leaves a as it was for
    // OrWith below.
    both.Assign(a);
    both.AndWith(b);
    EXPECT_EQ(both.CountSet(), 2);
    EXPECT_TRUE(both.IsSet(5));
    EXPECT_TRUE(both.IsSet(40));
    a.OrWith(b);
    // Records 1, 5, 33 and 40 joined with 5, 6 and 40 give five, as the shared ones count once.
    EXPECT_EQ(a.CountSet(), 5);

    // A shorter operand covers nothing of the words it lacks.
    TRecordsBitmap wide = BitmapWith(100, {5, 90});
    // Record 90 lies in a word that the shorter operand does not have and is treated as clear
    // there, so only 5 is left.
    wide.AndWith(BitmapWith(32, {5}));
    EXPECT_EQ(wide.CountSet(), 1);
    // Or with a shorter operand keeps what lies beyond it and here adds 7 to the 5.
    wide.OrWith(BitmapWith(10, {7}));
    EXPECT_EQ(wide.CountSet(), 2);
}

TEST(RecordsBitmap, LargeRandomBitmapAgreesWithANaiveModel) {
    // The size is 3 more than a multiple of 32, so the last word is only partly used.
    const int32_t size = 100'003;
    std::mt19937 random(20240611);
    // One extra flag lets the model be indexed by record number; flag 0 is not used.
    std::vector<bool> model(size + 1);
    TRecordsBitmap bitmap;
    bitmap.SetSize(size);
    // Mixed density: empty, full and sparse stretches exercise every whole-word shortcut.
    for (int32_t r = 1; r <= size; ++r) {
        // The stretches change every 4096 records: up to 4095 all are clear, from 4096 to 8191 all
        // are set, and from 8192 to 12287 about one in seven is set. Then the pattern starts
        // again.
        int32_t stretch = (r / 4096) % 3;
        bool set = stretch == 1 || (stretch == 2 && random() % 7 == 0);
        if (set) bitmap.Include(r);
        model[r] = set;
    }
    int32_t expected = 0;
    for (int32_t r = 1; r <= size; ++r) expected += model[r];
    EXPECT_EQ(bitmap.CountSet(), expected);

    for (int trial = 0; trial < 200; ++trial) {
        int32_t from = static_cast<int32_t>(random() % (size + 2));
        int32_t count = 1 + static_cast<int32_t>(random() % 5000);
        int32_t naiveNext = 0, naivePrior = 0;
        // The walk begins after from and stops at the count-th set record. If it runs out first,
        // the result stays 0, which is no record and so stands for nothing found.
        for (int32_t r = from + 1, seen = 0; r <= size; ++r)
            if (model[r] && ++seen == count) {
                naiveNext = r;
                break;
            }
        // The start is cut to the last record, since from - 1 would otherwise be used as an index
        // as it stands. For from 0 the loop does not run at all.
        for (int32_t r = std::min(from - 1, size), seen = 0; r >= 1; --r)
            if (model[r] && ++seen == count) {
                naivePrior = r;
                break;
            }
        int32_t next = from, prior = from;
        EXPECT_EQ(bitmap.FindNext(next, count), naiveNext != 0);
        EXPECT_EQ(next, naiveNext != 0 ? naiveNext : from) << "from " << from << " count " << count;
        EXPECT_EQ(bitmap.FindPrior(prior, count), naivePrior != 0);
        EXPECT_EQ(prior, naivePrior != 0 ? naivePrior : from) << "from " << from << " count " << count;
    }
}

// A model of the bitmap: one flag per record, 1-based.
struct TNaiveBitmap {
    // The first flag stands for the unused number 0, so an empty model has one flag and the size
    // is one less than the length. Resize keeps that flag even when given a negative size.
    std::vector<bool> Set = {false};
    int32_t Size() const { return static_cast<int32_t>(Set.size()) - 1; }
    // Records cut off are forgotten, records newly covered start clear.
    void Resize(int32_t size) { Set.resize(static_cast<std::size_t>(std::max(size, 0)) + 1, false); }
};

// Compares everything that can be read from the bitmap with the model: size, single records,
// count, words and searches. A failed ASSERT leaves only this function, so the caller has to check
// for a fatal failure itself. The generator is passed by reference, so the draws here go on from
// the caller's sequence and do not repeat between calls.
void ExpectSameAsModel(const TRecordsBitmap& bitmap, const TNaiveBitmap& model, std::mt19937& random) {
    ASSERT_EQ(bitmap.Size(), model.Size());
    int32_t count = 0;
    for (int32_t r = 1; r <= model.Size(); ++r) {
        ASSERT_EQ(bitmap.IsSet(r), model.Set[static_cast<std::size_t>(r)]) << "record " << r;
        count += model.Set[static_cast<std::size_t>(r)];
    }
    EXPECT_EQ(bitmap.CountSet(), count);
    for (int32_t w = 0; w < bitmap.WordCount(); ++w) {
        uint32_t word = 0;
        for (int32_t bit = 0; bit < 32; ++bit) {
            // Bit 0 of word 0 is record 1, so record 33 is bit 0 of word 1. Bits past the size are
            // expected to be 0, and the size is tested first because the model has no flag for
            // them.
            const int32_t r = w * 32 + bit + 1;
            if (r <= model.Size() && model.Set[static_cast<std::size_t>(r)]) word |= 1u << bit;
        }
        ASSERT_EQ(bitmap.Word(w), word) << "word " << w;
    }
    for (int trial = 0; trial < 20; ++trial) {
        const int32_t from = static_cast<int32_t>(random() % static_cast<uint32_t>(model.Size() + 2));
        // Counts up to 3000 make the searches pass many words at once and often run out of
        // records.
        const int32_t wanted = 1 + static_cast<int32_t>(random() % 3000);
        int32_t naiveNext = 0, naivePrior = 0;
        for (int32_t r = from + 1, seen = 0; r <= model.Size() && naiveNext == 0; ++r)
            if (model.Set[static_cast<std::size_t>(r)] && ++seen == wanted) naiveNext = r;
        for (int32_t r = std::min(from - 1, model.Size()), seen = 0; r >= 1 && naivePrior == 0; --r)
            if (model.Set[static_cast<std::size_t>(r)] && ++seen == wanted) naivePrior = r;
        int32_t next = from, prior = from;
        EXPECT_EQ(bitmap.FindNext(next, wanted), naiveNext != 0);
        EXPECT_EQ(next, naiveNext != 0 ? naiveNext : from) << "next from " << from << " count " << wanted;
        EXPECT_EQ(bitmap.FindPrior(prior, wanted), naivePrior != 0);
        EXPECT_EQ(prior, naivePrior != 0 ? naivePrior : from) << "prior from " << from << " count " << wanted;
    }
}

// Whole blocks of clear or set records and blocks with both, in every
// combination the operations make, read back as the model has them.
TEST(RecordsBitmap, EveryOperationAgreesWithANaiveModelAcrossWholeAndMixedBlocks) {
    std::mt19937 random(20261214);
    constexpr int32_t kBlock = TRecordsBitmap::kBitsPerBlock;
    // Sizes run from half a block to almost four and a half, so the two bitmaps usually differ in
    // how many blocks they have and how the last one is filled.
    const auto anySize = [&] { return kBlock / 2 + static_cast<int32_t>(random() % (4 * kBlock)); };
    TRecordsBitmap bitmaps[2];
    TNaiveBitmap models[2];
    for (int n = 0; n < 2; ++n) {
        const int32_t size = anySize();
        bitmaps[n].SetSize(size);
        models[n].Resize(size);
    }
    // The bitmaps are not reset between steps, so each operation meets whatever state the earlier
    // ones left.
    for (int step = 0; step < 300; ++step) {
        const int n = static_cast<int>(random() % 2);
        TRecordsBitmap& bitmap = bitmaps[n];
        TNaiveBitmap& model = models[n];
        // The other bitmap is only read in this step. The index 1 - n makes sure that it is not
        // the one being changed.
        const TRecordsBitmap& other = bitmaps[1 - n];
        const TNaiveBitmap& otherModel = models[1 - n];
        const int32_t size = model.Size();
        const int op = static_cast<int>(random() % 9);
        SCOPED_TRACE(::testing::Message() << "step " << step << " operation " << op << " size " << size);
        switch (op) {
            case 0:
                bitmap.SetAll();
                for (int32_t r = 1; r <= size; ++r) model.Set[static_cast<std::size_t>(r)] = true;
                break;
            case 1:
                bitmap.ClearAll();
                for (int32_t r = 1; r <= size; ++r) model.Set[static_cast<std::size_t>(r)] = false;
                break;
            case 2:
            case 3: {
                // A run of records set or cleared one by one, sometimes a whole block's.
                const bool include = op == 2;
                // The run may start one past the last record and go on from there. The bitmap has
                // to ignore those numbers, while the model skips them with the size test below.
                const int32_t from = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(size + 1));
                const int32_t length = static_cast<int32_t>(random() % (random() % 2 ? 40 : kBlock + 40));
                for (int32_t r = from; r < from + length; ++r) {
                    if (include)
                        bitmap.Include(r);
                    else
                        bitmap.Exclude(r);
                    if (r <= size) model.Set[static_cast<std::size_t>(r)] = include;
                }
                break;
            }
            case 4:
                bitmap.Invert();
                for (int32_t r = 1; r <= size; ++r)
                    model.Set[static_cast<std::size_t>(r)] = !model.Set[static_cast<std::size_t>(r)];
                break;
            case 5:
                // Records beyond the other bitmap's size count as clear there and are lost. In the
                // model, the size test stands before the lookup so that no flag past the end is
                // read.
                bitmap.AndWith(other);
                for (int32_t r = 1; r <= size; ++r)
                    model.Set[static_cast<std::size_t>(r)] = model.Set[static_cast<std::size_t>(r)] &&
                                                             r <= otherModel.Size() &&
                                                             otherModel.Set[static_cast<std::size_t>(r)];
                break;
            case 6:
                // Only records that both bitmaps have can be added: a longer operand does not make
                // this one grow.
                bitmap.OrWith(other);
                for (int32_t r = 1; r <= std::min(size, otherModel.Size()); ++r)
                    model.Set[static_cast<std::size_t>(r)] =
                        model.Set[static_cast<std::size_t>(r)] || otherModel.Set[static_cast<std::size_t>(r)];
                break;
            case 7:
                // The copy brings the size along, so the model is replaced as a whole.
                bitmap.Assign(other);
                model = otherModel;
                break;
            case 8: {
                const int32_t newSize = anySize();
                bitmap.SetSize(newSize);
                model.Resize(newSize);
                break;
            }
        }
        ExpectSameAsModel(bitmap, model, random);
        // The comparison can only end itself. Without this check the remaining steps would go on
        // from a bitmap that already differs.
        if (HasFatalFailure()) return;
    }
}

// A walk passes runs of clear blocks whichever way it goes, and lands on the
// first record of the block beyond: a block of mixed records, one held whole,
// or the short last block.
TEST(RecordsBitmap, FindPassesRunsOfClearBlocksEitherWay) {
    constexpr int32_t kBlock = TRecordsBitmap::kBitsPerBlock;
    constexpr int32_t kSize = 9 * kBlock + 45;  // the last block short of a whole word
    TRecordsBitmap bitmap;
    bitmap.SetSize(kSize);
    const int32_t lone = 3 * kBlock + 70;  // in a mixed block between clear ones
    bitmap.Include(lone);
    // This is the last record but one, so a walk that ends here has crossed into the short last
    // block. Its 45 records take two words.
    bitmap.Include(kSize - 1);
    // Block 6 held whole: every record up to its end, less those of the blocks before it.
    const auto allUpTo = [&](int32_t size) {
        TRecordsBitmap all;
        all.SetSize(size);
        all.SetAll();
        TRecordsBitmap within;
        within.SetSize(kSize);
        within.SetAll();
        // And with the shorter all-set bitmap clears everything past its size, while the result
        // keeps the full size kSize.
        within.AndWith(all);
        return within;
    };
    // One bitmap has the records up to the end of block 6, counting from 0, and the other, once
    // inverted, has those after block 5. Their overlap is block 6 alone, made by whole-bitmap
    // operations and not record by record.
    TRecordsBitmap whole = allUpTo(7 * kBlock);
    TRecordsBitmap after = allUpTo(6 * kBlock);
    after.Invert();
    whole.AndWith(after);
    bitmap.OrWith(whole);
    // The full block plus the two single records.
    ASSERT_EQ(bitmap.CountSet(), kBlock + 2);
    // Words only for the lone record's block and the two words of the short last one.
    ASSERT_EQ(bitmap.MixedWordCount(), TRecordsBitmap::kWordsPerBlock + 2);
    struct Case {
        int32_t From, Count;
        bool Forward;
        int32_t Found;  // 0: none
    };
    // From the lone record, counts 1 to kBlock stay inside block 6, and the next one, kBlock + 1,
    // reaches kSize - 1. One more finds nothing. The backward cases mirror this: kBlock records
    // back from kSize - 1 is the first of block 6, and one further is the lone record.
    for (const Case c : {Case{0, 1, true, lone}, Case{lone, 1, true, 6 * kBlock + 1},
                         Case{lone, 2, true, 6 * kBlock + 2}, Case{lone, kBlock + 1, true, kSize - 1},
                         Case{lone, kBlock + 2, true, 0}, Case{kSize - 1, 1, true, 0},
                         Case{kSize + 1, 1, false, kSize - 1}, Case{kSize - 1, 1, false, 7 * kBlock},
                         Case{kSize - 1, kBlock, false, 6 * kBlock + 1},
                         Case{kSize - 1, kBlock + 1, false, lone}, Case{lone, 1, false, 0},
                         Case{6 * kBlock + 1, 1, false, lone}}) {
        SCOPED_TRACE(::testing::Message() << "from " << c.From << " count " << c.Count << " forward "
                                          << c.Forward);
        int32_t recordNo = c.From;
        EXPECT_EQ(c.Forward ? bitmap.FindNext(recordNo, c.Count) : bitmap.FindPrior(recordNo, c.Count),
                  c.Found != 0);
        EXPECT_EQ(recordNo, c.Found != 0 ? c.Found : c.From);
    }
    TRecordsBitmap empty;
    // With every block clear, a search from just outside either end has to pass them all and
    // report that there is nothing.
    empty.SetSize(kSize);
    int32_t recordNo = 0;
    EXPECT_FALSE(empty.FindNext(recordNo, 1));
    recordNo = kSize + 1;
    EXPECT_FALSE(empty.FindPrior(recordNo, 1));
}

// A bitmap of a large table that a filter narrows to a few records, combined
// with others, copied and counted, keeps words only for the blocks where set
// and clear records meet: its cost follows those blocks, not the table.
TEST(RecordsBitmap, WholeBlocksOfALargeBitmapHoldNoWords) {
    constexpr int32_t kRecords = 1'000'000;
    constexpr int32_t kBlockWords = TRecordsBitmap::kWordsPerBlock;
    TRecordsBitmap candidates;
    candidates.SetSize(kRecords);
    candidates.SetAll();
    // One block state is enough where all records are set, so no words are counted even for a
    // million of them.
    EXPECT_EQ(candidates.MixedWordCount(), 0);
    EXPECT_EQ(candidates.CountSet(), kRecords);

    TRecordsBitmap employee;  // one employee's twenty records, side by side
    employee.SetSize(kRecords);
    for (int32_t r = 700'001; r <= 700'020; ++r) employee.Include(r);
    TRecordsBitmap company;  // rows far from his, in the first block
    company.SetSize(kRecords);
    for (int32_t r = 3; r <= 9; ++r) company.Include(r);

    TRecordsBitmap first;
    first.Assign(candidates);
    // Almost every block of the full set meets a clear one here and becomes clear. Only the block
    // with the twenty records stays mixed.
    first.AndWith(employee);
    TRecordsBitmap second;
    second.Assign(candidates);
    second.AndWith(company);
    second.OrWith(first);
    // Seven records, 3 to 9, and twenty from 700001 on. The two groups lie in different blocks,
    // which accounts for the two blocks of words.
    EXPECT_EQ(second.CountSet(), 27);
    EXPECT_EQ(second.MixedWordCount(), 2 * kBlockWords);
    int32_t recordNo = 0;
    // The first seven set records are the low ones, so the eighth is the first of the other group.
    // Going back, twenty are passed before the 21st turns out to be record 9.
    ASSERT_TRUE(second.FindNext(recordNo, 8));
    EXPECT_EQ(recordNo, 700'001);
    recordNo = kRecords + 1;
    ASSERT_TRUE(second.FindPrior(recordNo, 21));
    EXPECT_EQ(recordNo, 9);

    // Inverting turns clear blocks into set ones, which still need no words, and leaves the two
    // mixed blocks mixed, so the word count does not change.
    second.Invert();
    EXPECT_EQ(second.CountSet(), kRecords - 27);
    EXPECT_EQ(second.MixedWordCount(), 2 * kBlockWords);
    // Clearing turns the two mixed blocks into clear ones, so their words no longer count.
    second.ClearAll();
    EXPECT_EQ(second.MixedWordCount(), 0);
    EXPECT_EQ(second.CountSet(), 0);
}

}  // namespace
}  // namespace zeltra
