/*
 * Checks the texts given for locale items against a table of real locales. Each row names a locale
 * by its Windows number, an item and an index, and the test calls GetLocaleInfoText once per row
 * and compares the text. The rows are independent, so one that differs does not stop the rest.
 * Expected texts are bytes of Windows-1252, where \x80 is the euro sign and \xE4 an a with umlaut.
 */
#include "platform/os/locale_info.h"

#include <gtest/gtest.h>

namespace os {
namespace {

TEST(LocaleInfo, ItemsOfRealLocales) {
    struct Case {
        uint32_t locale;
        LocaleItem item;
        // Counts from 1 for months and days: month 12 is December, day 1 Monday and day 7 Sunday.
        // Day 8 does not exist and gives an empty text. Items that are no list take 1.
        int index;
        const char* expected;
    };
    // The row 0x10407 sets a sort order above the low 16 bits, which hold the language; it has to
    // answer as 0x0407 does.
    const Case cases[] = {
        {0x0409, LocaleItem::LanguageName, 1, "English (United States)"},
        {0x0409, LocaleItem::AbbreviatedLanguageName, 1, "ENU"},
        {0x0409, LocaleItem::CurrencySymbol, 1, "$"},
        {0x0409, LocaleItem::PositiveCurrencyMode, 1, "0"},
        {0x0409, LocaleItem::ThousandSeparator, 1, ","},
        {0x0409, LocaleItem::DecimalSeparator, 1, "."},
        {0x0409, LocaleItem::CurrencyDigits, 1, "2"},
        {0x0409, LocaleItem::DateSeparator, 1, "/"},
        {0x0409, LocaleItem::ShortDatePicture, 1, "M/d/yyyy"},
        {0x0409, LocaleItem::LongDatePicture, 1, "dddd, MMMM d, yyyy"},
        {0x0409, LocaleItem::TimeSeparator, 1, ":"},
        {0x0409, LocaleItem::TimeFormat24, 1, "0"},
        {0x0409, LocaleItem::TimeLeadingZeros, 1, "0"},
        {0x0409, LocaleItem::AMDesignator, 1, "AM"},
        {0x0409, LocaleItem::PMDesignator, 1, "PM"},
        {0x0409, LocaleItem::LongMonthName, 12, "December"},
        {0x0409, LocaleItem::AbbreviatedMonthName, 1, "Jan"},
        {0x0409, LocaleItem::LongDayName, 1, "Monday"},
        {0x0409, LocaleItem::LongDayName, 7, "Sunday"},
        {0x0409, LocaleItem::AbbreviatedDayName, 7, "Sun"},
        {0x0409, LocaleItem::LongDayName, 8, ""},
        {0x0407, LocaleItem::CurrencySymbol, 1, "\x80"},
        {0x0407, LocaleItem::PositiveCurrencyMode, 1, "3"},
        {0x0407, LocaleItem::NegativeCurrencyMode, 1, "8"},
        {0x0407, LocaleItem::ThousandSeparator, 1, "."},
        {0x0407, LocaleItem::DecimalSeparator, 1, ","},
        {0x0407, LocaleItem::DateSeparator, 1, "."},
        {0x0407, LocaleItem::ShortDatePicture, 1, "dd.MM.yyyy"},
        {0x0407, LocaleItem::LongDatePicture, 1, "dddd, d. MMMM yyyy"},
        {0x0407, LocaleItem::TimeFormat24, 1, "1"},
        {0x0407, LocaleItem::TimeLeadingZeros, 1, "1"},
        {0x0407, LocaleItem::LongMonthName, 3, "M\xE4rz"},
        {0x10407, LocaleItem::DecimalSeparator, 1, ","},
        // Narrow no-break spaces of the locale data become the code page's no-break space.
        {0x040C, LocaleItem::ThousandSeparator, 1, "\xA0"},
        {0x0413, LocaleItem::NegativeCurrencyMode, 1, "12"},
        {0x0413, LocaleItem::DateSeparator, 1, "-"},
        {0x040B, LocaleItem::TimeSeparator, 1, "."},
        {0x0419, LocaleItem::DecimalSeparator, 1, ""},
    };
    for (const Case& c : cases) {
        // std::hex stays set for the whole message, so index 12 is printed as c.
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.locale << " item " << static_cast<int>(c.item) << " index " << c.index);
        EXPECT_EQ(GetLocaleInfoText(c.locale, c.item, c.index), c.expected);
    }
}

}  // namespace
}  // namespace os
