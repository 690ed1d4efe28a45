#pragma once
// Stand-in for the platform's locale information call: the items of a locale
// as Windows-1252 texts, read from ICU's locale data (no user overrides exist).
#include <cstdint>
#include <string>

namespace os {

enum class LocaleItem {
    LanguageName,             // "English (United States)"
    AbbreviatedLanguageName,  // "ENU"
    CurrencySymbol,
    PositiveCurrencyMode,  // "0" $1, "1" 1$, "2" $ 1, "3" 1 $
    NegativeCurrencyMode,  // "0" to "15", the platform's negative currency modes
    ThousandSeparator,
    DecimalSeparator,
    CurrencyDigits,
    DateSeparator,
    ShortDatePicture,  // in the platform's picture letters: d, M, yyyy, ddd, dddd
    LongDatePicture,
    TimeSeparator,
    AMDesignator,
    PMDesignator,
    TimeLeadingZeros,  // "1" when hours are written with two digits
    TimeFormat24,      // "1" for the 24-hour clock
    LongMonthName,     // index 1 (January) to 12
    AbbreviatedMonthName,
    LongDayName,  // index 1 (Monday) to 7 (Sunday)
    AbbreviatedDayName,
};

// The item's text; empty when the locale is unknown, the index out of range
// or the locale data has nothing for the item.
std::string GetLocaleInfoText(uint32_t locale, LocaleItem item, int index = 1);

}  // namespace os
