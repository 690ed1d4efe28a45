/*
 * Checks a sorted string list that keeps equal texts once and takes its order and equality from a
 * comparison it can be given, then checks the default comparison directly. The lists are mostly
 * built through Add, which places each text by binary order rather than by arrival. The lookups
 * return whether they hit and pass a position back by reference, and on a miss that position is
 * where the text would be inserted.
 */
#include "engine/foundation/text/locale_string_list.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace zeltra {
namespace {

// Resulting indices follow the sort order and not the argument order: {"delta", "bravo",
// "foxtrot"} becomes bravo 0, delta 1, foxtrot 2.
TLocaleStringList ListOf(std::initializer_list<const char*> items) {
    TLocaleStringList list;
    for (const char* item : items) list.Add(item);
    return list;
}

TEST(LocaleStringList, KeepsEqualStringsOnceIgnoringCase) {
    TLocaleStringList list;
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.GetLocaleID(), 0);
    EXPECT_EQ(list.AddObject("Alpha", 1), 0);
    // Adding an equal text returns the index of the stored entry and changes neither its spelling
    // nor its object.
    EXPECT_EQ(list.AddObject("ALPHA", 2), 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Strings(0), "Alpha");
    EXPECT_EQ(list.Objects(0), 1);
    int32_t index = -1;
    EXPECT_TRUE(list.Find("alpha", index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.IndexOf("aLpHa"), 0);
    // Accented letters are equal to their capitals too.
    list.Add("\xE9t\xE9");
    EXPECT_EQ(list.IndexOf("\xC9T\xC9"), 1);
}

TEST(LocaleStringList, FindGivesInsertionPointsAtBothEnds) {
    TLocaleStringList empty;
    int32_t index = -1;
    EXPECT_FALSE(empty.Find("x", index));
    EXPECT_EQ(index, 0);
    index = -1;
    EXPECT_FALSE(empty.FindMatch("x", index));
    EXPECT_EQ(index, 0);
    // FindPartial also reads index, as the lower bound of the search, so it must hold a meaningful
    // value before the call.
    index = 0;
    EXPECT_FALSE(empty.FindPartial("x", index, 1));
    EXPECT_EQ(index, 0);

    TLocaleStringList list = ListOf({"delta", "bravo", "foxtrot"});
    EXPECT_FALSE(list.Find("alpha", index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.Find("zulu", index));
    // A miss behind the last entry gives Count(), which is valid for inserting but not for reading
    // an entry.
    EXPECT_EQ(index, list.Count());
    EXPECT_FALSE(list.Find("charlie", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(list.Find("FOXTROT", index));
    EXPECT_EQ(index, 2);
    // These additions shift later indices: echo goes between delta and foxtrot, which leaves five
    // entries once zulu is appended at 4.
    EXPECT_EQ(list.Add("echo"), 2);
    EXPECT_EQ(list.Add("zulu"), 4);
    EXPECT_EQ(list.Add("alpha"), 0);
}

TEST(LocaleStringList, FindMatchTreatsATrailingStarAsAPrefix) {
    const TLocaleStringList list = ListOf({"COMP*", "DATA"});
    int32_t index = -1;
    // The star may stand for nothing, so "COMP" itself matches, while "COM" is shorter than the
    // prefix and fails.
    for (const char* word : {"COMPUTER", "company", "COMP"}) {
        EXPECT_TRUE(list.FindMatch(word, index)) << word;
        EXPECT_EQ(index, 0) << word;
    }
    EXPECT_FALSE(list.FindMatch("COM", index));
    EXPECT_TRUE(list.FindMatch("data", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.FindMatch("DATABASE", index));
    // Find compares whole strings, star included.
    EXPECT_FALSE(list.Find("COMPUTER", index));

    const TLocaleStringList exact = ListOf({"COMPUTER"});
    EXPECT_TRUE(exact.FindMatch("computer", index));
    EXPECT_FALSE(exact.FindMatch("COMPUTERS", index));
    EXPECT_FALSE(exact.FindMatch("COMPANY", index));
}

TEST(LocaleStringList, FindPartialComparesLeadingCharactersFromTheLowerBound) {
    const TLocaleStringList list = ListOf({"ALPHA", "DATA", "ZED"});
    int32_t index = 0;
    EXPECT_TRUE(list.FindPartial("DATABASES", index, 4));
    EXPECT_EQ(index, 1);
    // Starting at 2 skips the DATA entry at 1, and the position stays 2 because the text sorts
    // before ZED.
    index = 2;
    EXPECT_FALSE(list.FindPartial("DATABASES", index, 4));
    EXPECT_EQ(index, 2);
    // Five characters give "DATAB", which sorts after the shorter "DATA" and before "ZED", hence
    // position 2.
    index = 0;
    EXPECT_FALSE(list.FindPartial("DATABASES", index, 5));
    EXPECT_EQ(index, 2);
    // Length 0 compares the whole strings.
    index = 0;
    EXPECT_FALSE(list.FindPartial("DATABASES", index, 0));
    // A lower bound before the first entry searches the whole list.
    index = -10;
    EXPECT_TRUE(list.FindPartial("DATABASES", index, 4));
    EXPECT_EQ(index, 1);
}

TEST(LocaleStringList, OrdersByTheComparisonItIsGiven) {
    // A comparison that orders by length first stands in for a locale's collation.
    const TLocaleCompareStrings byLength = [](int32_t locale, std::string_view a, std::string_view b,
                                              uint32_t maxLength, bool ignoreCase) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return LocaleCompareTexts(locale, a, b, maxLength, ignoreCase);
    };
    TLocaleStringList list(byLength);
    list.SetLocaleID(0x0409);
    // "BB" has the length of "bb" and equals it without regard to case, so four additions leave
    // three entries.
    for (const char* s : {"ccc", "a", "bb", "BB"}) list.Add(s);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(0), "a");
    EXPECT_EQ(list.Strings(1), "bb");
    EXPECT_EQ(list.Strings(2), "ccc");

    // Sorting an unsorted list uses the same order.
    list.SetSorted(false);
    list.Add("dddd");
    list.InsertObject(0, "ee");
    // Sorting by length gives a, bb, ee, ccc, dddd. Plain byte order would put ee last and dddd at
    // 3, so index 4 shows that the given comparison was used.
    list.SetSorted(true);
    EXPECT_EQ(list.Strings(0), "a");
    EXPECT_EQ(list.Strings(4), "dddd");
}

TEST(LocaleStringList, SameListsComparesItemsAtEachIndexIgnoringCase) {
    const TLocaleStringList a = ListOf({"one", "two"});
    const TLocaleStringList b = ListOf({"ONE", "Two"});
    const TLocaleStringList c = ListOf({"one", "three"});
    const TLocaleStringList d = ListOf({"one"});
    EXPECT_TRUE(SameLocaleStringLists(0, &a, &b));
    EXPECT_FALSE(SameLocaleStringLists(0, &a, &c));
    EXPECT_FALSE(SameLocaleStringLists(0, &a, &d));
    EXPECT_FALSE(SameLocaleStringLists(0, &a, nullptr));
    EXPECT_FALSE(SameLocaleStringLists(0, nullptr, &a));
    EXPECT_TRUE(SameLocaleStringLists(0, nullptr, nullptr));
}

TEST(LocaleCompare, ByteOrderOfLocaleZero) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t maxLength;
        bool ignoreCase;
        int want;
    };
    // A limit of 0 means the whole texts, and one longer than the texts does no harm. Bytes
    // compare as unsigned numbers, so 0x80 sorts after "a", and a text that is a prefix of the
    // other sorts first.
    for (auto c :
         {Case{"abc", "ABD", 0, true, -1}, Case{"abc", "ABD", 2, true, 0}, Case{"abc", "abc", 10, false, 0},
          Case{"abc", "ABC", 0, false, 1}, Case{"ab", "abc", 0, false, -1}, Case{"ab", "abc", 2, false, 0},
          Case{"\x80", "a", 0, false, 1}, Case{"", "", 0, true, 0}}) {
        EXPECT_EQ(LocaleCompareTexts(0, c.a, c.b, c.maxLength, c.ignoreCase), c.want)
            << c.a << " vs " << c.b << " max " << c.maxLength;
    }
}

}  // namespace
}  // namespace zeltra
