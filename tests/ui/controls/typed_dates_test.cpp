/*
 * Checks StrToDateChecked, which reads a date from typed text by a format and a separator and
 * throws EConvertError when it cannot, and CompleteTypedYear, which fills up short years. Format
 * and separator are passed in except in the last test, where they come from the program's global
 * format and the default settings.
 */
#include "app/ui/controls/typed_dates.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/ui/application_globals.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"
#include "ui/support/ui_settings.h"

namespace {

using uitest::Iso;

// The order of the parts comes from the format, so 3.2.2004 is 3 February in dd.mm.yyyy. Parts may
// lack leading zeros, and text after the year is ignored.
TEST(TypedDates, ReadTheFormatsPartsInItsOrder) {
    struct Case {
        const char* Format;
        char Separator;
        const char* Text;
        const char* Expected;
    };
    const std::vector<Case> cases = {
        {"mm/dd/yyyy", '/', "2/3/2004", "2004-02-03"},
        {"mm/dd/yyyy", '/', "02/03/2004", "2004-02-03"},
        {"mm/dd/yyyy", '/', "2/3/04", "2004-02-03"},
        {"mm/dd/yyyy", '/', "12/31/1999 T Vacation", "1999-12-31"},  // the date at the start of a cell
        {"dd.mm.yyyy", '.', "31.12.99", "1999-12-31"},
        {"dd.mm.yyyy", '.', "3.2.2004", "2004-02-03"},
        {"yyyy-mm-dd", '-', "2004-02-03", "2004-02-03"},
        {"yyyy-mm-dd", '-', "04-2-3", "2004-02-03"},
        {"dd/mm/yyyy", '/', "29/2/2024", "2024-02-29"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(holvane::StrToDateChecked(c.Text, c.Format, c.Separator)), c.Expected)
            << c.Format << " " << c.Text;
}

TEST(TypedDates, DatesShownInTheProgramsFormatReadBack) {
    struct Case {
        const char* Format;
        char Separator;
        const char* Shown;
    };
    const std::vector<Case> cases = {
        {"mm/dd/yyyy", '/', "02/29/2024"},
        {"dd.mm.yyyy", '.', "29.02.2024"},
        {"yyyy-mm-dd", '-', "2024-02-29"},
        {"dd/mm/yyyy", '/', "29/02/2024"},
    };
    // A whole day without a time part, so the exact comparison below can hold after the round
    // trip.
    const rtl::TDateTime leapDay = rtl::EncodeDate(2024, 2, 29);
    for (const Case& c : cases) {
        rtl::TFormatSettings settings;
        settings.DateSeparator = c.Separator;
        const std::string shown = rtl::FormatDateTime(c.Format, leapDay, settings);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(holvane::StrToDateChecked(shown, c.Format, c.Separator), leapDay) << c.Format;
    }
}

// One or two digits are placed in 1930 to 2029. Three digits stand as they are, so 204 is the year
// 204, and of five digits only the first four are read: 20041 gives 2004.
TEST(TypedDates, YearsOfOneToFourDigits) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    const std::vector<Case> cases = {
        {"2/3/7", "2007-02-03"},    {"2/3/07", "2007-02-03"},    {"2/3/0", "2000-02-03"},
        {"2/3/29", "2029-02-03"},   {"2/3/30", "1930-02-03"},    {"2/3/45", "1945-02-03"},
        {"2/3/99", "1999-02-03"},   {"2/3/204", "0204-02-03"},   {"2/3/1920", "1920-02-03"},
        {"2/3/2020", "2020-02-03"}, {"2/3/20041", "2004-02-03"},  // a fifth digit is past the year
    };
    for (const Case& c : cases)
        EXPECT_EQ(Iso(holvane::StrToDateChecked(c.Text, "mm/dd/yyyy", '/')), c.Expected) << c.Text;
}

// Works on the text alone and returns unchanged what it does not complete, be it 204, x7 or an
// empty text; refusing a bad year is left to the caller.
TEST(TypedDates, OneWindowForTwoDigitYears) {
    // The rule the date edit control calls as well.
    EXPECT_EQ(holvane::CompleteTypedYear("7"), "2007");
    EXPECT_EQ(holvane::CompleteTypedYear("29"), "2029");
    EXPECT_EQ(holvane::CompleteTypedYear("30"), "1930");
    EXPECT_EQ(holvane::CompleteTypedYear("204"), "204");
    EXPECT_EQ(holvane::CompleteTypedYear("x7"), "x7");
    EXPECT_EQ(holvane::CompleteTypedYear(""), "");
}

// The message quotes the text as typed and the format that was passed in. Signs and letters inside
// a part are refused, not skipped: 2o04 is not cut to the year 2.
TEST(TypedDates, RefuseTextsThatAreNoDateWithTheFormatNamed) {
    struct Case {
        const char* Format;
        char Separator;
        const char* Text;
    };
    const std::vector<Case> cases = {
        {"mm/dd/yyyy", '/', "2/3"},                 // one separator
        {"mm/dd/yyyy", '/', "2-3-2004"},            // the wrong separator
        {"mm/dd/yyyy", '/', "2/12345678901/2004"},  // separators more than ten apart
        {"mm/dd/yyyy", '/', "13/01/2004"},          // no month 13
        {"mm/dd/yyyy", '/', "0/01/2004"},
        {"mm/dd/yyyy", '/', "2/30/2004"},  // no 30 February
        {"mm/dd/yyyy", '/', "2/29/2023"},
        {"mm/dd/yyyy", '/', "2/3/"},  // no year
        {"mm/dd/yyyy", '/', "a/3/2004"},
        {"mm/dd/yyyy", '/', "2/3/2o04"},
        {"mm/dd/yyyy", '/', "-2/3/2004"},
        {"dd.mm.yyyy", '.', "31.11.2004"},
        {"", '/', "2/3/2004"},  // a format without parts
    };
    for (const Case& c : cases) {
        try {
            holvane::StrToDateChecked(c.Text, c.Format, c.Separator);
            // Reached only when no exception came; the loop then goes on, so one accepted text
            // does not hide the next.
            ADD_FAILURE() << "accepted " << c.Text;
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("The date you entered - ") + c.Text +
                                       " - is not valid.\r\r Please make sure your date is in the \"" +
                                       c.Format + "\" format.");
        }
    }
}

TEST(TypedDates, ReadTheProgramsFormatWithTheSettingsSeparator) {
    // Format and settings are global to the program, so both are saved here and restored at the
    // end for the tests that follow.
    const std::string savedFormat = holvane::ProgramDateFormat;
    const rtl::TFormatSettings savedSettings = rtl::DefaultFormatSettings();
    rtl::TFormatSettings settings;
    settings.DateSeparator = '.';
    rtl::SetDefaultFormatSettings(settings);
    holvane::ProgramDateFormat = "dd.mm.yyyy";
    EXPECT_EQ(Iso(holvane::StrToDateChecked("31.12.99")), "1999-12-31");
    // The separator is now a dot, so a text with slashes has no separator and is refused.
    EXPECT_THROW(holvane::StrToDateChecked("12/31/99"), rtl::EConvertError);
    holvane::ProgramDateFormat = savedFormat;
    rtl::SetDefaultFormatSettings(savedSettings);
}

}  // namespace
