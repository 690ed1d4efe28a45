/*
 * Checks TDateEdit through plain calls and as a box that gains and loses the focus. Text goes
 * through ParseText, which sets the date and completes a short year, and ValidateDate, which
 * throws for a bad text and otherwise rewrites a date in the box's format. Leaving the box or
 * pressing Return runs the validation and turns a failure into a message; after a failed leave the
 * focus is back in the box.
 */
#include "app/ui/controls/date_edit.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "qt_support/focus_window.h"
#include "qt_support/message_answers.h"
#include "ui/support/ui_settings.h"

namespace {

using holvane::TDateEdit;

using uitest::Iso;

// A separator is the text between two parts of the format and may be longer than one character, as
// in ". ".
TEST(DateEdit, SeparatorsComeFromTheFormat) {
    struct Case {
        const char* Format;
        const char* First;
        const char* Second;
    };
    const std::vector<Case> cases = {{"mm/dd/yyyy", "/", "/"},
                                     {"dd.mm.yyyy", ".", "."},
                                     {"yyyy-mm-dd", "-", "-"},
                                     {"DD. MM. YYYY", ". ", ". "}};
    for (const Case& c : cases) {
        TDateEdit edit;
        edit.SetDateFormat(c.Format);
        EXPECT_EQ(edit.FirstSeparator(), c.First) << c.Format;
        EXPECT_EQ(edit.SecondSeparator(), c.Second) << c.Format;
    }
}

// Years of one or two digits fall in 1930 to 2029: 29 gives 2029 and 30 gives 1930. A text with a
// missing part, an empty part or a day the month does not have is no date.
TEST(DateEdit, TypedTextsGiveTheirDatesAndAreWrittenOutInTheFormat) {
    const uitest::ScopedUiSettings settings;
    struct Case {
        const char* Format;
        const char* Typed;
        const char* Date;        // empty: not a date
        const char* Normalised;  // after validation
    };
    const std::vector<Case> cases = {
        {"mm/dd/yyyy", "1/2/07", "2007-01-02", "01/02/2007"},
        {"mm/dd/yyyy", "1/2/45", "1945-01-02", "01/02/1945"},
        {"mm/dd/yyyy", "1/2/29", "2029-01-02", "01/02/2029"},
        {"mm/dd/yyyy", "1/2/30", "1930-01-02", "01/02/1930"},
        {"mm/dd/yyyy", "1/2/7", "2007-01-02", "01/02/2007"},
        {"mm/dd/yyyy", "12/31/1999", "1999-12-31", "12/31/1999"},
        {"mm/dd/yyyy", "2/29/2024", "2024-02-29", "02/29/2024"},
        {"dd.mm.yyyy", "31.12.99", "1999-12-31", "31.12.1999"},
        {"dd.mm.yyyy", "3.2.2004", "2004-02-03", "03.02.2004"},
        {"yyyy-mm-dd", "07-1-2", "2007-01-02", "2007-01-02"},
        {"yyyy-mm-dd", "2024-02-29", "2024-02-29", "2024-02-29"},
        {"mm/dd/yyyy", "13/45/2007", "", ""},
        {"mm/dd/yyyy", "2/29/2023", "", ""},
        {"mm/dd/yyyy", "1/2", "", ""},
        {"mm/dd/yyyy", "1//07", "", ""},
    };
    for (const Case& c : cases) {
        TDateEdit edit;
        edit.SetDateFormat(c.Format);
        // A date from before, so that the 0 after a failed parse shows that the old one was
        // dropped.
        edit.SetDate(rtl::EncodeDate(2020, 6, 6));
        edit.setText(c.Typed);
        const bool isDate = *c.Date != '\0';
        EXPECT_EQ(edit.ParseText(), isDate) << c.Format << " " << c.Typed;
        if (!isDate) {
            EXPECT_EQ(edit.Date(), 0) << c.Typed;
            // ParseText reports a bad text by returning false, ValidateDate by throwing.
            EXPECT_THROW(edit.ValidateDate(), holvane::EInvalidDateError) << c.Typed;
            continue;
        }
        EXPECT_EQ(Iso(edit.Date()), c.Date) << c.Format << " " << c.Typed;
        EXPECT_TRUE(edit.ValidateDate());
        EXPECT_EQ(edit.text().toStdString(), c.Normalised) << c.Format << " " << c.Typed;
    }
}

// ParseText changes only the year in the text; the padding to 01/02/2007 comes with ValidateDate.
TEST(DateEdit, AShortYearIsWrittenOutInPlace) {
    TDateEdit edit;
    edit.setText("1/2/7");
    ASSERT_TRUE(edit.ParseText());
    EXPECT_EQ(edit.text(), "1/2/2007");
    edit.SetDateFormat("yyyy-mm-dd");
    edit.setText("45-3-4");
    ASSERT_TRUE(edit.ParseText());
    EXPECT_EQ(edit.text(), "1945-3-4");
}

TEST(DateEdit, EmptyTextsAndRequiredDates) {
    TDateEdit edit;
    // An empty text passes as long as no date is required.
    EXPECT_TRUE(edit.ValidateDate());
    edit.RequiredField = true;
    try {
        edit.ValidateDate();
        ADD_FAILURE() << "an empty required date passed";
    } catch (const holvane::ERequiredDateError& error) {
        EXPECT_EQ(error.Message(), "A date is required here.");
    }
    // Without validation any text passes and stays as typed.
    edit.ValidateInput = false;
    edit.setText("soon");
    EXPECT_TRUE(edit.ValidateDate());
    EXPECT_EQ(edit.text(), "soon");
}

TEST(DateEdit, TheInvalidDateMessageNamesTheSystemsShortFormat) {
    rtl::TFormatSettings system;
    system.ShortDateFormat = "M/d/yyyy";
    // The box reads mm/dd/yyyy while the system's format is M/d/yyyy; the message shows the latter
    // in lower case.
    const uitest::ScopedUiSettings settings("mm/dd/yyyy", system);
    TDateEdit edit;
    edit.setText("13/45/2007");
    try {
        edit.ValidateDate();
        ADD_FAILURE() << "an invalid date passed";
    } catch (const holvane::EInvalidDateError& error) {
        EXPECT_EQ(
            error.Message(),
            "The date you entered - 13/45/2007 - is not valid.\r\r Please make sure your date is in the "
            "\"m/d/yyyy\" format.");
    }
    system.ShortDateFormat = "dd-MMM-yyyy";
    // Laid over the first settings and removed before them, as locals are destroyed in reverse
    // order. The month MMM is named as mm in the message, and the box still holds the invalid
    // text.
    const uitest::ScopedUiSettings named("mm/dd/yyyy", system);
    EXPECT_THROW(
        {
            try {
                edit.ValidateDate();
            } catch (const holvane::EInvalidDateError& error) {
                EXPECT_NE(error.Message().find("\"dd-mm-yyyy\""), std::string::npos) << error.Message();
                // Thrown on so that EXPECT_THROW sees the exception; without this the outer check
                // would fail.
                throw;
            }
        },
        holvane::EInvalidDateError);
}

// The steps start from 29 February 2024, so "++-" goes over 1 March and 2 March back to 1 March.
TEST(DateEdit, PlusAndMinusStepTheDateUnlessTheFormatUsesMinus) {
    const uitest::ScopedUiSettings settings;
    struct Case {
        const char* Format;
        const char* Keys;
        const char* Shown;
    };
    const std::vector<Case> cases = {
        {"mm/dd/yyyy", "+", "03/01/2024"},
        {"mm/dd/yyyy", "-", "02/28/2024"},
        {"mm/dd/yyyy", "++-", "03/01/2024"},
        {"dd.mm.yyyy", "+", "01.03.2024"},
        {"dd.mm.yyyy", "--", "27.02.2024"},
        // Here "-" is a separator and is typed; "+" is no key of the box.
        {"yyyy-mm-dd", "-+", "2024-02-29-"},
    };
    for (const Case& c : cases) {
        TDateEdit edit;
        edit.SetDateFormat(c.Format);
        edit.SetDate(rtl::EncodeDate(2024, 2, 29));
        // The last case appends a typed "-", which needs the cursor at the end and no selection
        // that it would replace.
        edit.setCursorPosition(static_cast<int>(edit.text().size()));
        edit.deselect();
        QTest::keyClicks(&edit, c.Keys);
        EXPECT_EQ(edit.text().toStdString(), c.Shown) << c.Format << " " << c.Keys;
    }
}

// Only separators of the box's own format pass: in dd.mm.yyyy the slash of "3/2.2004" is dropped,
// which leaves "32.2004". The filter looks at characters, not at whether the result is a date.
TEST(DateEdit, OnlyDigitsAndSeparatorsCanBeTyped) {
    struct Case {
        const char* Format;
        const char* Keys;
        const char* Shown;
    };
    const std::vector<Case> cases = {
        {"mm/dd/yyyy", "1a/2b/x07 ", "1/2/07"},
        {"dd.mm.yyyy", "3/2.2004", "32.2004"},
        {"yyyy-mm-dd", "2004-0x2-03", "2004-02-03"},
    };
    for (const Case& c : cases) {
        TDateEdit edit;
        edit.SetDateFormat(c.Format);
        QTest::keyClicks(&edit, c.Keys);
        EXPECT_EQ(edit.text().toStdString(), c.Shown) << c.Format;
        QTest::keyClick(&edit, Qt::Key_Backspace);
        EXPECT_EQ(edit.text().size() + 1, std::string(c.Shown).size()) << "Backspace deletes";
    }
}

// Members are built in this order and destroyed in reverse: the settings come before the box, and
// the window that takes the box comes after it.
class DateEditFocus : public ::testing::Test {
protected:
    uitest::ScopedUiSettings settings_;
    TDateEdit edit_;
    qttest::FocusWindow window_{edit_};
};

TEST_F(DateEditFocus, LeavingValidatesAndAnInvalidDateKeepsTheFocus) {
    window_.Enter();
    QTest::keyClicks(&edit_, "1/2/07");
    window_.Leave();
    EXPECT_EQ(edit_.text(), "01/02/2007");
    EXPECT_EQ(Iso(edit_.Date()), "2007-01-02");
    EXPECT_FALSE(edit_.hasFocus());

    window_.Enter();
    edit_.setText("13/45/2007");
    {
        // Has to be in place before Leave, which brings up the message.
        qttest::MessageAnswers answers(QMessageBox::Ok);
        window_.Leave();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_TRUE(answers.shown[0].Text.startsWith("The date you entered - 13/45/2007 - is not valid."));
        EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Information);
    }
    // The focus is back and the text selected, so that typing replaces it.
    EXPECT_TRUE(edit_.hasFocus());
    EXPECT_EQ(edit_.selectedText(), "13/45/2007");
}

TEST_F(DateEditFocus, ARequiredDateLeftEmptyIsReported) {
    edit_.RequiredField = true;
    window_.Enter();
    qttest::MessageAnswers answers(QMessageBox::Ok);
    window_.Leave();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].Text, "A date is required here.");
    EXPECT_TRUE(edit_.hasFocus());
}

// Exit fires before the validation, so a handler can still decide whether it runs; here the
// invalid text stays without a message.
TEST_F(DateEditFocus, TheExitHandlerRunsFirstAndMaySwitchValidationOff) {
    int exits = 0;
    QObject::connect(&edit_, &TDateEdit::Exit, [&] {
        ++exits;
        edit_.ValidateInput = false;
    });
    window_.Enter();
    edit_.setText("13/45/2007");
    qttest::MessageAnswers answers(QMessageBox::Ok);
    window_.Leave();
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(answers.shown.empty());
    EXPECT_EQ(edit_.text(), "13/45/2007");
}

// Return validates as leaving the box does. "3/4" lacks a year, so the second press brings up the
// message.
TEST_F(DateEditFocus, EnterValidatesAndSelectsTheText) {
    window_.Enter();
    QTest::keyClicks(&edit_, "3/4/24");
    QTest::keyClick(&edit_, Qt::Key_Return);
    EXPECT_EQ(edit_.text(), "03/04/2024");
    EXPECT_EQ(edit_.selectedText(), "03/04/2024");

    edit_.setText("3/4");
    qttest::MessageAnswers answers(QMessageBox::Ok);
    QTest::keyClick(&edit_, Qt::Key_Return);
    EXPECT_EQ(answers.shown.size(), 1u);
}

}  // namespace
