/*
 * Checks how TNumEdit keeps a number apart from the text that shows it. SetValue formats the value
 * by type, mask, decimals and rounding; entering the box swaps in a plain number for editing, and
 * leaving it stores what was typed and formats again. With Validate on, the range is checked as
 * well. A failure on leaving gives a message and keeps the focus.
 */
#include "app/ui/controls/num_edit.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "qt_support/focus_window.h"
#include "qt_support/message_answers.h"
#include "ui/support/ui_settings.h"

namespace {

using holvane::TNumEdit;

// Decimals count in the shown number: 0.125 as a percentage is 12.5, and 0.33339 is 33.339, cut to
// 33.33. As a plain number 0.125 is exact in binary and so a true tie, which goes to the even
// 0.12. 8.29 is not exact, yet cutting it must not lose a hundredth.
TEST(NumEdit, ValuesAreShownRoundedOrTruncatedInEachType) {
    const uitest::ScopedUiSettings settings;
    struct Case {
        holvane::TNumericType Type;
        const char* Mask;
        int Decimals;
        bool Rounding;
        long double Value;
        const char* Shown;
    };
    const std::vector<Case> cases = {
        {holvane::ntGeneral, "#,##0.00", 2, true, 8.666L, "8.67"},
        {holvane::ntGeneral, "#,##0.00", 2, false, 8.666L, "8.66"},
        {holvane::ntGeneral, "#,##0.00", 2, false, 8.29L, "8.29"},
        {holvane::ntGeneral, "#,##0.00", 2, true, 0.125L, "0.12"},  // ties to even
        {holvane::ntGeneral, "#,##0", 0, true, 1234567.4L, "1,234,567"},
        {holvane::ntGeneral, "##0.00", 2, true, 24, "24.00"},
        {holvane::ntCurrency, "", 2, true, 8.666L, "$8.67"},
        {holvane::ntCurrency, "", 2, false, 1234.569L, "$1,234.56"},
        {holvane::ntCurrency, "", 2, true, -3.5L, "($3.50)"},
        {holvane::ntPercentage, "", 1, true, 0.125L, "12.5%"},
        {holvane::ntPercentage, "", 2, false, 0.33339L, "33.33%"},
    };
    for (const Case& c : cases) {
        TNumEdit edit;
        edit.Masks().SetPositiveMask(c.Mask);
        edit.SetNumericType(c.Type);
        edit.SetDecimals(c.Decimals);
        edit.UseRounding = c.Rounding;
        edit.SetValue(c.Value);
        EXPECT_EQ(edit.text().toStdString(), c.Shown) << static_cast<double>(c.Value) << " type " << c.Type;
        EXPECT_EQ(edit.Value(), c.Value) << "the value itself is kept";
    }
}

TEST(NumEdit, MasksAreCutTo25CharactersAndReformat) {
    TNumEdit edit;
    edit.SetNumericType(holvane::ntGeneral);
    edit.SetValue(-2);
    // A new mask reformats the shown value at once. Positive, negative and zero values have a mask
    // each, and in this one the brackets stand in for the minus.
    edit.Masks().SetNegativeMask("(0.0)");
    EXPECT_EQ(edit.text(), "(2.0)");
    // 6 characters plus 24 zeros make 30, of which the first 25 are kept.
    const std::string thirty = "#,##0." + std::string(24, '0');
    edit.Masks().SetPositiveMask(thirty);
    EXPECT_EQ(edit.Masks().PositiveMask(), thirty.substr(0, 25));
    edit.Masks().SetPositiveMask("0.0");
    edit.SetValue(0);
    edit.Masks().SetZeroMask("'none'");
    EXPECT_EQ(edit.text(), "none");
}

// A trailing minus moves to the front, while brackets are dropped and do not make the number
// negative: "(3.50)" gives "3.50".
TEST(NumEdit, StripToCharsKeepsTheNumberAndASign) {
    struct Case {
        const char* Text;
        const char* Stripped;
    };
    const std::vector<Case> cases = {
        {"$1,234.50", "1234.50"}, {"-12.5%", "-12.5"}, {"7-", "-7"}, {"(3.50)", "3.50"}, {"", ""}, {"-", "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(holvane::StripToChars(c.Text, "0123456789."), c.Stripped) << c.Text;
}

TEST(NumEdit, RangeSettersHoldTheValue) {
    TNumEdit edit;
    edit.SetValue(5);
    // The range setters move the value even with Validate off: 5 rises to 10, then falls to 8
    // while the minimum is still 10.
    edit.SetMin(10);
    EXPECT_EQ(edit.Value(), 10);
    edit.SetMax(8);
    EXPECT_EQ(edit.Value(), 8);
    edit.SetMin(0);
    edit.SetMax(24);
    edit.SetValue(30);  // no check while Validate is off
    EXPECT_EQ(edit.Value(), 30);
    // Switching the check on tests the value already there: 30 is above 24 and becomes 0.
    edit.SetValidate(true);
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_EQ(edit.text(), "$0.00");

    qttest::MessageAnswers answers(QMessageBox::Ok);
    edit.SetValue(25);
    EXPECT_EQ(edit.Value(), 0);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].Text, "Value must be between 0 and 24.");
    EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Information);
}

class NumEditFocus : public ::testing::Test {
protected:
    uitest::ScopedUiSettings settings_;
    TNumEdit edit_;
    qttest::FocusWindow window_{edit_};
};

TEST_F(NumEditFocus, EnteringShowsThePlainNumberLeftAligned) {
    edit_.SetValue(1234.5L);
    EXPECT_EQ(edit_.text(), "$1,234.50");
    EXPECT_TRUE(edit_.alignment() & Qt::AlignRight);
    window_.Enter();
    EXPECT_EQ(edit_.text(), "1234.50");
    EXPECT_TRUE(edit_.alignment() & Qt::AlignLeft);
    window_.Leave();
    EXPECT_EQ(edit_.text(), "$1,234.50");
    EXPECT_TRUE(edit_.alignment() & Qt::AlignRight);

    edit_.SetValue(-3.5L);  // shown in brackets
    window_.Enter();
    EXPECT_EQ(edit_.text(), "-3.50");
    // Nothing was typed, so leaving has to give back the same value, sign included.
    window_.Leave();
    EXPECT_EQ(edit_.Value(), -3.5L);
}

TEST_F(NumEditFocus, KeysThatMayNotBeTypedAreDropped) {
    edit_.SetDigits(4);
    window_.Enter();
    edit_.clear();
    // The letters, the second point and the second minus are dropped. The text is then seven
    // characters long, and neither the comma nor the 6 gets in.
    QTest::keyClicks(&edit_, "1a2.3.4x-5-,6");
    // One separator, one minus; four digits and the thousands separator fill the limit.
    EXPECT_EQ(edit_.text(), "12.34-5");
    QTest::keyClick(&edit_, Qt::Key_Backspace);
    EXPECT_EQ(edit_.text(), "12.34-");

    edit_.SetDecimals(0);
    edit_.clear();
    QTest::keyClicks(&edit_, "7.5");
    EXPECT_EQ(edit_.text(), "75");
}

// A percentage is typed as shown and stored as a fraction, 12.5 as 0.125. An empty text or a lone
// minus counts as 0, and a minus may follow the number. Extra decimals stay in the value:
// 1,000.256 is only shown as $1,000.26.
TEST_F(NumEditFocus, TypedNumbersAreStoredOnLeaving) {
    struct Case {
        holvane::TNumericType Type;
        int Decimals;
        const char* Typed;
        long double Value;
        const char* Shown;
    };
    const std::vector<Case> cases = {
        {holvane::ntPercentage, 1, "12.5", 0.125L, "12.5%"},
        {holvane::ntCurrency, 2, "-", 0, "$0.00"},
        {holvane::ntCurrency, 2, "", 0, "$0.00"},
        {holvane::ntCurrency, 2, "1,000.256", 1000.256L, "$1,000.26"},
        {holvane::ntCurrency, 2, "5-", -5, "($5.00)"},
    };
    for (const Case& c : cases) {
        edit_.SetNumericType(c.Type);
        edit_.SetDecimals(c.Decimals);
        window_.Enter();
        edit_.clear();
        QTest::keyClicks(&edit_, c.Typed);
        window_.Leave();
        EXPECT_EQ(edit_.Value(), c.Value) << c.Typed;
        EXPECT_EQ(edit_.text().toStdString(), c.Shown) << c.Typed;
    }
}

TEST_F(NumEditFocus, AValueOutOfRangeIsReportedAndKeepsTheFocus) {
    edit_.SetNumericType(holvane::ntGeneral);
    edit_.SetMax(24);
    edit_.SetValidate(true);
    edit_.SetValue(8);
    int exits = 0;
    QObject::connect(&edit_, &TNumEdit::Exit, [&] { ++exits; });
    window_.Enter();
    edit_.clear();
    QTest::keyClicks(&edit_, "30");
    {
        qttest::MessageAnswers answers(QMessageBox::Ok);
        window_.Leave();
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_EQ(answers.shown[0].Text, "Value must be between 0 and 24.");
    }
    // Exit fires although the value is refused; the 30 is not stored.
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(edit_.hasFocus());
    EXPECT_EQ(edit_.selectedText(), "30");
    EXPECT_EQ(edit_.Value(), 8);

    // Typing replaces the selected 30. The maximum itself is in range.
    QTest::keyClicks(&edit_, "24");
    window_.Leave();
    EXPECT_FALSE(edit_.hasFocus());
    EXPECT_EQ(edit_.Value(), 24);
}

TEST_F(NumEditFocus, ATextOfSeparatorsOnlyIsReportedAndKeepsTheFocus) {
    window_.Enter();
    edit_.clear();
    // The key filter lets a single point through, so this text is caught only on leaving.
    QTest::keyClicks(&edit_, ".");
    qttest::MessageAnswers answers(QMessageBox::Ok);
    window_.Leave();
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].Text, "'.' is not a valid floating point value");
    EXPECT_TRUE(edit_.hasFocus());
}

}  // namespace
