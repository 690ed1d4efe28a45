/*
 * Fills a complete set of format settings for a locale identifier. Identifier 0 takes fixed values
 * and reads no locale data; others go through a small reader that asks the system for one item at
 * a time and puts a default in place of an empty answer. Time formats are put together from two
 * flags, while date pictures are taken as they come. Nothing is cached here, so a caller that
 * needs the settings often should keep them.
 */
#include "engine/foundation/text/locale_format_settings.h"

#include <charconv>
#include <string>

#include "platform/os/locale_info.h"

namespace zeltra {

namespace {

using os::LocaleItem;

rtl::TFormatSettings AnsiStandardSettings() {
    rtl::TFormatSettings settings;  // the English month and day names
    settings.CurrencyString = "";
    settings.CurrencyFormat = 0;
    settings.NegCurrFormat = 0;
    settings.ThousandSeparator = ',';
    settings.DecimalSeparator = '.';
    settings.CurrencyDecimals = 2;
    settings.DateSeparator = '-';
    settings.ShortDateFormat = "yyyy-mm-dd";
    settings.LongDateFormat = "dddd, mmmm dd, yyyy";
    settings.TimeSeparator = ':';
    settings.TimeAMString = "AM";
    settings.TimePMString = "PM";
    settings.ShortTimeFormat = "hh:mm";
    settings.LongTimeFormat = "hh:mm:ss";
    return settings;
}

// Reads the items of one locale, each replaced by the given default when the
// locale data has nothing for it.
class LocaleReader {
public:
    explicit LocaleReader(uint32_t locale) : locale_(locale) {}

    // An empty answer is not told apart from a missing item, so a locale that has no AM text also
    // gets the fallback.
    std::string Text(LocaleItem item, const std::string& fallback, int index = 1) const {
        std::string text = os::GetLocaleInfoText(locale_, item, index);
        return text.empty() ? fallback : text;
    }
    char FirstChar(LocaleItem item, char fallback) const {
        std::string text = os::GetLocaleInfoText(locale_, item);
        // The settings take a separator as one char, so only the first byte of the text counts.
        return text.empty() ? fallback : text[0];
    }
    // Empty data gives EmptyValue; a text that is not a number gives BadValue.
    int Number(LocaleItem item, int emptyValue, int badValue) const {
        std::string text = os::GetLocaleInfoText(locale_, item);
        if (text.empty()) return emptyValue;
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number: "2" gives 2, while "2x" stops early and gives badValue,
        // as does a number too large for int.
        return error == std::errc() && end == text.data() + text.size() ? value : badValue;
    }

private:
    uint32_t locale_;
};

rtl::TFormatSettings SystemLocaleSettings(uint32_t localeID) {
    // A freshly constructed object supplies the fallbacks, including those for the month and day
    // names.
    const rtl::TFormatSettings defaults;
    const LocaleReader locale(localeID);
    rtl::TFormatSettings settings;
    settings.CurrencyString = locale.Text(LocaleItem::CurrencySymbol, defaults.CurrencyString);
    settings.CurrencyFormat = static_cast<uint8_t>(locale.Number(LocaleItem::PositiveCurrencyMode, 0, 0));
    settings.NegCurrFormat = static_cast<uint8_t>(locale.Number(LocaleItem::NegativeCurrencyMode, 0, 0));
    settings.ThousandSeparator = locale.FirstChar(LocaleItem::ThousandSeparator, defaults.ThousandSeparator);
    settings.DecimalSeparator = locale.FirstChar(LocaleItem::DecimalSeparator, defaults.DecimalSeparator);
    // No data means 0 decimals, but unreadable data means 2.
    settings.CurrencyDecimals = static_cast<uint8_t>(locale.Number(LocaleItem::CurrencyDigits, 0, 2));
    settings.DateSeparator = locale.FirstChar(LocaleItem::DateSeparator, defaults.DateSeparator);
    settings.ShortDateFormat = locale.Text(LocaleItem::ShortDatePicture, defaults.ShortDateFormat);
    settings.LongDateFormat = locale.Text(LocaleItem::LongDatePicture, defaults.LongDateFormat);
    settings.TimeSeparator = locale.FirstChar(LocaleItem::TimeSeparator, defaults.TimeSeparator);
    settings.TimeAMString = locale.Text(LocaleItem::AMDesignator, defaults.TimeAMString);
    settings.TimePMString = locale.Text(LocaleItem::PMDesignator, defaults.TimePMString);
    // Leading zeros and the 24-hour clock are separate flags: with both at 1 the short format is
    // "hh:mm", with both at 0 it is "h:mm AMPM".
    std::string hour = locale.Number(LocaleItem::TimeLeadingZeros, 0, 0) == 1 ? "hh" : "h";
    std::string suffix = locale.Number(LocaleItem::TimeFormat24, 0, 0) == 1 ? "" : " AMPM";
    settings.ShortTimeFormat = hour + ":mm" + suffix;
    settings.LongTimeFormat = hour + ":mm:ss" + suffix;
    // The system numbers months from 1 and the arrays from 0, so January is read with index 1 into
    // entry 0.
    for (int month = 1; month <= 12; ++month) {
        settings.LongMonthNames[month - 1] =
            locale.Text(LocaleItem::LongMonthName, defaults.LongMonthNames[month - 1], month);
        settings.ShortMonthNames[month - 1] =
            locale.Text(LocaleItem::AbbreviatedMonthName, defaults.ShortMonthNames[month - 1], month);
    }
    // The system counts days from Monday; the settings from Sunday, its seventh day.
    for (int day = 0; day < 7; ++day) {
        // Entry 0, Sunday, reads system day 7; entry 1, Monday, reads day 1, and so on to Saturday
        // with 6.
        int systemDay = day == 0 ? 7 : day;
        settings.LongDayNames[day] =
            locale.Text(LocaleItem::LongDayName, defaults.LongDayNames[day], systemDay);
        settings.ShortDayNames[day] =
            locale.Text(LocaleItem::AbbreviatedDayName, defaults.ShortDayNames[day], systemDay);
    }
    return settings;
}

}  // namespace

rtl::TFormatSettings LocaleFormatSettings(int32_t localeID) {
    // Tested before the system is asked, so the settings of locale 0 do not depend on the
    // machine's locale data.
    if (localeID == 0) return AnsiStandardSettings();
    return SystemLocaleSettings(static_cast<uint32_t>(localeID));
}

}  // namespace zeltra
