/*
 * Tests the date picker from the outside: a text date goes in through DateText, the user's actions
 * are played on its controls, and the modal result and DateText come out. Pick runs the dialog
 * modally with a scripted user, and Find gets at the controls by object name. The tests hold to
 * one contract: the month list, the year field and the arrows stay in step with the calendar, OK
 * or a double click writes the calendar's date back, and Cancel leaves the text alone. A fixed
 * "today" makes the fallback for unusable dates predictable.
 */
#include "app/ui/dialogs/pick_date.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "app/ui/controls/bt_calendar.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/up_down.h"
#include "ui/support/ui_settings.h"

namespace {

using holvane::TBTCalendar;
using holvane::TfrmPickDate;

using uitest::Iso;

// Throws instead of recording a failure, because a reference has to be returned; the exception
// ends the test at the missing control and names it.
template <typename Widget>
Widget& Find(QDialog& dialog, const char* name) {
    auto* widget = dialog.findChild<Widget*>(name);
    if (widget == nullptr) throw std::runtime_error(std::string("no ") + name);
    return *widget;
}

// Shows the picker as its opener does and lets the test act in it as the user.
int Pick(TfrmPickDate& picker, const std::function<void(QDialog&)>& user) {
    // The answerer stands in for the user for as long as it is in scope, so it must exist before
    // ExecModal. The dialog is shown around the user's actions because clicks at positions and the
    // fill on opening need a shown window.
    widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
        dialog.show();
        user(dialog);
        dialog.hide();
    });
    return widgets::ExecModal(picker);
}

class PickDate : public ::testing::Test {
protected:
    // Declared before the picker, so the fixed date is in force when the picker is built and still
    // there when it is destroyed.
    uitest::ScopedUiSettings settings_;  // today is 15 March 2024
    TfrmPickDate picker_;
};

TEST_F(PickDate, IsBuiltWithItsNamedControls) {
    EXPECT_EQ(picker_.windowTitle(), "Select a Date");
    EXPECT_EQ(Find<QComboBox>(picker_, "cboMonth").count(), 12);
    EXPECT_EQ(Find<QComboBox>(picker_, "cboMonth").itemText(0), "January");
    EXPECT_EQ(Find<QComboBox>(picker_, "cboMonth").maxVisibleItems(), 12);
    EXPECT_TRUE(Find<QLineEdit>(picker_, "txtYear").isReadOnly());
    EXPECT_EQ(Find<widgets::TUpDown>(picker_, "UpDown").Min(), 1900);
    EXPECT_EQ(Find<widgets::TUpDown>(picker_, "UpDown").Max(), 2100);
    EXPECT_EQ(Find<TBTCalendar>(picker_, "Calendar1").StartOfWeek(), 0);
    EXPECT_EQ(Find<QPushButton>(picker_, "btnOK").text(), "&OK");
    EXPECT_EQ(Find<QPushButton>(picker_, "btnCancel").text(), "&Cancel");
    EXPECT_EQ(picker_.HelpContext(), 50);  // no help file beside the test program
    // The buttons line up with the calendar's right edge.
    const QRect calendar = Find<TBTCalendar>(picker_, "Calendar1").geometry();
    EXPECT_EQ(Find<QPushButton>(picker_, "btnCancel").geometry().right(), calendar.right());
    EXPECT_EQ(Find<QToolButton>(picker_, "spdNext").geometry().right(), calendar.right() + 1);
}

TEST_F(PickDate, ShowsTheCallersDateOrTodayWhenItIsNoDate) {
    struct Case {
        const char* DateText;
        const char* Shown;
    };
    // "31/31/2023" has the shape of a date but no such month, so it must fall back to today just
    // as the empty text and plain words do.
    const std::vector<Case> cases = {{"07/04/2023", "2023-07-04"},
                                     {"", "2024-03-15"},
                                     {"31/31/2023", "2024-03-15"},
                                     {"next week", "2024-03-15"}};
    for (const Case& c : cases) {
        // A new picker for each case, so that a date shown by one case cannot pass for the
        // fallback of the next.
        TfrmPickDate picker;
        picker.DateText = c.DateText;
        Pick(picker, [&](QDialog& dialog) {
            const TBTCalendar& calendar = Find<TBTCalendar>(dialog, "Calendar1");
            EXPECT_EQ(Iso(calendar.CalendarDate()), c.Shown) << c.DateText;
            // The list counts months from 0 and the calendar from 1: July is index 6 and month 7.
            EXPECT_EQ(Find<QComboBox>(dialog, "cboMonth").currentIndex() + 1, calendar.Month());
            EXPECT_EQ(Find<QLineEdit>(dialog, "txtYear").text().toInt(), calendar.Year());
            EXPECT_EQ(Find<widgets::TUpDown>(dialog, "UpDown").Position(), calendar.Year());
        });
    }
}

TEST_F(PickDate, CancelLeavesTheDateTextAsTheCallerSetIt) {
    // The second text is no date, so the calendar opens on today; Cancel must still hand back the
    // text itself and not the date shown in its place.
    for (const char* text : {"07/04/2023", "not a date"}) {
        picker_.DateText = text;
        const int result = Pick(picker_, [](QDialog& dialog) {
            // The calendar is moved first, so the test would notice if Cancel wrote the changed
            // date back.
            Find<TBTCalendar>(dialog, "Calendar1").NextMonth();
            QTest::mouseClick(&Find<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(picker_.DateText, text);
    }
}

TEST_F(PickDate, TheChoosersMoveTheCalendarAndOkReturnsItsDate) {
    picker_.DateText = "01/31/2024";
    const int result = Pick(picker_, [](QDialog& dialog) {
        TBTCalendar& calendar = Find<TBTCalendar>(dialog, "Calendar1");
        // One month on from 31 January 2024 there is no 31st, so the day is cut to the last of
        // February, the 29th in a leap year.
        QTest::mouseClick(&Find<QToolButton>(dialog, "spdNext"), Qt::LeftButton);
        EXPECT_EQ(Iso(calendar.CalendarDate()), "2024-02-29");
        EXPECT_EQ(Find<QComboBox>(dialog, "cboMonth").currentIndex(), 1);
        // Going back gives 29 January and not the 31st: the shortened day becomes the day, and the
        // original one is not remembered.
        QTest::mouseClick(&Find<QToolButton>(dialog, "spdPrevious"), Qt::LeftButton);
        EXPECT_EQ(Iso(calendar.CalendarDate()), "2024-01-29");
        auto& months = Find<QComboBox>(dialog, "cboMonth");
        months.setCurrentIndex(10);
        // QComboBox sends activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand. Index 10 is November.
        emit months.activated(10);
        EXPECT_EQ(Iso(calendar.CalendarDate()), "2024-11-29");
        auto& years = Find<widgets::TUpDown>(dialog, "UpDown");
        // The year's up arrow takes 2024 to 2025 and must move both the year text and the
        // calendar.
        QTest::mouseClick(&years.UpButton(), Qt::LeftButton);
        EXPECT_EQ(Find<QLineEdit>(dialog, "txtYear").text(), "2025");
        EXPECT_EQ(Iso(calendar.CalendarDate()), "2025-11-29");
        QTest::mouseClick(&Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(picker_.DateText, "11/29/2025");
}

TEST_F(PickDate, ADoubleClickOnADayChoosesIt) {
    picker_.DateText = "03/15/2024";
    const int result = Pick(picker_, [](QDialog& dialog) {
        TBTCalendar& calendar = Find<TBTCalendar>(dialog, "Calendar1");
        // Any day of the third week row: 10 to 16 March.
        const QPoint middle(calendar.width() / 2,
                            TBTCalendar::kHeaderHeight + (calendar.height() - 17) * 5 / 12);
        QTest::mouseDClick(&calendar, Qt::LeftButton, Qt::NoModifier, middle);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(picker_.DateText, "03/13/2024");
}

}  // namespace
