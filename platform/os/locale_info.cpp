/*
 * Answers locale queries from a per-locale cache of Windows-1252 texts filled from ICU.
 * GetLocaleInfoText finds the catalog entry, and DataOf reads everything for that locale on the
 * first request, through ReadNumberItems and ReadDateItems. Both fetch ICU symbols and patterns as
 * UTF-16, reduce the patterns to the platform's mode numbers and picture letters, and store the
 * result as narrow text. A failed read leaves its texts empty, so callers see the same answer as
 * for an unknown locale.
 */
#include "platform/os/locale_info.h"

#include <unicode/udat.h>
#include <unicode/unum.h>

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/os/locale_catalog.h"
#include "platform/os/locale_codepage.h"

namespace os {

namespace {

// LongMonthName is the first item that takes an index, so its ordinal equals the number of
// single-valued items before it. A new single-valued item must be declared before it, or its
// ordinal would fall outside the scalars array.
constexpr int kScalarItems = static_cast<int>(LocaleItem::LongMonthName);
constexpr int32_t kTextCapacity = 256;

using Utf16 = std::u16string;

// Strings start empty, and empty means "no data", so a reader that gives up early has nothing to
// mark or undo.
struct LocaleData {
    std::array<std::string, kScalarItems> scalars;
    std::array<std::string, 12> longMonths;
    std::array<std::string, 12> shortMonths;
    // Monday first, as the platform numbers its days.
    std::array<std::string, 7> longDays;
    std::array<std::string, 7> shortDays;
};

std::string ToCp1252(const Utf16& text) {
    return Utf16ToCp1252Text(text.data(), static_cast<int32_t>(text.size()));
}

template <typename Read>
Utf16 ReadText(Read read) {
    UChar buffer[kTextCapacity];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = read(buffer, kTextCapacity, &status);
    // ICU reports a text that does not fit as a failure, so it comes back empty and never cut
    // short. A text of exactly 256 units only raises a warning about the missing terminator, which
    // is why the string is built from the length.
    if (U_FAILURE(status) || length > kTextCapacity) return {};
    return Utf16(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(length));
}

// Locale patterns also separate with the no-break space (U+00A0) and the narrow no-break space
// (U+202F), and all three must give the same shape.
bool IsSpace(char16_t c) {
    return c == u' ' || c == 0x00A0 || c == 0x202F;
}
bool IsPatternLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Subpatterns of a number pattern split at the ';' outside quotes.
std::vector<Utf16> SplitSubpatterns(const Utf16& pattern) {
    // Starting with one empty part guarantees that parts[0] exists even for an empty pattern,
    // which ReadCurrencyModes relies on.
    std::vector<Utf16> parts(1);
    bool quoted = false;
    for (char16_t c : pattern) {
        // The quote itself stays in the part, because CurrencyShape has to recognise quoted text
        // again. A doubled quote toggles twice and changes nothing.
        if (c == u'\'') quoted = !quoted;
        if (c == u';' && !quoted) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// The shape of a currency subpattern: '$' for the symbol, 'n' for the number,
// ' ', '-', '(' and ')' as written; quoted text and other marks drop out.
std::string CurrencyShape(const Utf16& pattern) {
    std::string shape;
    bool quoted = false;
    for (char16_t c : pattern) {
        char token = 0;
        if (c == u'\'') quoted = !quoted;
        // The closing quote has already cleared the flag, so it needs the second test to be
        // dropped.
        if (quoted || c == u'\'') continue;
        if (c == 0x00A4) token = '$';
        if (c == u'#' || c == u'0' || c == u',' || c == u'.') token = 'n';
        if (IsSpace(c)) token = ' ';
        if (c == u'-' || c == u'(' || c == u')') token = static_cast<char>(c);
        // Dropping a token equal to the last one folds a whole digit run into one 'n': the
        // currency sign followed by "#,##0.00" gives "$n", and "#,##0.00", a no-break space and
        // the sign give "n $".
        if (token != 0 && (shape.empty() || shape.back() != token)) shape.push_back(token);
    }
    return shape;
}

// The position in the array is the mode number. A shape that is not listed gives an empty text,
// not the nearest mode.
template <size_t N>
std::string ModeOfShape(const std::array<std::string_view, N>& shapes, const std::string& shape) {
    for (size_t mode = 0; mode < N; ++mode) {
        if (shapes[mode] == shape) return std::to_string(mode);
    }
    return {};
}

void ReadCurrencyModes(const Utf16& pattern, LocaleData& data) {
    // The order of both tables is the platform's numbering, so entries must not be moved.
    static constexpr std::array<std::string_view, 4> kPositive{"$n", "n$", "$ n", "n $"};
    static constexpr std::array<std::string_view, 16> kNegative{
        "($n)", "-$n",  "$-n",  "$n-",  "(n$)", "-n$",  "n-$",   "n$-",
        "-n $", "-$ n", "n $-", "$ n-", "$ -n", "n- $", "($ n)", "(n $)"};
    std::vector<Utf16> parts = SplitSubpatterns(pattern);
    std::string positive = CurrencyShape(parts[0]);
    // A pattern without a negative part means a minus sign before the positive one: "$n" becomes
    // "-$n", mode 1, and "n $" becomes "-n $", mode 8.
    std::string negative = parts.size() > 1 ? CurrencyShape(parts[1]) : "-" + positive;
    data.scalars[static_cast<int>(LocaleItem::PositiveCurrencyMode)] = ModeOfShape(kPositive, positive);
    data.scalars[static_cast<int>(LocaleItem::NegativeCurrencyMode)] = ModeOfShape(kNegative, negative);
}

void ReadNumberItems(const char* icuName, LocaleData& data) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_CURRENCY, nullptr, 0, icuName, nullptr, &status), unum_close);
    // The number items then stay empty, while the date items are still read.
    if (U_FAILURE(status)) return;
    auto symbol = [&](UNumberFormatSymbol which) {
        return ToCp1252(ReadText([&](UChar* b, int32_t n, UErrorCode* s) {
            return unum_getSymbol(format.get(), which, b, n, s);
        }));
    };
    auto& scalars = data.scalars;
    scalars[static_cast<int>(LocaleItem::CurrencySymbol)] = symbol(UNUM_CURRENCY_SYMBOL);
    scalars[static_cast<int>(LocaleItem::ThousandSeparator)] = symbol(UNUM_GROUPING_SEPARATOR_SYMBOL);
    scalars[static_cast<int>(LocaleItem::DecimalSeparator)] = symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL);
    // The format was opened as a currency format, so this is the digit count of the locale's
    // currency, such as 2 for the dollar and 0 for the yen.
    scalars[static_cast<int>(LocaleItem::CurrencyDigits)] =
        std::to_string(unum_getAttribute(format.get(), UNUM_FRACTION_DIGITS));
    // Passing false asks for the unlocalized pattern, whose '#', '0', ',' and '.' are the marks
    // CurrencyShape looks for.
    ReadCurrencyModes(ReadText([&](UChar* b, int32_t n, UErrorCode* s) {
                          return unum_toPattern(format.get(), false, b, n, s);
                      }),
                      data);
}

// An ICU date pattern in the platform's picture letters: years always with four
// digits, weekdays as ddd or dddd, eras left out; quoted text stays quoted.
Utf16 DatePicture(const Utf16& pattern) {
    Utf16 picture;
    for (size_t i = 0; i < pattern.size();) {
        char16_t c = pattern[i];
        size_t run = 1;
        // Quoted text is copied as a block so that its letters are not taken for fields; an
        // unclosed quote runs to the end of the pattern.
        if (c == u'\'') {
            size_t close = pattern.find(u'\'', i + 1);
            run = (close == Utf16::npos ? pattern.size() : close + 1) - i;
            picture.append(pattern, i, run);
        } else if (IsPatternLetter(c)) {
            while (i + run < pattern.size() && pattern[i + run] == c) ++run;
            // Any run length gives four digits: "M/d/yy" becomes "M/d/yyyy", and "EEEE, MMMM d, y"
            // becomes "dddd, MMMM d, yyyy".
            if (c == u'y' || c == u'u' || c == u'Y') {
                picture += u"yyyy";
            } else if (c == u'E' || c == u'c' || c == u'e') {
                picture += run >= 4 ? u"dddd" : u"ddd";
            } else if (c == u'L') {
                // 'L' is ICU's stand-alone month, which the picture letters do not distinguish
                // from 'M'.
                picture.append(run, u'M');
            } else if (c != u'G') {
                picture.append(run, c);
            }
        } else {
            picture.push_back(c);
        }
        // The run is at least 1 in every branch, so the loop always moves on.
        i += run;
    }
    return picture;
}

// The mark written right after the first field that starts with one of
// Letters, when it is a plain separator.
std::string SeparatorAfterField(const Utf16& pattern, std::u16string_view letters) {
    // In "dd.MM.yyyy" the first field starts at 0 and ends at 2, so the answer is "."; in "h:mm a"
    // with the hour letters it is ":".
    size_t start = pattern.find_first_of(letters);
    if (start == Utf16::npos) return {};
    size_t end = start;
    while (end < pattern.size() && pattern[end] == pattern[start]) ++end;
    if (end == pattern.size()) return {};
    char16_t c = pattern[end];
    if (IsPatternLetter(c) || c == u'\'' || IsSpace(c)) return {};
    return ToCp1252(Utf16(1, c));
}

// Element i of the output takes ICU symbol icuIndex(first + i). The mapping is a plain function
// pointer, so a lambda passed here cannot capture. A symbol that fails to read leaves only its own
// element empty.
template <size_t N>
void ReadSymbols(const UDateFormat* format, UDateFormatSymbolType type, int first,
                 std::array<std::string, N>& out, int (*icuIndex)(int)) {
    for (int i = 0; i < static_cast<int>(N); ++i) {
        out[i] = ToCp1252(ReadText([&](UChar* b, int32_t n, UErrorCode* s) {
            return udat_getSymbols(format, type, icuIndex(first + i), b, n, s);
        }));
    }
}

void ReadDateItems(const char* icuName, LocaleData& data) {
    using DateFormat = std::unique_ptr<UDateFormat, decltype(&udat_close)>;
    // The time style comes before the date style, as in udat_open; swapping them would still
    // compile.
    auto open = [&](UDateFormatStyle time, UDateFormatStyle date) {
        UErrorCode status = U_ZERO_ERROR;
        DateFormat format(udat_open(time, date, icuName, nullptr, 0, nullptr, 0, &status), udat_close);
        if (U_FAILURE(status)) format.reset();
        return format;
    };
    auto pattern = [](const DateFormat& format) {
        return ReadText(
            [&](UChar* b, int32_t n, UErrorCode* s) { return udat_toPattern(format.get(), false, b, n, s); });
    };
    DateFormat shortDate = open(UDAT_NONE, UDAT_SHORT);
    DateFormat longDate = open(UDAT_NONE, UDAT_FULL);
    DateFormat shortTime = open(UDAT_SHORT, UDAT_NONE);
    // All three formats must open before anything is stored, so one failure leaves every date item
    // empty.
    if (!shortDate || !longDate || !shortTime) return;
    auto& scalars = data.scalars;
    Utf16 shortPattern = pattern(shortDate);
    Utf16 timePattern = pattern(shortTime);
    scalars[static_cast<int>(LocaleItem::ShortDatePicture)] = ToCp1252(DatePicture(shortPattern));
    scalars[static_cast<int>(LocaleItem::LongDatePicture)] = ToCp1252(DatePicture(pattern(longDate)));
    scalars[static_cast<int>(LocaleItem::DateSeparator)] = SeparatorAfterField(shortPattern, u"dMLy");
    scalars[static_cast<int>(LocaleItem::TimeSeparator)] = SeparatorAfterField(timePattern, u"hHkK");
    size_t hour = timePattern.find_first_of(u"hHkK");
    // 'H' and 'k' are ICU's 24-hour letters, 'h' and 'K' the 12-hour ones. "HH:mm" gives "1" for
    // both items below, "h:mm a" gives "0" for both, and so does a pattern without an hour.
    bool twentyFour = hour != Utf16::npos && (timePattern[hour] == u'H' || timePattern[hour] == u'k');
    bool leadingZero =
        hour != Utf16::npos && hour + 1 < timePattern.size() && timePattern[hour + 1] == timePattern[hour];
    scalars[static_cast<int>(LocaleItem::TimeFormat24)] = std::string(1, twentyFour ? '1' : '0');
    scalars[static_cast<int>(LocaleItem::TimeLeadingZeros)] = std::string(1, leadingZero ? '1' : '0');
    std::array<std::string, 2> markers;
    ReadSymbols(shortTime.get(), UDAT_AM_PMS, 0, markers, [](int i) { return i; });
    scalars[static_cast<int>(LocaleItem::AMDesignator)] = markers[0];
    scalars[static_cast<int>(LocaleItem::PMDesignator)] = markers[1];
    ReadSymbols(longDate.get(), UDAT_MONTHS, 0, data.longMonths, [](int i) { return i; });
    ReadSymbols(longDate.get(), UDAT_SHORT_MONTHS, 0, data.shortMonths, [](int i) { return i; });
    // ICU counts weekdays from 1 = Sunday; the platform from 1 = Monday.
    auto mondayFirst = [](int i) { return i % 7 + 1; };
    // Starting from 1, the mapping gives 2 (Monday) for the first element, 7 (Saturday) for the
    // sixth and 1 (Sunday) for the last.
    ReadSymbols(longDate.get(), UDAT_WEEKDAYS, 1, data.longDays, mondayFirst);
    ReadSymbols(longDate.get(), UDAT_SHORT_WEEKDAYS, 1, data.shortDays, mondayFirst);
}

LocaleData ReadLocaleData(const LocaleCatalogEntry& entry) {
    LocaleData data;
    // Both names come from the catalog, so they are present even when ICU has no data.
    data.scalars[static_cast<int>(LocaleItem::LanguageName)] = entry.LanguageName;
    data.scalars[static_cast<int>(LocaleItem::AbbreviatedLanguageName)] = entry.AbbreviatedLanguageName;
    ReadNumberItems(entry.IcuName, data);
    ReadDateItems(entry.IcuName, data);
    return data;
}

// Each locale's data is read once, on first request, and kept.
const LocaleData& DataOf(const LocaleCatalogEntry& entry) {
    struct Slot {
        std::once_flag once;
        LocaleData data;
    };
    // A once_flag can be neither copied nor moved, so the vector gets its full size here and must
    // never grow. That also keeps the returned references valid.
    static std::vector<Slot> slots(LocaleCatalogSize());
    Slot& slot = slots[LocaleCatalogIndex(entry)];
    // Threads asking for the same locale wait for the first one, while other locales are read
    // independently. If reading throws, the next request tries again.
    std::call_once(slot.once, [&] { slot.data = ReadLocaleData(entry); });
    return slot.data;
}

template <size_t N>
std::string Indexed(const std::array<std::string, N>& items, int index) {
    return index >= 1 && index <= static_cast<int>(N) ? items[index - 1] : std::string();
}

}  // namespace

std::string GetLocaleInfoText(uint32_t locale, LocaleItem item, int index) {
    const LocaleCatalogEntry* entry = FindLocale(locale);
    if (entry == nullptr) return {};
    const LocaleData& data = DataOf(*entry);
    switch (item) {
        case LocaleItem::LongMonthName:
            return Indexed(data.longMonths, index);
        case LocaleItem::AbbreviatedMonthName:
            return Indexed(data.shortMonths, index);
        case LocaleItem::LongDayName:
            return Indexed(data.longDays, index);
        case LocaleItem::AbbreviatedDayName:
            return Indexed(data.shortDays, index);
        default:
            // The index is ignored here; the cases above have taken every item whose ordinal lies
            // beyond the array.
            return data.scalars[static_cast<int>(item)];
    }
}

}  // namespace os
