/*
 * Checks the engine's locale list, the lookups between names and identifiers, and the 256-entry
 * sort tables. A sort table lists byte values in collation order, so a character's rank is its
 * position in the table, not the value stored at its index. The expected order comes from the
 * platform collation functions, with a few fixed landmarks for English. The last test reads one
 * table from several threads at once.
 */
#include "engine/foundation/text/data_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "platform/os/locale_catalog.h"
#include "platform/os/locale_collation.h"
#include "platform/os/locale_text.h"

namespace zeltra {
namespace {

// Searches the list in order and returns a pointer into the engine's own list, or null if the
// identifier is absent.
const TDataLocale* FindLocale(int32_t localeID) {
    const TDataLocales& locales = GetDataEngine().Locales();
    for (size_t i = 0; i < locales.Count(); ++i) {
        if (locales[i].LocaleID() == localeID) return &locales[i];
    }
    return nullptr;
}

// Inverts a sort table: returns the rank of a byte, or 256 if the table lacks it. The uint8_t
// parameter turns a negative char such as '\xE9' into 233 before the search.
int PositionOf(const uint8_t* table, uint8_t c) {
    return static_cast<int>(std::find(table, table + 256, c) - table);
}

TEST(DataLocale, ListStartsWithAnsiStandardAndSortsTheRestByName) {
    const TDataLocales& locales = GetDataEngine().Locales();
    ASSERT_GT(locales.Count(), 30u);
    EXPECT_EQ(locales[0].LocaleID(), 0);
    EXPECT_EQ(locales[0].Name(), "ANSI Standard");
    EXPECT_EQ(locales[0].Abbreviation(), "ANSI");
    EXPECT_EQ(&locales[0].Engine(), &GetDataEngine());
    // Starts at 2 because entry 0 is fixed at the front and takes no part in the ordering; the
    // first pair compared is entries 1 and 2.
    for (size_t i = 2; i < locales.Count(); ++i) {
        const ShortString& before = locales[i - 1].Name();
        const ShortString& after = locales[i].Name();
        EXPECT_NE(os::CompareStringA(os::UserDefaultLocaleID(), 0, before.data(),
                                     static_cast<int32_t>(before.size()), after.data(),
                                     static_cast<int32_t>(after.size())),
                  os::CSTR_GREATER_THAN)
            << before.view() << " / " << after.view();
    }
    struct Expected {
        int32_t id;
        const char* name;
        const char* abbreviation;
    };
    // 0x0407 and 0x10407 share their low 16 bits and differ only in the sort order above them, so
    // identifiers must not be cut to 16 bits.
    for (const Expected& e :
         {Expected{0x0409, "English (United States)", "ENU"}, Expected{0x0407, "German (Germany)", "DEU"},
          Expected{0x10407, "German (German Phone Book)", "DEP"},
          Expected{0x040C, "French (France)", "FRA"}}) {
        const TDataLocale* locale = FindLocale(e.id);
        ASSERT_NE(locale, nullptr) << e.name;
        EXPECT_EQ(locale->Name(), e.name);
        EXPECT_EQ(locale->Abbreviation(), e.abbreviation);
    }
}

TEST(DataLocale, NamesAndIdentifiers) {
    TDataEngine& engine = GetDataEngine();
    EXPECT_TRUE(engine.LocaleNameExists("ansi standard"));
    EXPECT_TRUE(engine.LocaleNameExists("GERMAN (GERMAN PHONE BOOK)"));
    EXPECT_FALSE(engine.LocaleNameExists("Klingon"));
    EXPECT_EQ(engine.LocaleIDFromName("german (german phone book)"), 0x10407);
    EXPECT_EQ(engine.LocaleIDFromName("English (United States)"), 0x0409);
    // An unknown name yields 0, which is also the identifier of ANSI Standard. Only
    // LocaleNameExists tells the two cases apart.
    EXPECT_EQ(engine.LocaleIDFromName("Klingon"), 0);
    EXPECT_EQ(engine.LocaleIDFromName(""), 0);

    EXPECT_TRUE(TDataEngine::IsValidLocaleID(0));
    EXPECT_TRUE(TDataEngine::IsValidLocaleID(0x0409));
    EXPECT_TRUE(TDataEngine::IsValidLocaleID(0x10407));
    EXPECT_FALSE(TDataEngine::IsValidLocaleID(0x0419));
    EXPECT_FALSE(TDataEngine::IsValidLocaleID(-1));
}

TEST(DataLocale, SortTablesOrderCharactersByTheLocale) {
    TDataEngine& engine = GetDataEngine();
    for (int32_t id : {0, 0x0409, 0x0407, 0x10407}) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        const uint8_t* table = engine.GetLocaleSortTable(id);
        // The first 31 entries keep their byte values in each table tested, whatever the locale;
        // collation order starts at entry 31.
        for (int i = 0; i <= 30; ++i) EXPECT_EQ(table[i], i);
        // Sorting a copy must give 0 to 255 exactly. A repeated byte would push another one out,
        // and that character would have no rank.
        std::array<uint8_t, 256> sorted;
        std::copy(table, table + 256, sorted.begin());
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted[i], i) << "not a permutation";
        // Each entry is compared with its successor, so the loop ends at 254. Equal neighbours are
        // allowed, as different bytes can collate the same.
        for (int i = 31; i < 255; ++i) {
            EXPECT_LE(os::LocaleCompareChars(static_cast<uint32_t>(id), static_cast<char>(table[i]),
                                             static_cast<char>(table[i + 1])),
                      0)
                << "entries " << i << " and " << i + 1;
        }
    }
    const uint8_t* ansi = engine.GetLocaleSortTable(0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ansi[i], i);
    // Compares pointers: an identifier that is not supported gets the ANSI table itself, not null
    // or a copy.
    EXPECT_EQ(engine.GetLocaleSortTable(0x0419), ansi);

    const uint8_t* english = engine.GetLocaleSortTable(0x0409);
    // In byte order 'A' (65) precedes 'a' (97); here both cases of a letter stand together, lower
    // case first.
    EXPECT_LT(PositionOf(english, 'a'), PositionOf(english, 'A'));
    EXPECT_LT(PositionOf(english, 'A'), PositionOf(english, 'b'));
    EXPECT_LT(PositionOf(english, '\xE9'), PositionOf(english, 'f'));
    EXPECT_GT(PositionOf(english, '\xE9'), PositionOf(english, 'e'));
    EXPECT_LT(PositionOf(english, '9'), PositionOf(english, 'a'));
    EXPECT_GT(PositionOf(english, '\xFE'), PositionOf(english, 'Z')) << "thorn sorts after z";
}

TEST(DataLocale, SortTableAskedByManyThreadsAtOnceIsComplete) {
    constexpr int kThreads = 8;
    TDataEngine& engine = GetDataEngine();
    // Holds the threads until all eight have arrived, so that their requests overlap as much as
    // possible. The tests above do not ask for this locale's table.
    std::barrier start(kThreads);
    std::vector<std::array<uint8_t, 256>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            const uint8_t* table = engine.GetLocaleSortTable(0x0C0A);
            // Copies at once into the thread's own slot. Comparing later through the pointer would
            // hide a table that was incomplete when first handed out. The slots are allocated
            // beforehand, so no lock is needed.
            std::copy(table, table + 256, seen[t].begin());
        });
    }
    for (auto& thread : threads) thread.join();
    const uint8_t* table = engine.GetLocaleSortTable(0x0C0A);
    // The ANSI table has 255 in its last entry, so this rules out that the threads merely agreed
    // on the fallback.
    EXPECT_NE(table[255], 255) << "Spanish orders bytes differently";
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(std::equal(table, table + 256, seen[t].begin())) << "thread " << t;
    }
}

}  // namespace
}  // namespace zeltra
