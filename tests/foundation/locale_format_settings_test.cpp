/*
 * Checks how the data engine fills a format settings record for a locale number, and how such a
 * record is copied to and from the process-wide defaults. Locale 0 has fixed settings that are
 * compared as a whole, while the other locales are checked field by field. The last test changes
 * shared state, so it works inside the engine section and restores what it saved.
 */
#include "engine/foundation/text/locale_format_settings.h"

#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {
namespace {

TEST(LocaleFormatSettings, AnsiStandardHasFixedSettings) {
    // Fields not assigned below are expected to hold their default-constructed values, because the
    // whole record is compared.
    rtl::TFormatSettings expected;
    expected.CurrencyString = "";
    expected.CurrencyFormat = 0;
    expected.NegCurrFormat = 0;
    expected.ThousandSeparator = ',';
    expected.DecimalSeparator = '.';
    expected.CurrencyDecimals = 2;
    expected.DateSeparator = '-';
    expected.ShortDateFormat = "yyyy-mm-dd";
    expected.LongDateFormat = "dddd, mmmm dd, yyyy";
    expected.TimeSeparator = ':';
    expected.TimeAMString = "AM";
    expected.TimePMString = "PM";
    expected.ShortTimeFormat = "hh:mm";
    expected.LongTimeFormat = "hh:mm:ss";
    expected.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    expected.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
    expected.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    expected.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

    rtl::TFormatSettings settings;
    // This marker would show up in the comparison if the call left an already filled field
    // untouched.
    settings.CurrencyString = "not yet read";
    TDataEngine::GetLocaleFormatSettings(0, settings);
    EXPECT_EQ(settings, expected);
}

TEST(LocaleFormatSettings, RealLocalesGiveTheirOwnFormats) {
    rtl::TFormatSettings us;
    TDataEngine::GetLocaleFormatSettings(0x0409, us);
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(us.CurrencyFormat, 0);
    EXPECT_EQ(us.ThousandSeparator, ',');
    EXPECT_EQ(us.DecimalSeparator, '.');
    EXPECT_EQ(us.CurrencyDecimals, 2);
    EXPECT_EQ(us.DateSeparator, '/');
    EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(us.LongTimeFormat, "h:mm:ss AMPM");
    // Day names start with Sunday at index 0, in the German list below as well.
    EXPECT_EQ(us.LongDayNames[0], "Sunday");
    EXPECT_EQ(us.LongDayNames[1], "Monday");

    rtl::TFormatSettings german;
    TDataEngine::GetLocaleFormatSettings(0x0407, german);
    // Strings hold one byte per character in the Windows-1252 code page, not UTF-8: 0x80 is the
    // euro sign, and 0xE4 in the month name below is an a with umlaut.
    EXPECT_EQ(german.CurrencyString, "\x80");
    EXPECT_EQ(german.CurrencyFormat, 3);
    EXPECT_EQ(german.NegCurrFormat, 8);
    EXPECT_EQ(german.ThousandSeparator, '.');
    EXPECT_EQ(german.DecimalSeparator, ',');
    EXPECT_EQ(german.DateSeparator, '.');
    EXPECT_EQ(german.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(german.LongDateFormat, "dddd, d. MMMM yyyy");
    EXPECT_EQ(german.TimeSeparator, ':');
    EXPECT_EQ(german.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(german.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(german.LongMonthNames[2], "M\xE4rz");
    EXPECT_EQ(german.LongDayNames[0], "Sonntag");
    EXPECT_EQ(german.LongDayNames[6], "Samstag");

    rtl::TFormatSettings unknown;
    // This number takes the fallback path: date and time formats equal the US ones, but the
    // currency decimals are 0 where the US locale has 2.
    TDataEngine::GetLocaleFormatSettings(0x0419, unknown);
    EXPECT_EQ(unknown.CurrencyDecimals, 0) << "no data: currency decimals fall to 0";
    EXPECT_EQ(unknown.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(unknown.ShortTimeFormat, "h:mm AMPM");
}

TEST(LocaleFormatSettings, ApplyAndSaveSwitchTheProcessSettings) {
    TDataEngine& engine = GetDataEngine();
    // The section is held from before the save until after the restore, so other code that enters
    // it does not meet the German settings.
    engine.EnterEngineSection();
    rtl::TFormatSettings saved;
    TDataEngine::SaveFormatSettings(saved);
    EXPECT_EQ(saved, rtl::DefaultFormatSettings());

    rtl::TFormatSettings german;
    TDataEngine::GetLocaleFormatSettings(0x0407, german);
    TDataEngine::ApplyFormatSettings(german);
    EXPECT_EQ(rtl::DefaultFormatSettings().DecimalSeparator, ',');
    // Without this step later tests in the same process would write and read numbers with a
    // decimal comma.
    TDataEngine::ApplyFormatSettings(saved);
    EXPECT_EQ(rtl::DefaultFormatSettings(), saved);
    engine.LeaveEngineSection();
}

}  // namespace
}  // namespace zeltra
