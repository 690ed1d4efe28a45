/*
 * Lets the user choose a day, with the calendar holding the current date and the other controls
 * following it. The month list, the year buttons and the arrows change the calendar, and its
 * Change signal runs ShowCalendarMonth, which brings month and year into line. showEvent reads
 * DateText into the calendar, or today where the text is no date. Choose, reached from OK or a
 * double click, writes the calendar's date back to DateText and accepts; Cancel only rejects.
 */
#include "app/ui/dialogs/pick_date.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_calendar.h"
#include "app/ui/controls/typed_dates.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_file.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/up_down.h"

namespace holvane {

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;

}  // namespace

TfrmPickDate::TfrmPickDate(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      frame_(widgets::Named("frame", new QFrame(this))),
      spdPrevious_(widgets::Named("spdPrevious", new QToolButton(this))),
      spdNext_(widgets::Named("spdNext", new QToolButton(this))),
      cboMonth_(widgets::Named("cboMonth", new QComboBox(this))),
      txtYear_(widgets::Named("txtYear", new QLineEdit(this))),
      upDown_(widgets::Named("UpDown", new widgets::TUpDown(this))),
      calendar1_(widgets::Named("Calendar1", new TBTCalendar(this))),
      btnOK_(widgets::Named("btnOK", new QPushButton(this))),
      btnCancel_(widgets::Named("btnCancel", new QPushButton(this))),
      helpContext_(HelpContextFor(279000, 50)) {
    setObjectName("frmPickDate");
    setWindowTitle("Select a Date");
    frame_->setFrameShape(QFrame::Box);
    frame_->setFrameShadow(QFrame::Sunken);
    spdPrevious_->setArrowType(Qt::LeftArrow);
    spdNext_->setArrowType(Qt::RightArrow);
    // The names go in calendar order, so index 0 is month 1. The handler below and
    // ShowCalendarMonth both rely on this offset of one.
    for (const std::string& name : rtl::DefaultFormatSettings().LongMonthNames)
        cboMonth_->addItem(desktop::DisplayText(name));
    // Qt shows ten entries by default; twelve lets the whole year appear without scrolling.
    cboMonth_->setMaxVisibleItems(12);
    // The year changes only through the up-down or the calendar, so no typed text has to be
    // checked.
    txtYear_->setReadOnly(true);
    upDown_->SetRange(kFirstYear, kLastYear);
    upDown_->SetAssociate(txtYear_);
    calendar1_->SetStartOfWeek(0);
    btnOK_->setText("&OK");
    btnOK_->setDefault(true);
    btnCancel_->setText("&Cancel");
    SetVistaFonts(*this);
    // Follows SetVistaFonts because the widths are measured with the dialog's font.
    LayOut();

    ConnectGuarded(calendar1_, &TBTCalendar::Change, this, &TfrmPickDate::ShowCalendarMonth);
    // The signal activated comes only from a user's choice. The setCurrentIndex call in
    // ShowCalendarMonth does not emit it, so updating the list does not change the calendar again.
    ConnectGuarded(cboMonth_, &QComboBox::activated, this,
                   [this](int index) { calendar1_->SetMonth(index + 1); });
    ConnectGuarded(upDown_, &widgets::TUpDown::Clicked, this,
                   [this](int year) { calendar1_->SetYear(year); });
    ConnectGuarded(spdPrevious_, &QToolButton::clicked, calendar1_, &TBTCalendar::PrevMonth);
    ConnectGuarded(spdNext_, &QToolButton::clicked, calendar1_, &TBTCalendar::NextMonth);
    ConnectGuarded(calendar1_, &TBTCalendar::DoubleClicked, this, &TfrmPickDate::Choose);
    ConnectGuarded(btnOK_, &QPushButton::clicked, this, &TfrmPickDate::Choose);
    ConnectGuarded(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Places every widget by hand, from the width of the day names outwards. If scaling leaves numbers
// unchanged and no name is wider than 23, a column is 29 wide and the calendar 7 * 29 + 3 = 206,
// from x 10 to 216. The window is then 226 wide, with 10 free on both sides of the calendar.
void TfrmPickDate::LayOut() {
    const QFontMetrics metrics(font());
    int widestDay = 23;
    for (const std::string& name : rtl::DefaultFormatSettings().ShortDayNames)
        widestDay = std::max(widestDay, metrics.horizontalAdvance(desktop::DisplayText(name)));
    const int columnWidth = widestDay + ScaleByDpi(6);
    const int calendarWidth = 7 * columnWidth + 3;
    const int rowHeight = std::max(cboMonth_->sizeHint().height(), ScaleByDpi(21));
    const int frameLeft = ScaleByDpi(4);
    const int calendarLeft = frameLeft + ScaleByDpi(6);
    const int calendarRight = calendarLeft + calendarWidth;
    const int top = frameLeft + ScaleByDpi(6);

    spdPrevious_->setGeometry(calendarLeft - 1, top, rowHeight, rowHeight);
    // The top row is filled from both ends: the next arrow at the right, the up-down and the year
    // to its left, and the month list in what remains. Each step reads the position of the one
    // before, so the order matters. In the example above with a row height of 21, the arrow starts
    // at 216 + 1 - 21 = 196 and the up-down at 196 - 5 - 16 = 175.
    spdNext_->setGeometry(calendarRight + 1 - rowHeight, top, rowHeight, rowHeight);
    const int upDownWidth = ScaleByDpi(16);
    upDown_->setGeometry(spdNext_->x() - 5 - upDownWidth, top, upDownWidth, rowHeight);
    // Measured with five digits, so a four-digit year has some room to spare.
    const int yearWidth = metrics.horizontalAdvance("00000") + ScaleByDpi(8);
    txtYear_->setGeometry(upDown_->x() - yearWidth, top, yearWidth, rowHeight);
    // QRect::right() is x + width - 1, so adding 5 leaves four free pixels between the arrow and
    // the list.
    const int monthLeft = spdPrevious_->geometry().right() + 5;
    cboMonth_->setGeometry(monthLeft, top, txtYear_->x() - 5 - monthLeft, rowHeight);

    const int calendarTop = top + rowHeight + ScaleByDpi(6);
    // Six rows, because a month of 30 or 31 days that starts late in the week touches six weeks.
    const int calendarHeight =
        TBTCalendar::kHeaderHeight + 6 * ScaleByDpi(19) + 6 * calendar1_->GridLineWidth();
    calendar1_->setGeometry(calendarLeft, calendarTop, calendarWidth, calendarHeight);
    const int frameBottom = calendarTop + calendarHeight + ScaleByDpi(6);
    frame_->setGeometry(frameLeft, frameLeft, calendarWidth + ScaleByDpi(12), frameBottom - frameLeft);

    const QSize button(ScaleByDpi(75), ScaleByDpi(25));
    const int buttonTop = frameBottom + ScaleByDpi(8);
    // Cancel lines up with the calendar's right edge, and OK is then placed from Cancel's
    // position.
    btnCancel_->setGeometry(calendarRight - button.width(), buttonTop, button.width(), button.height());
    btnOK_->setGeometry(btnCancel_->x() - ScaleByDpi(8) - button.width(), buttonTop, button.width(),
                        button.height());
    setFixedSize(calendarWidth + ScaleByDpi(20), buttonTop + button.height() + ScaleByDpi(8));
}

void TfrmPickDate::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        // Larger type draws the grid's lines thicker; the calendar makes room once.
        if (ScreenDpi != 96 && !dpiAdjusted_) {
            dpiAdjusted_ = true;
            // The left and top edges move in by 2 and 1, the right and bottom by 2 each, so the
            // calendar becomes 4 narrower and 3 lower. Without the flag it would shrink again at
            // every show.
            calendar1_->setGeometry(calendar1_->geometry().adjusted(2, 1, -2, -2));
        }
        // Today is set first and stays when reading throws, since the assignment is then not
        // reached. Only conversion errors are handled this way, and DateText itself is not
        // changed.
        rtl::TDateTime shown = rtl::Date();
        try {
            shown = StrToDateChecked(DateText);
        } catch (const rtl::EConvertError&) {
            // No date to show: today.
        }
        calendar1_->SetCalendarDate(shown);
        RestoreDefaultCursor();
    });
}

void TfrmPickDate::ShowCalendarMonth() {
    // Months count from 1 and list entries from 0: March is month 3 and entry 2.
    cboMonth_->setCurrentIndex(calendar1_->Month() - 1);
    upDown_->SetPosition(calendar1_->Year());
}

void TfrmPickDate::Choose() {
    // Written before accept, so a caller that resumes when the dialog closes finds the new date.
    // The format is the one showEvent reads, so the text can be passed in again.
    DateText =
        rtl::FormatDateTime(ProgramDateFormat, calendar1_->CalendarDate(), rtl::DefaultFormatSettings());
    accept();
}

}  // namespace holvane
