#include "engine/foundation/values/records_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zeltra {
namespace {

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
        uint32_t lastWord = bitmap.Words()[c.WordCount - 1];
        EXPECT_EQ(lastWord, c.LastBits == 0 ? 0xFFFFFFFFu : (1u << c.LastBits) - 1);
        bitmap.Invert();
        EXPECT_EQ(bitmap.CountSet(), 0);
        bitmap.Invert();
        bitmap.ClearAll();
        EXPECT_EQ(bitmap.CountSet(), 0);
    }
}

TEST(RecordsBitmap, NumbersOutsideTheRecordsAreIgnored) {
    TRecordsBitmap bitmap = BitmapWith(40, {0, -3, 41, 64, 40});
    EXPECT_EQ(bitmap.CountSet(), 1);
    EXPECT_FALSE(bitmap.IsSet(0));
    EXPECT_FALSE(bitmap.IsSet(41));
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
    for (Case c : {Case{true, 0, 1, true, 5}, Case{true, 0, 3, true, 41}, Case{true, 0, 4, false, 0},
                   Case{true, 5, 1, true, 40}, Case{true, 41, 1, false, 41}, Case{true, -7, 1, true, 5},
                   Case{true, 100, 1, false, 100}, Case{true, 0, 0, false, 0}, Case{false, 41, 2, true, 5},
                   Case{false, 1, 1, false, 1}, Case{false, 101, 1, true, 41}, Case{false, 500, 3, true, 5},
                   Case{false, 41, 3, false, 41}, Case{false, 40, 1, true, 5}}) {
        SCOPED_TRACE(::testing::Message()
                     << (c.Forward ? "next" : "prior") << " from " << c.From << " count " << c.Count);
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
    for (Case c : {Case{10, 8, true, 8}, Case{14, 8, true, 6}, Case{19, 8, true, 1}, Case{30, 8, true, 8},
                   Case{38, 8, true, 1}, Case{40, 8, true, 1}, Case{14, 8, false, 5}, Case{10, 8, false, 1},
                   Case{30, 0, true, 1}, Case{30, 3, true, 3}}) {
        SCOPED_TRACE(::testing::Message()
                     << "from " << c.From << " max " << c.MaxCount << (c.Forward ? " on" : " back"));
        EXPECT_EQ(bitmap.ReadAheadSpan(c.From, c.MaxCount, c.Forward), c.Span);
    }
}

TEST(RecordsBitmap, TheFirstSetRecordBetweenTwoIsFoundEitherWayAcrossWords) {
    const TRecordsBitmap bitmap = BitmapWith(100, {1, 31, 32, 33, 64, 65, 100});
    struct Case {
        int32_t From, To, Found;
    };
    for (Case c : {Case{1, 100, 1}, Case{2, 100, 31}, Case{34, 100, 64}, Case{34, 63, 0}, Case{66, 99, 0},
                   Case{66, 500, 100}, Case{100, 1, 100}, Case{99, 1, 65}, Case{63, 34, 0}, Case{63, 2, 33},
                   Case{30, -5, 1}, Case{32, 32, 32}, Case{34, 34, 0}, Case{0, 100, 0}, Case{101, 1, 0}}) {
        SCOPED_TRACE(::testing::Message() << "from " << c.From << " to " << c.To);
        EXPECT_EQ(bitmap.FirstSetBetween(c.From, c.To), c.Found);
    }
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
        const uint32_t density = 1 + random() % 30;
        for (int32_t r = 1; r <= size; ++r)
            if (random() % 32 < density) bitmap.Include(r);
        const int32_t from = static_cast<int32_t>(random() % (size + 2));
        const int32_t maxCount = static_cast<int32_t>(random() % 80);
        const bool forward = random() % 2 == 0;
        const int32_t step = forward ? 1 : -1;
        int32_t span = 1;
        for (int32_t n = from + step, gap = 0; span < maxCount && n >= 1 && n <= size; n += step) {
            if (bitmap.IsSet(n)) {
                span = (n - from) * step + 1;
                gap = 0;
            } else if (++gap > maxCount / 4 + 2) {
                break;
            }
        }
        SCOPED_TRACE(::testing::Message() << "size " << size << " from " << from << " max " << maxCount
                                          << (forward ? " on" : " back"));
        EXPECT_EQ(bitmap.ReadAheadSpan(from, maxCount, forward), std::max(std::min(span, maxCount), 1));
    }
}

TEST(RecordsBitmap, FindStepsInsideAndAcrossFullWords) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(96);
    bitmap.SetAll();
    int32_t recordNo = 10;
    ASSERT_TRUE(bitmap.FindNext(recordNo, 40));
    EXPECT_EQ(recordNo, 50);
    ASSERT_TRUE(bitmap.FindPrior(recordNo, 49));
    EXPECT_EQ(recordNo, 1);
    recordNo = 97;
    ASSERT_TRUE(bitmap.FindPrior(recordNo, 1));
    EXPECT_EQ(recordNo, 96);
}

TEST(RecordsBitmap, ShrinkClearsRecordsCutOffAndGrowthAddsClearRecords) {
    TRecordsBitmap bitmap = BitmapWith(100, {50, 60, 61, 80});
    bitmap.SetSize(60);
    EXPECT_EQ(bitmap.CountSet(), 2);
    EXPECT_TRUE(bitmap.IsSet(50));
    EXPECT_TRUE(bitmap.IsSet(60));
    bitmap.SetSize(100);
    EXPECT_EQ(bitmap.CountSet(), 2);
    EXPECT_FALSE(bitmap.IsSet(61));
    EXPECT_FALSE(bitmap.IsSet(80));

    bitmap.SetSize(0);
    EXPECT_EQ(bitmap.WordCount(), 0);
    EXPECT_EQ(bitmap.CountSet(), 0);
    bitmap.SetSize(70);
    EXPECT_EQ(bitmap.CountSet(), 0);
}

TEST(RecordsBitmap, AssignCopiesSizeAndBits) {
    const TRecordsBitmap source = BitmapWith(40, {1, 33, 40});
    TRecordsBitmap larger = BitmapWith(200, {2, 150});
    larger.Assign(source);
    EXPECT_EQ(larger.Size(), 40);
    EXPECT_EQ(larger.CountSet(), 3);
    EXPECT_TRUE(larger.IsSet(33));
    EXPECT_FALSE(larger.IsSet(2));
    larger.SetSize(200);
    EXPECT_FALSE(larger.IsSet(150));  // the copy left nothing of the old bits beyond the source

    TRecordsBitmap empty;
    empty.Assign(source);
    EXPECT_EQ(empty.CountSet(), 3);
}

TEST(RecordsBitmap, AndOrCombineOnlyTheRecords) {
    TRecordsBitmap a = BitmapWith(40, {1, 5, 33, 40});
    const TRecordsBitmap b = BitmapWith(40, {5, 6, 40});
    TRecordsBitmap both;
    both.Assign(a);
    both.AndWith(b);
    EXPECT_EQ(both.CountSet(), 2);
    EXPECT_TRUE(both.IsSet(5));
    EXPECT_TRUE(both.IsSet(40));
    a.OrWith(b);
    EXPECT_EQ(a.CountSet(), 5);

    // A shorter operand covers nothing of the words it lacks.
    TRecordsBitmap wide = BitmapWith(100, {5, 90});
    wide.AndWith(BitmapWith(32, {5}));
    EXPECT_EQ(wide.CountSet(), 1);
    wide.OrWith(BitmapWith(10, {7}));
    EXPECT_EQ(wide.CountSet(), 2);
}

TEST(RecordsBitmap, LargeRandomBitmapAgreesWithANaiveModel) {
    const int32_t size = 100'003;
    std::mt19937 random(20240611);
    std::vector<bool> model(size + 1);
    TRecordsBitmap bitmap;
    bitmap.SetSize(size);
    // Mixed density: empty, full and sparse stretches exercise every whole-word shortcut.
    for (int32_t r = 1; r <= size; ++r) {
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
        for (int32_t r = from + 1, seen = 0; r <= size; ++r)
            if (model[r] && ++seen == count) {
                naiveNext = r;
                break;
            }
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

}  // namespace
}  // namespace zeltra
