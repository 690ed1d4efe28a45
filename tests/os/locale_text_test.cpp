/*
 * Compares and case-maps single-byte text under several locale identifiers and holds the results
 * against tables. Identifier 0 takes the bytes as they are, while the language identifiers use a
 * linguistic order. The two comparison tables run each row in both directions, so a row states the
 * sign for one direction only. The later tests turn to the catalog that decides which identifiers
 * are valid and to the platform-style calls, which have result codes and length rules of their
 * own.
 */
#include "platform/os/locale_text.h"

#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/locale_catalog.h"
#include "platform/os/locale_collation.h"

namespace os {
namespace {

constexpr uint32_t kAnsi = 0;
constexpr uint32_t kEnglishUS = 0x0409;
constexpr uint32_t kGerman = 0x0407;
constexpr uint32_t kGermanPhoneBook = 0x10407;

TEST(LocaleText, CompareStringsFollowsEachLocale) {
    struct Case {
        uint32_t locale;
        const char* s1;
        const char* s2;
        // 0 and negative values compare the whole strings, and a limit beyond the end of the text,
        // such as 10 for "abc", changes nothing.
        int32_t maxLength;
        bool ignoreCase;
        int expected;
    };
    // The German rows show two orders. With ü as an accented u, "Müller" compares like "Muller",
    // and l after f puts it behind "Muff"; with ü spelled ue it compares like "Mueller", and e
    // before f puts it ahead. "Straße" is split into two literals because a hex escape takes in
    // the hex digits after it, so the e would become part of \xDF.
    const Case cases[] = {
        // Locale 0: bytes, upper-cased first when case is ignored.
        {kAnsi, "abc", "ABD", 0, true, -1},
        {kAnsi, "abc", "ABD", 2, true, 0},
        {kAnsi, "abc", "abc", 10, false, 0},
        {kAnsi, "abc", "ABC", 0, false, 1},
        {kAnsi, "ab", "abc", 0, false, -1},
        {kAnsi, "abc", "ab", 0, false, 1},
        {kAnsi, "abx", "aby", 2, false, 0},
        {kAnsi, "abx", "ABY", -1, true, -1},
        {kAnsi, "abx", "aby", -1, false, -1},
        {kAnsi, "\xE9t\xE9", "\xC9T\xC9", 0, true, 0},
        {kAnsi, "\xE9", "f", 0, false, 1},
        {kAnsi, "Zebra", "apple", 0, false, -1},
        // English: linguistic order, accents ignored, lower case before upper.
        {kEnglishUS, "Zebra", "apple", 0, false, 1},
        {kEnglishUS, "a", "B", 0, false, -1},
        {kEnglishUS, "abc", "ABC", 0, false, -1},
        {kEnglishUS, "abc", "ABC", 0, true, 0},
        {kEnglishUS, "\xE9t\xE9", "ete", 0, false, 0},
        {kEnglishUS, "\xE9t\xE9", "ETE", 0, false, -1},
        {kEnglishUS, "\xE9t\xE9", "ETE", 0, true, 0},
        {kEnglishUS, "\xE9", "f", 0, false, -1},
        {kEnglishUS, "co-op", "coop", 0, false, -1},
        {kEnglishUS, "abx", "aby", 2, false, 0},
        {kEnglishUS, "ab", "abc", 0, false, -1},
        {kEnglishUS, "abc", "abd", 10, false, -1},
        // German: umlauts are accented vowels; the phone book spells them out.
        {kGerman, "M\xFCller", "Muff", 0, false, 1},
        {kGerman, "M\xFCller", "Mueller", 0, false, 1},
        {kGerman, "\xE4", "a", 0, false, 0},
        {kGerman,
         "Stra\xDF"
         "e",
         "Strasse", 0, false, 0},
        {kGermanPhoneBook, "M\xFCller", "Muff", 0, false, -1},
        {kGermanPhoneBook, "M\xFCller", "Mueller", 0, false, 0},
        {kGermanPhoneBook, "M\xDCLLER", "mueller", 0, true, 0},
        {kGermanPhoneBook, "\xE4", "a", 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.locale << " '" << c.s1 << "' '" << c.s2 << "' max "
                                        << c.maxLength << (c.ignoreCase ? " ignore case" : ""));
        EXPECT_EQ(LocaleCompareStrings(c.locale, c.s1, c.s2, c.maxLength, c.ignoreCase), c.expected);
        // Swapped arguments must give the opposite sign, and an equal pair stays 0.
        EXPECT_EQ(LocaleCompareStrings(c.locale, c.s2, c.s1, c.maxLength, c.ignoreCase), -c.expected);
    }
}

TEST(LocaleText, CompareCharsIgnoresAccentsButNotCase) {
    struct Case {
        uint32_t locale;
        char c1;
        char c2;
        int expected;
    };
    // Locale 0 compares unsigned bytes: 0xFF is above 0x01, and a (0x61) is above B (0x42). In the
    // phone book ä counts as ae, which is longer than a and so comes after it.
    const Case cases[] = {
        {kAnsi, 'a', 'B', 1},       {kAnsi, '\xE1', 'a', 1},
        {kAnsi, '\xFF', '\x01', 1}, {kEnglishUS, 'a', 'B', -1},
        {kEnglishUS, 'a', 'A', -1}, {kEnglishUS, '\xE1', 'a', 0},
        {kEnglishUS, '1', 'a', -1}, {kEnglishUS, '-', '1', -1},
        {kGerman, '\xE4', 'b', -1}, {kGermanPhoneBook, '\xE4', 'a', 1},
    };
    for (const Case& c : cases) {
        // The cast to uint8_t keeps a byte such as 0xE1 from being printed as ffffffe1 where char
        // is signed.
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.locale << " " << int(uint8_t(c.c1)) << " " << int(uint8_t(c.c2)));
        EXPECT_EQ(LocaleCompareChars(c.locale, c.c1, c.c2), c.expected);
        EXPECT_EQ(LocaleCompareChars(c.locale, c.c2, c.c1), -c.expected);
    }
}

// The texts differ only in their 3001st character, so a comparison that stopped early would return
// 0 instead of -1 or 1. With a limit of 3000 that character is left out, and 0 is the right
// answer.
TEST(LocaleText, TextsLongerThanTheStackBufferCompareWhole) {
    std::string base(3000, 'a');
    std::string lower = base + "b";
    std::string higher = base + "c";
    EXPECT_EQ(LocaleCompareStrings(kEnglishUS, lower.c_str(), higher.c_str(), 0, false), -1);
    EXPECT_EQ(LocaleCompareStrings(kEnglishUS, higher.c_str(), lower.c_str(), 0, false), 1);
    EXPECT_EQ(LocaleCompareStrings(kEnglishUS, lower.c_str(), lower.c_str(), 0, false), 0);
    EXPECT_EQ(LocaleCompareStrings(kEnglishUS, lower.c_str(), higher.c_str(), 3000, false), 0);
}

TEST(LocaleText, UpperAndLowerCaseMapWithinTheCodePage) {
    struct Case {
        uint32_t locale;
        const char* text;
        const char* upper;
        const char* lower;
    };
    // ß and µ have no upper case of one byte and stay; ÿ, š and œ have one.
    const Case cases[] = {
        {kAnsi, "abc XYZ 1\xE9\xC9", "ABC XYZ 1\xC9\xC9", "abc xyz 1\xE9\xE9"},
        {kAnsi, "\xFF\x9A\x9C\xDF\xB5", "\x9F\x8A\x8C\xDF\xB5", "\xFF\x9A\x9C\xDF\xB5"},
        {kEnglishUS,
         "Stra\xDF"
         "e \xE4\xF6\xFC",
         "STRA\xDF"
         "E \xC4\xD6\xDC",
         "stra\xDF"
         "e \xE4\xF6\xFC"},
        {kGerman, "\xC4\xD6\xDCSS", "\xC4\xD6\xDCSS", "\xE4\xF6\xFCss"},
        {kGermanPhoneBook, "\x9F\x8A", "\x9F\x8A", "\xFF\x9A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.locale << " '" << c.text << "'");
        // The mapping works in place on the string's own buffer and cannot change the string's
        // length, so each byte has to map to one byte.
        std::string upper = c.text;
        LocaleUpperCase(c.locale, upper.data());
        EXPECT_EQ(upper, c.upper);
        std::string lower = c.text;
        LocaleLowerCase(c.locale, lower.data());
        EXPECT_EQ(lower, c.lower);
    }
}

TEST(LocaleText, CompareShortTextIgnoresCaseButNotAccents) {
    EXPECT_EQ(CompareShortText("Employee.dat", "EMPLOYEE.DAT"), 0);
    EXPECT_EQ(CompareShortText("Employee", "Employer"), -1);
    EXPECT_EQ(CompareShortText("Employees", "Employee"), 1);
    EXPECT_NE(CompareShortText("M\xFCller", "Muller"), 0);
    EXPECT_NE(CompareShortText("New Table", "NewTable"), 0);
}

TEST(LocaleText, ThreadsComparingAtOnceShareTheCollators) {
    constexpr int kThreads = 8;
    // Holds each thread until all eight have arrived, so that their first comparisons overlap.
    std::barrier start(kThreads);
    // Each thread counts in its own element and the counts are read after the joins, so no lock is
    // needed.
    std::vector<int> mismatches(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 2000; ++i) {
                if (LocaleCompareStrings(kGermanPhoneBook, "M\xFCller", "Muff", 0, false) != -1)
                    ++mismatches[t];
                if (LocaleCompareStrings(kGermanPhoneBook, "MUELLER", "m\xFCller", 0, true) != 0)
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(LocaleCatalog, IdentifiersAndTheirValidity) {
    // A language identifier holds the primary language in its low ten bits and the sublanguage
    // above them: 1 << 10 | 7 is 0x0407, and sort 1 adds 0x10000. Taking 0x10807 apart must drop
    // the sort: 0x0807 gives 7 and 2.
    EXPECT_EQ(MakeLocaleID(MakeLanguageID(7, 1), 1), 0x10407u);
    EXPECT_EQ(MakeLanguageID(9, 1), 0x0409);
    EXPECT_EQ(PrimaryLanguageID(0x10807), 7u);
    EXPECT_EQ(SubLanguageID(0x10807), 2u);

    std::vector<uint32_t> ids = EnumSystemLocaleIDs();
    for (uint32_t id : {0x0409u, 0x0809u, 0x0407u, 0x040Cu, 0x0C0Au, 0x0410u, 0x0413u, 0x041Du, 0x0406u,
                        0x0414u, 0x040Bu, 0x0416u, 0x0816u, 0x0415u, 0x0405u}) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << std::hex << id;
        EXPECT_TRUE(IsInstalledLocale(id)) << std::hex << id;
    }
    // The phone-book order is a valid identifier without being listed.
    EXPECT_EQ(std::find(ids.begin(), ids.end(), 0x10407u), ids.end());
    EXPECT_TRUE(IsValidLocale(0x10407, LCID_INSTALLED));
    EXPECT_FALSE(IsInstalledLocale(0));
    EXPECT_FALSE(IsInstalledLocale(0x0419));
    EXPECT_FALSE(IsValidLocale(0x0409, 0));
}

TEST(LocaleCollation, PlatformCallsKeepTheirResultCodesAndLengths) {
    // The platform's result codes are 1, 2 and 3 rather than -1, 0 and 1, because 0 reports a
    // failure. A length of -1 means that the text ends at its null.
    EXPECT_EQ(CompareStringA(kEnglishUS, 0, "abc", -1, "abd", -1), CSTR_LESS_THAN);
    EXPECT_EQ(CompareStringA(kEnglishUS, 0, "abd", 2, "abc", 2), CSTR_EQUAL);
    EXPECT_EQ(CompareStringA(kEnglishUS, NORM_IGNORECASE, "ABC", 3, "abc", -1), CSTR_EQUAL);
    // An identifier the catalog does not know still compares, in the root order.
    EXPECT_EQ(CompareStringA(0x0419, 0, "b", -1, "A", -1), CSTR_GREATER_THAN);

    char text[] = "abc";
    char out[4] = {};
    // With -1 the terminator is mapped and counted too, so "abc" needs 4 places; 3 places are too
    // few and give 0, as do the contradictory flags for both cases.
    EXPECT_EQ(LCMapStringA(kEnglishUS, LCMAP_UPPERCASE, text, -1, out, 4), 4);
    EXPECT_STREQ(out, "ABC");
    EXPECT_EQ(LCMapStringA(kEnglishUS, LCMAP_UPPERCASE, text, -1, out, 3), 0);
    EXPECT_EQ(LCMapStringA(kEnglishUS, LCMAP_UPPERCASE | LCMAP_LOWERCASE, text, -1, out, 4), 0);
}

}  // namespace
}  // namespace os
