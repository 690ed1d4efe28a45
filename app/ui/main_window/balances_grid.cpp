/*
 * Shows one employee's hours per time-off reason as of a date, in a grid under a separate header
 * bar. FillReasonRows makes a row per reason and keeps the reason's ID in a column of its own;
 * LoadBalances then walks the rows, asks the balance source about each ID and writes the hours.
 * Number cells also hold their value as an object, which the balance and the drawing read back.
 * The last header section and the balance column are computed from the space the others leave. The
 * sort direction in sort_ is shared by the header click, the arrow and the stored state.
 */
#include "app/ui/main_window/balances_grid.h"

#include <QPainter>
#include <cmath>
#include <memory>

#include "app/records/balances/accrual_errors.h"
#include "app/records/balances/benefit_year.h"
#include "app/records/benefits/reason_lists.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/controls/list_sinks.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/lists/align_grid_adapters.h"
#include "app/ui/lists/grid_state.h"
#include "app/ui/lists/header_control_sections.h"
#include "app/ui/lists/sort_images.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/datelib/accelerator_text.h"
#include "platform/desktop/engine_text.h"
#include "platform/desktop/program_settings.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/widgets/scroll_width.h"

namespace holvane {

namespace {

// One more than the header's sections: the reason ID column has no caption.
constexpr int kColumns = 6;
constexpr int kSections = 5;
constexpr int kBalancesHeaderHeight = 20;
constexpr int kRowHeight = 16;
constexpr int kRowsShown = 4;
// Four rows fit, so from the fifth on the balance column leaves room for a scroll bar.
constexpr int kScrollBarRows = 5;
// Loading and saving must use the same name, or the stored widths and sort order are not found
// again.
constexpr const char* kStateName = "Balances";
constexpr QPoint kLabelPlace(8, 4);
constexpr QSize kAsOfSize(80, 21);
constexpr int kBalancesTop = 47;
constexpr int kPanelWidth = 372;
const std::vector<int32_t> kDesignedWidths = {135, 41, 51, 65, 61, 19};
const char* const kNumberMask = "#0.00";

// A number cell: the "#0.00" text it shows, and as the cell's object the
// number at the cents shown, so that the balance and the drawing use what
// the user reads without parsing the text back. Empty without a number.
void SetHoursCell(widgets::TStringAlignGrid& grid, int col, int row, std::optional<double> hours) {
    if (!hours) {
        grid.SetCells(col, row, QString());
        grid.SetObject(col, row, nullptr);
        return;
    }
    // Rounds to hundredths, halves away from zero: 7.996 becomes 8.00 and -0.125 becomes -0.13.
    const double shown = std::round(*hours * 100) / 100;
    grid.SetCells(col, row, QString::fromStdString(rtl::FormatFloat(kNumberMask, shown)));
    grid.SetObject(col, row, std::make_shared<double>(shown));
}

// Gives no value for a cell that SetHoursCell emptied, which callers must keep apart from a stored
// 0.
std::optional<double> CellHours(const widgets::TStringAlignGrid& grid, int col, int row) {
    const std::shared_ptr<double> hours = grid.Object<double>(col, row);
    return hours ? std::optional(*hours) : std::nullopt;
}

}  // namespace

// The panel is the parent of this object and of the outer widgets, so Qt deletes them with it. The
// header and the grid belong to the inner panel in the same way.
TBalancesGrid::TBalancesGrid(QWidget& pnlAccruals)
    : QObject(&pnlAccruals),
      panel_(pnlAccruals),
      lblAccrual_(
          new QLabel(QStringLiteral("Balances as of the benefit month end including:"), &pnlAccruals)),
      pnlAsOfDate_(new QLabel(&pnlAccruals)),
      spdAsOfDate_(new widgets::TSpeedButton(&pnlAccruals)),
      txtAsOfDate_(new TDateEdit(&pnlAccruals)),
      pnlBalances_(new QWidget(&pnlAccruals)),
      hdrBalances_(new widgets::TBTHeaderControl(pnlBalances_)),
      grdBalances_(new widgets::TStringAlignGrid(kColumns, 1, pnlBalances_)) {
    lblAccrual_->setObjectName("lblAccrual");
    pnlAsOfDate_->setObjectName("pnlAsOfDate");
    spdAsOfDate_->setObjectName("spdAsOfDate");
    txtAsOfDate_->setObjectName("txtAsOfDate");
    pnlBalances_->setObjectName("pnlBalances");
    hdrBalances_->setObjectName("hdrBalances");
    grdBalances_->setObjectName("grdBalances");

    lblAccrual_->adjustSize();
    lblAccrual_->move(ScaleByDpi(kLabelPlace.x()), ScaleByDpi(kLabelPlace.y()));
    txtAsOfDate_->hide();
    // The date box below copies this size, so the hidden edit has to be resized before the box is
    // placed.
    txtAsOfDate_->resize(ScaleByDpi(kAsOfSize.width()), ScaleByDpi(kAsOfSize.height()));
    pnlAsOfDate_->setFrameShape(QFrame::Box);
    pnlAsOfDate_->setAlignment(Qt::AlignCenter);
    // QRect's right() is the last pixel inside, hence the + 1 to get the first free one. The label
    // must have its final size by now.
    pnlAsOfDate_->setGeometry(lblAccrual_->geometry().right() + 1 + ScaleByDpi(6), lblAccrual_->y() - 3,
                              txtAsOfDate_->width(), txtAsOfDate_->height());
    spdAsOfDate_->setGeometry(pnlAsOfDate_->geometry().right() + 1, pnlAsOfDate_->y(), pnlAsOfDate_->height(),
                              pnlAsOfDate_->height());
    spdAsOfDate_->setToolTip(QStringLiteral("Show Calendar"));
    spdAsOfDate_->setStatusTip(QStringLiteral("Click to select a Reason Balances date"));

    LoadSortImages(imgBalances_);
    hdrBalances_->SetImages(&imgBalances_);
    for (const char* text : {"Reason", "Year", "Sched", "Available", "Balance"}) {
        widgets::TBTHeaderSection& section = hdrBalances_->AddSection();
        section.SetText(QString::fromLatin1(text));
        // Section indexes double as grid column numbers, so the sections have to be added in
        // column order.
        section.SetAllowClick(section.Index() == bcReason);
    }
    hdrBalances_->OnSectionClick =
        Guarded([this](widgets::TBTHeaderControl&, widgets::TBTHeaderSection& section) {
            hdrBalancesSectionClick(section.Index());
        });
    hdrBalances_->OnSectionTrack = Guarded(
        [this](widgets::TBTHeaderControl&, widgets::TBTHeaderSection& section, int width,
               widgets::THeaderTrackState state) { hdrBalancesSectionTrack(section.Index(), width, state); });
    hdrBalances_->OnSectionResize =
        Guarded([this](widgets::TBTHeaderControl&, widgets::TBTHeaderSection& section) {
            hdrBalancesSectionResize(section.Index());
        });
    grdBalances_->setFrameShape(QFrame::NoFrame);
    grdBalances_->setShowGrid(true);
    grdBalances_->SetDefaultRowHeight(ScaleByDpi(kRowHeight));
    for (int col = 0; col < kColumns; ++col)
        grdBalances_->SetColWidth(col, kDesignedWidths[static_cast<size_t>(col)]);
    grdBalances_->OnDrawCell = Guarded([this](QPainter& painter, const QRect& rect, int col, int row) {
        DrawCell(painter, rect, col, row);
    });
    // Comes last because it measures the header sections and grid columns set up above.
    Layout();
}

// Stores and shows the date but computes nothing; the hours in the grid stay as they were until
// LoadBalances runs.
void TBalancesGrid::SetAsOfDate(rtl::TDateTime date) {
    asOf_ = date;
    pnlAsOfDate_->setText(
        QString::fromStdString(rtl::FormatDateTime(ProgramDateFormat, date, rtl::DefaultFormatSettings())));
}

// With a header of 20 and rows of 16 this is 20 + 4 * 16 + 9 = 93.
int TBalancesGrid::PanelHeight() const {
    return hdrBalances_->height() + kRowsShown * grdBalances_->DefaultRowHeight() + 9;
}

// A wide label font can push the calendar button past the designed width: if its last pixel is
// 380, the unscaled result is 380 + 1 + 4 = 385 rather than 372.
int TBalancesGrid::PreferredWidth() const {
    return std::max(ScaleByDpi(kPanelWidth), spdAsOfDate_->geometry().right() + 1 + ScaleByDpi(4));
}

// Works from left to right and from the outside in: the date box follows the label, the button
// follows the box, and the header and grid take their widths from the inner panel. The two fitting
// calls at the end need those widths.
void TBalancesGrid::Layout() {
    lblAccrual_->adjustSize();
    pnlAsOfDate_->move(lblAccrual_->geometry().right() + 1 + ScaleByDpi(6), pnlAsOfDate_->y());
    spdAsOfDate_->move(pnlAsOfDate_->geometry().right() + 1, pnlAsOfDate_->y());
    const int top = ScaleByDpi(kBalancesTop) - ScaleByDpi(kLabelPlace.y()) - 3;
    pnlBalances_->setGeometry(ScaleByDpi(kLabelPlace.x()), top,
                              panel_.width() - ScaleByDpi(kLabelPlace.x()) - 4, PanelHeight());
    hdrBalances_->setGeometry(0, 0, pnlBalances_->width(), ScaleByDpi(kBalancesHeaderHeight));
    grdBalances_->setGeometry(0, hdrBalances_->height(), pnlBalances_->width(),
                              pnlBalances_->height() - hdrBalances_->height());
    hdrBalancesSectionResize(kSections - 1);
    FitBalanceColumn(4);
}

// Unscaled, in a grid 360 wide with the other columns at 135, 41, 51 and 65, four rows and an
// extra of 4 leave 360 - 292 - 4 = 64. With five rows and a scroll bar of 17 it is 360 - 292 - 22
// = 46.
void TBalancesGrid::FitBalanceColumn(int extra) {
    int others = 0;
    // A hidden column may report a width below 0, which must not make the balance column wider.
    for (int col = bcReason; col < bcBalance; ++col) others += std::max(grdBalances_->ColWidth(col), 0);
    const int room = grdBalances_->RowCount() < kScrollBarRows ? extra : widgets::ScrollWidth() + extra + 1;
    grdBalances_->SetColWidth(bcBalance, grdBalances_->width() - others - room);
}

// Fills the combo box first and copies its items to the grid, so both offer the same reasons.
// Returns false when there are none; the grid then still has its one empty row.
bool TBalancesGrid::FillReasonRows(TBTComboBox& reasonBox) {
    grdBalances_->SetRowCount(0);
    grdBalances_->SetRowCount(1);
    TComboBoxSink sink(reasonBox);
    FillReasonList(sink, false, true, 0);
    for (int index = 0; index < reasonBox.count(); ++index) {
        if (index > 0) grdBalances_->SetRowCount(index + 1);
        const std::string name = desktop::ToEngineText(reasonBox.itemText(index));
        // DrawCell draws names with TextShowMnemonic, which takes a single & as an underline mark,
        // so the name is adjusted for that first.
        grdBalances_->SetCells(bcReason, index, desktop::FromEngineText(datelib::AndAdjustment(name).str()));
        // The ID travels in the row itself, because after sorting a row's number need not match
        // the item's index in the box.
        grdBalances_->SetCells(bcReasonID, index, QString::number(reasonBox.GetItemData(index)));
    }
    // The row count decides whether a scroll bar needs room, so the column is fitted after the
    // rows exist.
    FitBalanceColumn(4);
    Sort();
    if (reasonBox.count() > 0) reasonBox.setCurrentIndex(0);
    return reasonBox.count() > 0;
}

void TBalancesGrid::Sort() {
    grdBalances_->SortColumn(bcReason, sort_.Ascending);
    grdBalances_->SetRow(0);
}

// Works in two passes: the first writes available and scheduled hours and empties the balance, the
// second computes balances from the cells. If the entries cannot be loaded, the user is told and
// the grid keeps its earlier contents.
void TBalancesGrid::LoadBalances(const TBalanceSource& source, int32_t empID, rtl::TDateTime startDate,
                                 rtl::TDateTime endDate) {
    if (!GridHasRows(*grdBalances_)) return;
    const rtl::TDateTime asOf = AsOf();
    try {
        source.LoadEntries();
    } catch (const zeltra::EZELTRAEngineError& error) {
        RestoreDefaultCursor();
        ShowMessageBox("Record fetch error", TimeOffRecordsErrorText(empID, error.Message()), mkWarning,
                       widgets::mbOK);
        return;
    }
    for (int row = 0; row < grdBalances_->RowCount(); ++row) {
        const int32_t reasonID = grdBalances_->Cells(bcReasonID, row).toInt();
        // Emptied first: no balance may come from the previous employee's or
        // date's value, also after an expired accrual.
        std::optional<double> available;
        try {
            // The errors caught below concern this one reason, so the loop goes on and the row
            // shows no available hours. Other exceptions end the load and pass to the caller.
            available = source.Available(reasonID, asOf);
        } catch (const ENotEligibleError&) {
            // No accrual: no hours available shown.
        } catch (const ENoReasonRecError&) {
        } catch (const ENoAccrualRecError&) {
        } catch (const EAccrualExpiredError& error) {
            ShowMessageBox("Accrual calculation error", error.Message(), mkWarning, widgets::mbOK);
        }
        SetHoursCell(*grdBalances_, bcAvailable, row, available);
        const std::string yearType = source.YearType(reasonID);
        grdBalances_->SetCells(bcYear, row, QString::fromStdString(yearType));
        // Scheduled hours are summed over the benefit year that holds the as-of date, within the
        // employment; that year can differ from reason to reason with the year type.
        const TBenefitYear year = EmployeeBenefitYear(yearType, asOf, startDate, endDate);
        const double sched = source.TotalHours(reasonID, year.First, year.Last);
        // A sum of 0 is shown as an empty cell, and the second pass counts it as 0 again.
        SetHoursCell(*grdBalances_, bcSched, row, sched != 0 ? std::optional(sched) : std::nullopt);
        SetHoursCell(*grdBalances_, bcBalance, row, std::nullopt);
    }
    for (int row = 0; row < grdBalances_->RowCount(); ++row) {
        const std::optional<double> available = CellHours(*grdBalances_, bcAvailable, row);
        // Without available hours there is no balance, even where hours are scheduled; the cell
        // stays empty from the first pass.
        if (!available) continue;
        const double sched = CellHours(*grdBalances_, bcSched, row).value_or(0);
        // Subtracts the rounded numbers, so the row adds up as read: 10.004 and 2.006 show as
        // 10.00 and 2.01 and give 7.99, where the unrounded values would give 8.00.
        SetHoursCell(*grdBalances_, bcBalance, row, *available - sched);
    }
    grdBalances_->viewport()->update();
}

// Numbers are formatted anew with the preferred hour format, so the cell's own "#0.00" text is
// used just for cells without a number. A tiny deficit such as -0.004 was stored as minus zero,
// which is not below 0 and so not marked negative.
TBalanceCellLook BalanceCellLook(const widgets::TStringAlignGrid& grid, int col, int row) {
    const std::optional<double> number =
        col >= bcSched && col <= bcBalance ? CellHours(grid, col, row) : std::nullopt;
    if (!number) return {grid.Cells(col, row), false, false};
    return {QString::fromStdString(rtl::FormatFloat(PrefHourFormat, *number)), true, *number < 0};
}

// Sets font and pen for each cell, so a bold red negative does not carry over to the next one.
void TBalancesGrid::DrawCell(QPainter& painter, const QRect& rect, int col, int row) const {
    const QPalette& palette = grdBalances_->palette();
    painter.fillRect(rect, palette.color(QPalette::Base));
    const TBalanceCellLook look = BalanceCellLook(*grdBalances_, col, row);
    QFont font = grdBalances_->font();
    font.setBold(look.Negative);
    painter.setFont(font);
    painter.setPen(look.Negative ? QColor(Qt::red) : palette.color(QPalette::Text));
    const QRect textRect = rect.adjusted(2, 0, -3, 0);
    const int flags =
        (look.Number ? static_cast<int>(Qt::AlignRight)
                     : static_cast<int>(Qt::AlignLeft) | static_cast<int>(Qt::TextShowMnemonic)) |
        static_cast<int>(Qt::AlignVCenter) | static_cast<int>(Qt::TextSingleLine);
    painter.drawText(textRect, flags, look.Text);
}

void TBalancesGrid::ShowSortArrow() {
    hdrBalances_->Section(sort_.Column < kSections ? sort_.Column : 0)
        .SetImageIndex(sort_.Ascending ? kSortDescendingImage : kSortAscendingImage);
}

// Turns the direction before sorting, as both Sort and the arrow read it from sort_.
void TBalancesGrid::hdrBalancesSectionClick(int section) {
    if (section != bcReason) return;
    sort_.Ascending = !sort_.Ascending;
    Sort();
    ShowSortArrow();
}

// Keeps the grid in step while the user drags. The last section is left out because its width is
// computed. Order matters: the dragged section gets its width first, then the last section and the
// balance column are refitted around it.
void TBalancesGrid::hdrBalancesSectionTrack(int section, int width, widgets::THeaderTrackState state) {
    if (state != widgets::THeaderTrackState::Move || section >= kSections - 1) return;
    hdrBalances_->Section(section).SetWidth(width);
    hdrBalancesSectionResize(kSections - 1);
    // The column is one pixel narrower than its section: a section dragged to 80 gives a column of
    // 79.
    grdBalances_->SetColWidth(section, width - 1);
    FitBalanceColumn(5);
}

// Gives the last section what the other four leave: in a header 360 wide with 292 taken, it gets
// 68. Calls for other sections do nothing.
void TBalancesGrid::hdrBalancesSectionResize(int section) {
    if (section != kSections - 1) return;
    int others = 0;
    for (int i = 0; i < kSections - 1; ++i) others += hdrBalances_->Section(i).Width();
    // Setting the width only when it differs means that a resize notice raised by SetWidth itself
    // would find nothing left to change.
    if (hdrBalances_->Section(section).Width() != hdrBalances_->width() - others)
        hdrBalances_->Section(section).SetWidth(hdrBalances_->width() - others);
}

// Restores widths and the sort state but does not reorder rows or draw the arrow; the order takes
// effect at the next Sort, which FillReasonRows runs.
void TBalancesGrid::LoadState() {
    THeaderControlSections sections(*hdrBalances_);
    TAlignGridColumns columns(*grdBalances_, kDesignedWidths, kRowHeight);
    LoadHeaderGridWidths(sections, columns, desktop::kProgramKey, kStateName);
    sort_ = LoadSortState(desktop::kProgramKey, kStateName);
}

// Saves the header's widths and not the grid's; LoadState passes both header and grid to the
// loader under the same name.
void TBalancesGrid::SaveState() const {
    SaveSortState(sort_, desktop::kProgramKey, kStateName);
    SaveHeaderWidths(THeaderControlSections(*hdrBalances_), desktop::kProgramKey, kStateName);
}

}  // namespace holvane
