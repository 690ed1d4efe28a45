/*
 * Shows a month as a grid of weeks whose day cells list who is off and why, and prints or previews
 * that grid. The month and year controls hold the date; Refill reads them, has BuildMonth write
 * the day numbers, then has FillGlance add the entries to the cells it finds by those numbers. A
 * width mode sizes the columns and is applied again on each resize. The placement and mode are
 * read while the window is constructed, the first month is filled on first activation, and the
 * settings are written once on closing.
 */
#include "app/reports/windows/month_glance.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/records/base/statement_text.h"
#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/maximised_window.h"
#include "app/ui/common/screen_color.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "app/ui/lists/grid_state.h"
#include "app/ui/lists/sized_columns.h"
#include "app/ui/preferences/startup_state.h"
#include "app/ui/user_rights.h"
#include "engine/components/query_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/desktop/engine_text.h"
#include "platform/desktop/program_settings.h"
#include "platform/report/report_color.h"
#include "platform/rtl/clock.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/speed_button.h"
#include "platform/widgets/up_down.h"

namespace holvane {

using widgets::Named;

namespace {

constexpr int kHelpContext = 710;
constexpr QSize kDesignedClientSize(570, 340);
constexpr int kPanelHeight = 37;
constexpr int kStatusBarHeight = 41;
constexpr int kDefaultColWidth = 81;
constexpr int kDefaultRowHeight = 39;
constexpr int kFixedRowHeight = 22;
constexpr int kWeeks = 6;
constexpr int kLineInset = 2;
// The name the column widths are saved and loaded under; both calls must use the same one.
constexpr const char* kGridName = "MonthGlance";
// A company-wide entry's line starts with it; the reason follows at its 14th
// character ("*Company*,  - Holiday").
constexpr const char* kCompanyMarker = "*Company*";
constexpr int kCompanyReasonStart = 13;

// The grid's columns as the stored grid state sizes them.
class TGlanceColumns : public IGridColumns {
public:
    explicit TGlanceColumns(widgets::TAdvStringGrid& grid) : grid_(grid) {}
    int32_t ColCount() const override { return grid_.ColCount(); }
    int32_t ColWidth(int32_t col) const override { return grid_.ColWidth(col); }
    void SetColWidth(int32_t col, int32_t width) override { grid_.SetColWidth(col, std::max(width, 0)); }
    int32_t DesignedColWidth(int32_t) const override { return kDefaultColWidth; }
    int32_t DesignedRowHeight() const override { return kDefaultRowHeight; }
    void SetDefaultRowHeight(int32_t height) override { grid_.SetDefaultRowHeight(height); }
    void SetFixedRowHeight(int32_t height) override { grid_.SetFixedRowHeight(height); }
    int32_t ColumnHeaderCount() const override { return grid_.ColCount(); }

private:
    widgets::TAdvStringGrid& grid_;
};

// The rights' part of the month's query: everyone's entries, the user's
// department's, or his own.
std::string RightsCondition() {
    // The widest right is tested first, so a user with both rights sees everyone. Each text starts
    // with " and" because it is added behind the where clause of FillGlance. EmpID 0 marks
    // company-wide entries, which the first condition leaves out and FillGlance fetches with a
    // query of its own.
    if ((UserRights & RightViewAll) != 0) return " and Holvane.EmpID > 0";
    if ((UserRights & RightViewDept) != 0) return " and Employee.DeptID = " + SqlInteger(UserDeptID);
    return " and Holvane.EmpID = " + SqlInteger(UserEmpID);
}

}  // namespace

TGlanceLineLook GlanceLineLook(const QString& line, size_t index) {
    if (line.startsWith(QLatin1String(kCompanyMarker)))
        return {QStringLiteral("Company") + line.mid(kCompanyReasonStart), true};
    return {line, index == 0};
}

TfrmMonthGlance::TfrmMonthGlance(IUserPreferences& preferences, TMonthGlanceOptions options, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                         Qt::WindowCloseButtonHint),
      preferences_(preferences),
      options_(std::move(options)),
      spdBack_(Named("spdBack", new widgets::TSpeedButton(this))),
      spdNext_(Named("spdNext", new widgets::TSpeedButton(this))),
      cboMonth_(Named("cboMonth", new TBTComboBox(this))),
      txtYear_(Named("txtYear", new QLineEdit(this))),
      spnYear_(Named("spnYear", new widgets::TUpDown(this))),
      btnEven_(Named("btnEven", new QRadioButton(QStringLiteral("Even Widths"), this))),
      btnWeekend_(Named("btnWeekend", new QRadioButton(QStringLiteral("Small Weekend"), this))),
      btnCustom_(Named("btnCustom", new QRadioButton(QStringLiteral("Custom Widths"), this))),
      lblFont_(Named("lblFont", new QLabel(this))),
      grdCalendar_(Named("grdCalendar", new widgets::TAdvStringGrid(kGlanceDays, kWeeks + 1, this))),
      statusBar1_(Named("StatusBar1", new QWidget(this))),
      cmdPrint_(Named("cmdPrint", new QPushButton(QStringLiteral("&Print"), statusBar1_))),
      cmdPreview_(Named("cmdPreview", new QPushButton(QStringLiteral("&Preview"), statusBar1_))),
      cmdClose_(Named("cmdClose", new QPushButton(QStringLiteral("&Close"), statusBar1_))),
      cmdHelp_(Named("cmdHelp", new QPushButton(QStringLiteral("&Help"), statusBar1_))) {
    setObjectName("frmMonthGlance");
    setWindowTitle(QStringLiteral("Month At A Glance"));
    setFont(QFont(XPFont, 8));

    auto* panel1 = Named("Panel1", new QWidget(this));
    panel1->setFixedHeight(kPanelHeight);
    auto* navigation = new QHBoxLayout(panel1);
    navigation->setContentsMargins(4, 4, 4, 4);
    navigation->setSpacing(2);
    for (widgets::TSpeedButton* arrow : {spdBack_, spdNext_}) arrow->setFixedSize(22, 21);
    spdBack_->setToolTip(QStringLiteral("Previous Month"));
    spdNext_->setToolTip(QStringLiteral("Next Month"));
    navigation->addWidget(spdBack_);
    navigation->addWidget(spdNext_);
    navigation->addWidget(cboMonth_);
    // The year can't be typed; it changes through the arrows of spnYear_, which keep it between
    // 1900 and 9999.
    txtYear_->setReadOnly(true);
    txtYear_->setFocusPolicy(Qt::NoFocus);
    txtYear_->setFixedWidth(40);
    txtYear_->setBackgroundRole(QPalette::Button);
    spnYear_->SetAssociate(txtYear_);
    spnYear_->SetRange(1900, 9999);
    navigation->addWidget(txtYear_);
    navigation->addWidget(spnYear_);
    navigation->addStretch();
    btnEven_->setChecked(true);
    for (QRadioButton* mode : {btnEven_, btnWeekend_, btnCustom_}) navigation->addWidget(mode);
    // Never shown: it only holds the heading font for btnShrinkWeekendClick to measure with.
    lblFont_->hide();

    auto* panel2 = Named("Panel2", new QFrame(this));
    panel2->setFrameShape(QFrame::Box);
    auto* gridLayout = new QVBoxLayout(panel2);
    gridLayout->setContentsMargins(1, 1, 1, 1);
    gridLayout->addWidget(grdCalendar_);
    grdCalendar_->SetDefaultColWidth(kDefaultColWidth);
    grdCalendar_->SetDefaultRowHeight(kDefaultRowHeight);
    grdCalendar_->SetFixedRowHeight(kFixedRowHeight);
    grdCalendar_->OnDrawCell = Guarded([this](QPainter& painter, const QRect& rect, int col, int row) {
        grdCalendarDrawCell(painter, rect, col, row);
    });

    statusBar1_->setFixedHeight(kStatusBarHeight);
    auto* buttons = new QHBoxLayout(statusBar1_);
    buttons->addWidget(cmdPrint_);
    buttons->addWidget(cmdPreview_);
    buttons->addStretch();
    buttons->addWidget(cmdClose_);
    buttons->addWidget(cmdHelp_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel1);
    layout->addWidget(panel2, 1);
    layout->addWidget(statusBar1_);

    ConnectGuarded(spdBack_, &QToolButton::clicked, this, [this] { spdMonthClick(false); });
    ConnectGuarded(spdNext_, &QToolButton::clicked, this, [this] { spdMonthClick(true); });
    ConnectGuarded(cboMonth_, &QComboBox::activated, this, [this] { Refill(); });
    ConnectGuarded(spnYear_, &widgets::TUpDown::Clicked, this, [this] { Refill(); });
    ConnectGuarded(btnEven_, &QRadioButton::clicked, this, &TfrmMonthGlance::btnEvenColsClick);
    ConnectGuarded(btnWeekend_, &QRadioButton::clicked, this, &TfrmMonthGlance::btnShrinkWeekendClick);
    ConnectGuarded(btnCustom_, &QRadioButton::clicked, this, &TfrmMonthGlance::btnCustomClick);
    ConnectGuarded(grdCalendar_, &widgets::TAdvStringGrid::ColumnSizing, this,
                   &TfrmMonthGlance::grdCalendarColumnSizing);
    ConnectGuarded(cmdPrint_, &QPushButton::clicked, this, [this] { cmdPrintClick(false); });
    ConnectGuarded(cmdPreview_, &QPushButton::clicked, this, [this] { cmdPrintClick(true); });
    // accept leads to done, as do Escape and the title bar's close button through reject, so each
    // way of closing saves the settings there.
    ConnectGuarded(cmdClose_, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(cmdHelp_, &QPushButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    // Comes last because it uses the finished widgets and calls the mode handlers directly.
    FormCreate();
}

TfrmMonthGlance::~TfrmMonthGlance() = default;

// Sets fonts, headings and sizes before it reads the stored placement and column mode. The order
// matters: the small-weekend mode measures the day names in the heading font, so both must be in
// place before LoadColumnMode.
void TfrmMonthGlance::FormCreate() {
    spdBack_->SetGlyph(style()->standardPixmap(QStyle::SP_ArrowBack));
    spdNext_->SetGlyph(style()->standardPixmap(QStyle::SP_ArrowForward));
    SetVistaFonts(*this);
    for (QWidget* widget :
         {static_cast<QWidget*>(txtYear_), static_cast<QWidget*>(grdCalendar_->horizontalHeader())}) {
        QFont font = widget->font();
        font.setFamily(VistaFont);
        font.setPointSize(font.pointSize() + 1);
        widget->setFont(font);
    }
    // Taken after the heading font has grown by a point, so that the measured text is as wide as
    // the one shown.
    lblFont_->setFont(grdCalendar_->horizontalHeader()->font());
    autoSizing_ = false;
    if (!IsSmallFonts()) {
        statusBar1_->setFixedHeight(ScaleByDpi(kStatusBarHeight));
        grdCalendar_->SetDefaultRowHeight(ScaleByDpi(kDefaultRowHeight));
    }
    const QLocale locale;
    for (int day = 0; day < kGlanceDays; ++day) {
        // Sunday first.
        grdCalendar_->SetCells(day, 0, locale.dayName(day == 0 ? 7 : day, QLocale::LongFormat));
        grdCalendar_->horizontalHeaderItem(day)->setTextAlignment(Qt::AlignCenter);
    }
    for (int month = 1; month <= 12; ++month)
        cboMonth_->addItem(locale.monthName(month, QLocale::LongFormat));
    const QSize client(ScaleByDpi(kDesignedClientSize.width()), ScaleByDpi(kDesignedClientSize.height()));
    setMinimumSize(client);
    resize(client);
    firstActivation_ = true;
    // Holds FormResize back until FormActivate, so resizes caused by the stored placement don't
    // size the columns too early.
    resizeReady_ = false;
    LoadGlanceState();
    LoadColumnMode();
    cmdPrint_->setEnabled(!NoPrinter);
    // Only a starting month; MonthGlanceOpener sets its own date before showing the window. No
    // query runs here.
    SetGlanceDate(rtl::Date());
}

void TfrmMonthGlance::LoadGlanceState() {
    std::string stored = preferences_.Read("GlanceStartupState");
    if (stored.empty()) stored = "1";
    if (stored == "1") return;
    // Anything unreadable keeps the designed placement, as "1" does.
    const std::optional<TStartupState> state = ParseStartupState(stored);
    if (!state) return;
    // A maximised window ignores the stored rectangle and keeps the designed size as its normal
    // one.
    if (state->Maximized) {
        SetMaximised(*this);
        return;
    }
    setGeometry(state->Client);
}

// Applies the stored width mode: "0" is even, "1" small weekend, and any other text, an empty one
// included, custom. The handlers are called by hand because setChecked does not emit clicked. An
// exception on the way falls back to even widths.
void TfrmMonthGlance::LoadColumnMode() {
    try {
        const std::string mode = preferences_.Read("GlanceColWidths");
        if (mode == "0") {
            btnEven_->setChecked(true);
            btnEvenColsClick();
        } else if (mode == "1") {
            btnWeekend_->setChecked(true);
            btnShrinkWeekendClick();
        } else {
            // Checked before the stored widths are loaded, so grdCalendarColumnSizing returns at
            // once if loading them reports a change.
            btnCustom_->setChecked(true);
            btnCustomClick();
            TGlanceColumns columns(*grdCalendar_);
            LoadGridColumnWidths(columns, desktop::kProgramKey, kGridName);
        }
    } catch (const std::exception&) {
        btnEven_->setChecked(true);
        btnEvenColsClick();
    }
}

// Keeps just the year and month of the date and does not refill the grid; once the window is
// active, a caller must follow it with Refill.
void TfrmMonthGlance::SetGlanceDate(rtl::TDateTime date) {
    const rtl::TDateParts parts = rtl::DecodeDate(date);
    spnYear_->SetPosition(parts.Year);
    cboMonth_->setCurrentIndex(parts.Month - 1);
}

// The combo counts months from 0 and EncodeDate from 1. A month must be selected, since an index
// of -1 would ask for month 0.
rtl::TDateTime TfrmMonthGlance::FirstOfMonth() const {
    return rtl::EncodeDate(spnYear_->Position(), cboMonth_->currentIndex() + 1, 1);
}

std::string TfrmMonthGlance::WidthModeText() const {
    if (btnWeekend_->isChecked()) return "Weekend";
    if (btnCustom_->isChecked()) return "Custom";
    return "Even";
}

// Empties the week rows and writes each day's number as the first line of its cell. A row ends
// after Saturday, column 6. A 31-day month starting on a Saturday has day 1 alone in row 1, days 2
// to 8 in row 2 and days 30 and 31 in row 6, which is why the grid has six week rows.
void TfrmMonthGlance::BuildMonth() {
    for (int col = 0; col < kGlanceDays; ++col)
        for (int row = 1; row <= kWeeks; ++row) grdCalendar_->SetCellLines(col, row, {});
    const rtl::TDateTime first = FirstOfMonth();
    const rtl::TDateParts parts = rtl::DecodeDate(first);
    int row = 1;
    for (int day = 1; day <= rtl::DaysInMonth(parts.Year, parts.Month); ++day) {
        const int col = rtl::DayOfWeek(first + day - 1) - 1;
        grdCalendar_->SetCellLines(col, row, {{QString::number(day), report::clWindowText}});
        if (col == kGlanceDays - 1) ++row;
    }
}

// Adds the month's entries below the day numbers. BuildMonth must have run for the same month just
// before: this method appends, so a second call alone would list each entry twice. The entries are
// collected in a memory table, first the employees' and then the company's, so that one ordered
// query can read them together.
void TfrmMonthGlance::FillGlance() {
    const rtl::TDateTime from = FirstOfMonth();
    const rtl::TDateParts parts = rtl::DecodeDate(from);
    const rtl::TDateTime to = from + rtl::DaysInMonth(parts.Year, parts.Month) - 1;
    // Both ends count, so the last date is the first plus the days of the month less one: 1 to 31
    // for a month of 31 days.
    const std::string between = " where WeekDate between " + SqlDate(from) + " and " + SqlDate(to);

    zeltra::TZELTRAQuery& query = *HolvaneDataMod->Query("qryBlank");
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(
        "select WeekDate, Holvane.EmpID, LastName, FirstName, Reason, DisplayColor into "
        "Memory\\MonthCalendar "
        "from Holvane inner join Employee on Holvane.EmpID = Employee.EmpID inner join Reason on "
        "Holvane.ReasonID = Reason.ReasonID" +
        between);
    // The user's rights limit only the employees' entries; the company's, inserted next, are shown
    // to everyone.
    query.SQL().Add(RightsCondition());
    query.ExecSQL();
    query.SQL().Clear();
    // The marker stands in for the last name and the first name stays empty, the form
    // GlanceLineLook recognises.
    query.SQL().Add(
        std::string("insert into Memory\\MonthCalendar select WeekDate, 0, '") + kCompanyMarker +
        "', '', Reason, DisplayColor from Holvane T inner join Reason R on T.ReasonID = R.ReasonID" +
        between + " and EmpID = 0");
    query.ExecSQL();
    query.SQL().Clear();
    // The order decides the order of lines within a cell, as each one is appended.
    query.SQL().Add("select * from Memory\\MonthCalendar order by WeekDate, LastName, FirstName");
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const rtl::TDateTime day = query.FieldByName("WeekDate").AsDateTime();
        const int col = rtl::DayOfWeek(day) - 1;
        // Tells which occurrence of its weekday the day is: day 17 gives 16 / 7 + 1 = 3, the
        // third. Counting filled cells rather than rows allows for a first week that starts late.
        // In a month starting on a Wednesday, Monday the 6th gives 1, and the first filled Monday
        // cell is in row 2.
        const int nth = (rtl::DecodeDate(day).Day - 1) / kGlanceDays + 1;
        // The nth filled cell of the weekday's column is the day's.
        int row = 0;
        for (int filled = 0; filled < nth && row < kWeeks;)
            if (!grdCalendar_->CellLines(col, ++row).empty()) ++filled;
        // The day number stays at index 0 and entries go behind it, which GlanceLineLook needs to
        // choose the bold line.
        std::vector<widgets::TGridCellLine> lines = grdCalendar_->CellLines(col, row);
        const std::string text = query.FieldByName("LastName").AsString() + ", " +
                                 query.FieldByName("FirstName").AsString() + " - " +
                                 query.FieldByName("Reason").AsString();
        lines.push_back({desktop::FromEngineText(text),
                         static_cast<uint32_t>(query.FieldByName("DisplayColor").AsInteger())});
        grdCalendar_->SetCellLines(col, row, lines);
    }
    query.Close();
    // Row heights depend on the number of lines, so they are fitted once the last entry is in.
    FitRowHeights();
}

// Used both to fit the rows and to place the drawn lines; the two must agree or lines would be cut
// off or leave gaps.
int32_t TfrmMonthGlance::LineHeight() const {
    return ScaleByDpi(options_.VistaLines ? 15 : 13);
}

// Makes each week as high as its fullest day needs. Without scaling, at 13 pixels a line, two
// lines need 28 and the row keeps its minimum of 39, while three need 41 and the row grows to
// that. The day number counts as a line.
void TfrmMonthGlance::FitRowHeights() {
    for (int row = 1; row <= kWeeks; ++row) {
        size_t lines = 0;
        for (int col = 0; col < kGlanceDays; ++col)
            lines = std::max(lines, grdCalendar_->CellLines(col, row).size());
        grdCalendar_->SetRowHeight(
            row, WeekRowHeight(static_cast<int32_t>(lines), LineHeight(), ScaleByDpi(kDefaultRowHeight)));
    }
    grdCalendar_->SetFixedRowHeight(kFixedRowHeight);
}

// Paints the whole cell itself: first the background, then each line in a strip of LineHeight. The
// text keeps to one line and is not wrapped, so the line count alone gives the height needed.
void TfrmMonthGlance::grdCalendarDrawCell(QPainter& painter, const QRect& rect, int col, int row) const {
    painter.fillRect(rect, grdCalendar_->palette().color(QPalette::Base));
    const std::vector<widgets::TGridCellLine> lines = grdCalendar_->CellLines(col, row);
    const QRect inset = rect.adjusted(kLineInset, 0, -kLineInset, 0);
    for (size_t k = 0; k < lines.size(); ++k) {
        const TGlanceLineLook look = GlanceLineLook(lines[k].Text, k);
        QFont font = grdCalendar_->font();
        font.setBold(look.Bold);
        painter.setFont(font);
        // The stored report colour is turned into one for the screen with the grid's palette.
        painter.setPen(ScreenColor(lines[k].Color, grdCalendar_->palette()));
        const QRect line(inset.left(), rect.top() + static_cast<int>(k) * LineHeight(), inset.width(),
                         LineHeight());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, look.Text);
    }
}

// Sizes the columns by the function given, for the even and small-weekend modes. autoSizing_ is up
// meanwhile, so grdCalendarColumnSizing does not take these changes for the user's and switch to
// custom. The scroll bars are set before GridWidth is read, because they affect the room the
// columns have.
void TfrmMonthGlance::SetColumnWidths(const std::function<TGlanceColumnWidths(int32_t gridWidth)>& widths) {
    autoSizing_ = true;
    grdCalendar_->SetColumnStretch(false);
    grdCalendar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the columns keep the width they were given.
    grdCalendar_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const TGlanceColumnWidths sized = widths(grdCalendar_->GridWidth());
    for (int col = 0; col < kGlanceDays; ++col) grdCalendar_->SetColWidth(col, sized[col]);
    autoSizing_ = false;
}

// A grid 570 wide gives 81 to each column with 3 pixels left over, so columns 2, 3 and 4 get 82.
void TfrmMonthGlance::btnEvenColsClick() {
    SetColumnWidths(EvenColumnWidths);
}

// Measures the Sunday and Saturday headings and gives both columns the room of the wider. With a
// text 50 wide in a grid of 570, the weekend columns get 56 each and 458 remain for the weekdays:
// 91 each, and 92 for columns 2, 3 and 4.
void TfrmMonthGlance::btnShrinkWeekendClick() {
    const QFontMetrics metrics(lblFont_->font());
    const int weekendText = std::max(metrics.horizontalAdvance(grdCalendar_->Cells(0, 0)),
                                     metrics.horizontalAdvance(grdCalendar_->Cells(6, 0)));
    SetColumnWidths(
        [weekendText](int32_t gridWidth) { return SmallWeekendColumnWidths(gridWidth, weekendText); });
}

// Sets no widths, so the columns start from those of the mode before or from the stored ones
// loaded afterwards.
void TfrmMonthGlance::btnCustomClick() {
    grdCalendar_->SetColumnStretch(true);
    grdCalendar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdCalendar_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// A column sized by the user in one of the computed modes switches to custom; otherwise the next
// resize would undo his width.
void TfrmMonthGlance::grdCalendarColumnSizing() {
    if (autoSizing_ || btnCustom_->isChecked()) return;
    btnCustom_->setChecked(true);
    btnCustomClick();
}

// Steps over the year's end in both directions: next from December 2023 is January 2024, and back
// from there is December 2023. Both controls are set before Refill, which reads the month from
// them.
void TfrmMonthGlance::spdMonthClick(bool next) {
    const TScopedHourglass hourglass;
    int month = cboMonth_->currentIndex() + 1;
    int year = spnYear_->Position();
    if (next) {
        if (month == 12) {
            month = 1;
            ++year;
        } else {
            ++month;
        }
    } else if (month == 1) {
        month = 12;
        --year;
    } else {
        --month;
    }
    spnYear_->SetPosition(year);
    cboMonth_->setCurrentIndex(month - 1);
    Refill();
}

// The order is fixed: BuildMonth clears the old entries and writes the numbers by which FillGlance
// finds its cells.
void TfrmMonthGlance::Refill() {
    BuildMonth();
    FillGlance();
}

// Prints what the grid holds now, without a new query. The host gets only the address of the local
// grid reader, so the run must end within the block. The block also ends the host before the
// cursor is restored.
void TfrmMonthGlance::cmdPrintClick(bool preview) {
    {
        TReportHost host(this, options_.ReportServices);
        const TGlanceGridReader grid(*grdCalendar_);
        host.Fields.ReportKey = "Glance";
        host.Fields.StartDate = FirstOfMonth();
        host.Fields.GlanceGrid = &grid;
        host.Fields.WidthMode = WidthModeText();
        host.SelectPrinter(PrinterName);
        if (preview)
            host.RunPreview();
        else
            host.RunPrint();
    }
    RestoreDefaultCursor();
}

// The window is activated again each time the user returns to it; FormActivate does its work only
// the first time.
bool TfrmMonthGlance::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) RunGuarded([this] { FormActivate(); });
    return QDialog::event(event);
}

void TfrmMonthGlance::FormActivate() {
    if (!firstActivation_) return;
    BuildMonth();
    resizeReady_ = true;
    // The window has its final size only now: the resizes before were not applied.
    FormResize();
    FillGlance();
    // Cleared last, so if the query throws, the next activation builds and fills the month again.
    firstActivation_ = false;
    RestoreDefaultCursor();
}

void TfrmMonthGlance::resizeEvent(QResizeEvent* event) {
    RunGuarded([&] {
        QDialog::resizeEvent(event);
        FormResize();
    });
}

// The computed modes work out their widths anew for the new size, while custom only sets its
// stretch and scroll bars again.
void TfrmMonthGlance::FormResize() {
    if (!resizeReady_) return;
    if (btnEven_->isChecked())
        btnEvenColsClick();
    else if (btnWeekend_->isChecked())
        btnShrinkWeekendClick();
    else
        btnCustomClick();
}

void TfrmMonthGlance::done(int result) {
    RunGuarded([&] {
        if (!closed_) {
            // Set before FormClose, so the settings are written at most once. If FormClose throws,
            // the dialog stays open, but the next attempt skips it and closes.
            closed_ = true;
            FormClose();
        }
        QDialog::done(result);
    });
}

// Writes what LoadGlanceState and LoadColumnMode read back, "2" falling under the latter's custom
// case. The column widths are saved in every mode, though they are loaded only for custom.
void TfrmMonthGlance::FormClose() {
    preferences_.Write("GlanceStartupState", FormatStartupState({isMaximized(), geometry()}));
    preferences_.Write("GlanceColWidths", btnWeekend_->isChecked()  ? "1"
                                          : btnCustom_->isChecked() ? "2"
                                                                    : "0");
    const TGlanceColumns columns(*grdCalendar_);
    SaveGridColumnWidths(columns, desktop::kProgramKey, kGridName);
}

// Gives a function that shows a new window on each call and returns when it is closed. The date is
// asked for at each opening, so a program left running overnight opens at the current month. The
// function holds preferences by reference and must not outlive them; options are copied into each
// window.
std::function<void(QWidget& owner)> MonthGlanceOpener(IUserPreferences& preferences,
                                                      TMonthGlanceOptions options,
                                                      std::function<rtl::TDateTime()> date) {
    return [&preferences, options = std::move(options), date = std::move(date)](QWidget& owner) {
        TfrmMonthGlance window(preferences, options, &owner);
        window.SetGlanceDate(date());
        widgets::ExecModal(window);
    };
}

}  // namespace holvane
