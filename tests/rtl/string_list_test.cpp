/*
 * Checks a string list that ignores case, first unsorted and then sorted under each of its
 * duplicate rules, and the upper-casing of Windows-1252 text. Sorting changes what the other calls
 * do: Add then picks the position itself and inserting at a given index raises. The rule for
 * duplicates is set before the strings are added.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/ansi_case.h"

namespace {

std::vector<std::string> Items(const rtl::TStringList& list) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
    return items;
}

TEST(StringList, UnsortedKeepsInsertionOrderAndFindsIgnoringCase) {
    rtl::TStringList list;
    EXPECT_EQ(list.Add("pear"), 0);
    EXPECT_EQ(list.Add("Apple"), 1);
    EXPECT_EQ(list.Add("pear"), 2);
    list.InsertObject(0, "fig", 7);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"fig", "pear", "Apple", "pear"}));
    EXPECT_EQ(list.Objects(0), 7);
    EXPECT_EQ(list.IndexOf("APPLE"), 2);
    EXPECT_EQ(list.IndexOf("plum"), -1);
}

TEST(StringList, SortingSortsOnceAndThenKeepsOrderOnAdd) {
    rtl::TStringList list;
    for (const char* s : {"delta", "Bravo", "charlie", "alpha"}) list.Add(s);
    list.SetSorted(true);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"alpha", "Bravo", "charlie", "delta"}));
    EXPECT_EQ(list.Add("Echo"), 4);
    EXPECT_EQ(list.Add("Aardvark"), 0);
    // After the two additions the order is Aardvark, alpha, Bravo, charlie, delta, Echo, which
    // puts charlie at index 3.
    EXPECT_EQ(list.IndexOf("CHARLIE"), 3);
    EXPECT_THROW(list.InsertObject(0, "x"), rtl::EStringListError);
}

TEST(StringList, DuplicatesOfASortedList) {
    struct Case {
        rtl::TDuplicates duplicates;
        int32_t countAfter;
    };
    for (auto [duplicates, countAfter] :
         {Case{rtl::TDuplicates::dupIgnore, 2}, Case{rtl::TDuplicates::dupAccept, 3}}) {
        rtl::TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(duplicates);
        list.AddObject("b", 1);
        list.AddObject("a", 2);
        // The list holds "a" and "b", and "B" equals "b". Ignoring it returns the index of the
        // present string, 1; accepting it also gives 1, with three strings afterwards.
        const int32_t index = list.AddObject("B", 3);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(list.Count(), countAfter);
        // An ignored duplicate leaves the present string's value alone.
        if (duplicates == rtl::TDuplicates::dupIgnore) {
            EXPECT_EQ(list.Objects(1), 1);
        }
    }
    rtl::TStringList strict;
    strict.SetSorted(true);
    strict.SetDuplicates(rtl::TDuplicates::dupError);
    strict.Add("a");
    EXPECT_THROW(strict.Add("A"), rtl::EStringListError);
    EXPECT_EQ(strict.Count(), 1);
}

TEST(StringList, FindWithAcceptedDuplicatesGivesTheFirstEqual) {
    rtl::TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(rtl::TDuplicates::dupAccept);
    for (const char* s : {"m", "m", "m", "a", "z", "m"}) list.Add(s);
    int32_t index = -1;
    // The sorted list is a, m, m, m, m, z. A binary search may land on any of the four equal
    // strings, so the result has to be moved back to the first, index 1.
    EXPECT_TRUE(list.Find("M", index));
    EXPECT_EQ(index, 1);
}

TEST(StringList, IndexesOutsideTheListRaise) {
    rtl::TStringList list;
    list.Add("only");
    EXPECT_THROW(list.Strings(1), rtl::EStringListError);
    EXPECT_THROW(list.Strings(-1), rtl::EStringListError);
    EXPECT_THROW(list.Delete(1), rtl::EStringListError);
    // With one string in the list, index 2 would leave a gap behind it.
    EXPECT_THROW(list.InsertObject(2, "x"), rtl::EStringListError);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(AnsiCase, UpperCasesWestern1252Letters) {
    EXPECT_EQ(rtl::AnsiUpperCase("abc xyz 09_"), "ABC XYZ 09_");
    // Accented letters, the letters among the punctuation block, and the
    // characters that have no capital in the code page.
    EXPECT_EQ(rtl::AnsiUpperCase("\xE0\xE9\xFE\x9A\x9C\x9E\xFF"), "\xC0\xC9\xDE\x8A\x8C\x8E\x9F");
    EXPECT_EQ(rtl::AnsiUpperCase("\xF7\xDF\xB5\x83"), "\xF7\xDF\xB5\x83");
    // The literals are split after \xDF because the following "e" or "E" is itself a hex digit and
    // would be drawn into the escape.
    EXPECT_TRUE(
        rtl::AnsiSameText("Stra\xDF"
                          "e",
                          "STRA\xDF"
                          "E"));
    EXPECT_FALSE(rtl::AnsiSameText("abc", "abcd"));
}

}  // namespace
