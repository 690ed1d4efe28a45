/*
 * Paints the main window's four-week calendar and turns mouse, key, drag and timer events into
 * changes of its entries. The cells object holds the dates, texts, entries and selection that the
 * painting and the handlers share. ShowWeeksFrom has to set the weeks first, because
 * LoadCalendarEntries reads its date range from the cells before filling them. A press on an entry
 * records it in drag_, StartDrag runs the drag, and the drop handler of the grid or the trash
 * works from that record. After a change the host's callbacks bring the balances and the day list
 * up to date.
 */
#include "app/ui/main_window/main_window_calendar.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/records/record_errors.h"
#include "app/records/time_off/holvane_fills.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_color.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/entry/time_rec.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/lists/undelete.h"
#include "app/ui/ui_resources.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/widgets/modal_dialogs.h"
#include "platform/widgets/named_widget.h"

namespace holvane {

using widgets::Named;

namespace {

// Positions for a screen without scaling; the constructor passes them through ScaleByDpi when it
// places the widgets.
constexpr QPoint kReasonLabelPlace(8, 7);
constexpr QRect kReasonBoxPlace(56, 3, 161, 21);
constexpr QPoint kMonthPlace(232, 5);
constexpr QPoint kGridPlace(8, 44);
constexpr int kDayLabelTop = 28;
constexpr int kLayoutHeightMargin = 60;
constexpr int kLayoutWidthMargin = 38;
constexpr int kScrollButtonWidth = 17;
constexpr int kTrashGap = 14;
constexpr int kTrashSize = 32;
constexpr int kWeekDays = 7;
// Milliseconds from the press of a scroll button to the first repeat. ScrollStep then shortens the
// interval to 150, so a held button scrolls at about 0, 300, 450 and 600 ms when loading is quick.
constexpr int kScrollRepeatStart = 300;

const char* const kTrashPlainHint = "Delete Time Off| Drag a Time Off entry to the trash can to remove it";
const char* const kTrashRestoreHint =
    "Delete Time Off| Drag a Time Off entry to the trash can to remove it, or double-click to Restore an "
    "entry";

std::string Format(std::string_view pattern, rtl::TDateTime date) {
    return rtl::FormatDateTime(pattern, date, rtl::DefaultFormatSettings());
}

// Splits the hint at its first "|": the part before it becomes the tool tip, the rest, trimmed,
// the status text. "Back one week|Click to scroll" gives both, while a hint that starts with "|"
// has an empty tool tip and so shows only in the status bar.
void SetHint(QWidget& widget, const QString& hint) {
    widget.setToolTip(hint.section('|', 0, 0));
    widget.setStatusTip(hint.section('|', 1).trimmed());
}

}  // namespace

// The widgets and the calendar itself are children of the panel, so Qt deletes them with it. The
// employee and the timer are kept by reference and must outlive the calendar; a change of the
// selected employee is seen here without a call, but the cells stay as they are until
// LoadCalendarEntries runs.
TMainCalendar::TMainCalendar(QWidget& pnlMain, TEmployeeRecClass& employee, QTimer& timer1,
                             TCalendarHost host)
    : QObject(&pnlMain),
      employee_(employee),
      timer1_(timer1),
      host_(std::move(host)),
      pnlMain_(pnlMain),
      lblReason_(Named("lblReason", new QLabel(QStringLiteral("Reason"), &pnlMain))),
      cboReasonBox_(Named("cboReasonBox", new TBTComboBox(&pnlMain))),
      lblMonth_(Named("lblMonth", new QLabel(&pnlMain))),
      imgTrash_(Named("imgTrash", new QLabel(&pnlMain))),
      grdCalendar_(new TCalendarGrid(&pnlMain)),
      spdCalendarUp_(Named("spdCalendarUp", new widgets::TSpeedButton(&pnlMain))),
      spdCalendarDown_(Named("spdCalendarDown", new widgets::TSpeedButton(&pnlMain))),
      bevel1_(Named("Bevel1", new QFrame(&pnlMain))) {
    InitUiResources();
    static constexpr std::array<const char*, kWeekDays> kDayLabelNames = {
        "lblSunday", "lblMonday", "lblTuesday", "lblWednesday", "lblThursday", "lblFriday", "lblSaturday"};
    for (int day = 0; day < kWeekDays; ++day) {
        dayLabels_[day] = Named(kDayLabelNames[day], new QLabel(&pnlMain));
        dayLabels_[day]->setText(
            QString::fromStdString(rtl::DefaultFormatSettings().LongDayNames[static_cast<size_t>(day)]));
        dayLabels_[day]->setAlignment(Qt::AlignHCenter);
    }
    // Only Sunday's label is placed here. LayoutCalendar takes its x and y as the origin for the
    // whole row of labels, so this has to happen before the first layout.
    dayLabels_[0]->move(ScaleByDpi(kGridPlace.x()), ScaleByDpi(kDayLabelTop));
    bevel1_->setFrameShape(QFrame::Box);
    bevel1_->setFrameShadow(QFrame::Sunken);
    // The frame was created after the grid and the scroll buttons and would be stacked above them;
    // lowering it keeps it behind.
    bevel1_->lower();
    lblReason_->move(ScaleByDpi(kReasonLabelPlace.x()), ScaleByDpi(kReasonLabelPlace.y()));
    cboReasonBox_->setGeometry(ScaleByDpi(kReasonBoxPlace.x()), ScaleByDpi(kReasonBoxPlace.y()),
                               ScaleByDpi(kReasonBoxPlace.width()), ScaleByDpi(kReasonBoxPlace.height()));
    SetHint(*cboReasonBox_, "| Drag the Reason to the selected date(s) to add a Time Off entry.");
    cboReasonBox_->installEventFilter(this);
    QFont monthFont(QStringLiteral("Tahoma"));
    monthFont.setBold(true);
    monthFont.setPixelSize(ScaleByDpi(15));
    lblMonth_->setFont(monthFont);
    lblMonth_->move(ScaleByDpi(kMonthPlace.x()), ScaleByDpi(kMonthPlace.y()));

    plusBitmap_ = RenderPicture(":/pictures/Plus", {9, 9});
    emptyTrashBitmap_ = RenderPicture(":/pictures/Empty", {kTrashSize, kTrashSize});
    fullTrashBitmap_ = RenderPicture(":/pictures/Full", {kTrashSize, kTrashSize});
    globalBitmap_ = RenderPicture(":/pictures/Global", {11, 11});
    noteBitmap_ = RenderPicture(":/pictures/Note", {9, 10});
    imgTrash_->setFixedSize(ScaleByDpi(kTrashSize), ScaleByDpi(kTrashSize));
    imgTrash_->setAcceptDrops(true);
    imgTrash_->installEventFilter(this);
    // Needs the trash pictures rendered above, since it puts one of them on the label at once.
    SetTrash(false);

    SetHint(*spdCalendarUp_, "Back one week|Click to scroll the calendar back a week");
    SetHint(*spdCalendarDown_, "Forward one week|Click to scroll the calendar forward a week");
    spdCalendarUp_->setArrowType(Qt::UpArrow);
    spdCalendarDown_->setArrowType(Qt::DownArrow);
    for (widgets::TSpeedButton* button : {spdCalendarUp_, spdCalendarDown_}) {
        // The button's object name travels with the press and later decides the direction of the
        // scroll, so the names given in the initializer list must match those compared in
        // spdCalendarScrollMouseDown and ScrollStep.
        ConnectGuarded(button, &QToolButton::pressed, this,
                       [this, button] { spdCalendarScrollMouseDown(button->objectName()); });
        ConnectGuarded(button, &QToolButton::released, this, [this] { spdCalendarScrollMouseUp(); });
    }

    grdCalendar_->setFont(pnlMain.font());
    grdCalendar_->move(ScaleByDpi(kGridPlace.x()), ScaleByDpi(kGridPlace.y()));
    grdCalendar_->OnDrawCell = Guarded(
        [this](QPainter& painter, const QRect& rect, TCellPos cell) { DrawCell(painter, rect, cell); });
    grdCalendar_->OnMouseDown =
        Guarded([this](TCellPos cell, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
            grdCalendarMouseDown(cell, button, modifiers);
        });
    grdCalendar_->OnClick = Guarded([this] { grdCalendarClick(); });
    grdCalendar_->OnDblClick = Guarded([this] { grdCalendarDblClick(); });
    grdCalendar_->OnKeyDown = Guarded([this](TArrowKey key, bool shift) { grdCalendarKeyDown(key, shift); });
    grdCalendar_->OnMouseMove = Guarded([this](std::optional<TCellPos> cell) { grdCalendarMouseMove(cell); });
    grdCalendar_->OnStartDrag = Guarded([this] { StartDrag(TDragSource::Calendar); });
    grdCalendar_->OnDragOver =
        Guarded([this](TDragSource source, TCellPos cell) { return grdCalendarDragOver(source, cell); });
    grdCalendar_->OnDragDrop =
        Guarded([this](TDragSource source, TCellPos cell) { grdCalendarDragDrop(source, cell); });
}

// Moves the dates only: the entries of the new weeks are not loaded here, so a caller with an
// employee selected follows this with LoadCalendarEntries, as ScrollWeeks does.
void TMainCalendar::ShowWeeksFrom(rtl::TDateTime date) {
    cells_.ShowWeeksFrom(date);
    lblMonth_->setText(QString::fromStdString(cells_.MonthCaption()));
    lblMonth_->adjustSize();
    grdCalendar_->update();
    if (host_.SetAsOfDate) host_.SetAsOfDate(cells_.AsOfDate());
}

// Fills the cells in one pass over days and entries together. The index next only moves forward,
// so the list must be in date order and start no earlier than the first cell. With entries on days
// 3, 3 and 5, cells 1 and 2 take none, cell 3 takes two and leaves next at 2, cell 4 takes none
// and cell 5 takes the last.
void TMainCalendar::LoadCalendarEntries() {
    THolvaneReportListClass entries;
    entries.EmpSelector = employee_.EmpID;
    entries.FromDate = cells_.FirstDate();
    entries.ToDate = cells_.LastDate();
    try {
        entries.Load();
    } catch (const ERecNotFoundError& error) {
        // After the message the method carries on, so the cells still get their dates and marks
        // and show whatever the list holds.
        ShowMessageBox("Missing records", error.Message(), mkInformation, widgets::mbOK);
    }
    const TEmploymentDates dates{employee_.StartDate, employee_.EndDate};
    int next = 0;
    for (int row = 0; row < TCalendarCells::kRows; ++row)
        for (int col = 0; col < TCalendarCells::kCols; ++col) {
            const TCellPos cell{col, row};
            const rtl::TDateTime day = cells_.CellDate(cell);
            cells_.Entries(cell).clear();
            // DrawCell looks for a day's mark at index 10 of this text, so the formatted date has
            // to be ten characters long for the mark to be found.
            cells_.SetText(cell, Format(ProgramDateFormat, day) + DayMarks(day, dates));
            // The time of day is cut off before comparing; an entry with a time part would
            // otherwise match no cell and hold back the entries after it.
            for (; next < entries.Count() && rtl::DateOf(entries.GetItem(next).WeekDate()) == day; ++next) {
                THolvaneRecClass& entry = entries.GetItem(next);
                cells_.Entries(cell).push_back({entry.GetReasonName(), entry.ReasonID(), entry.RecType(),
                                                entry.GetReasonColor(), entry.Comments()});
            }
        }
    ClearCellSelection();
    // Sets the trash picture afresh for the employee now shown, which also empties it once the
    // last deleted entry has been restored.
    SetTrash(HasDeletedHolvane(employee_.EmpID));
    if (host_.LoadBalances) host_.LoadBalances();
}

void TMainCalendar::ClearCellSelection() {
    cells_.ClearCellSelection();
    grdCalendar_->update();
}

void TMainCalendar::SetTrash(bool full) {
    trashFull_ = full;
    imgTrash_->setPixmap(full ? fullTrashBitmap_ : emptyTrashBitmap_);
    SetHint(*imgTrash_, TrashHint());
}

QString TMainCalendar::TrashHint() const {
    return QString::fromLatin1(trashFull_ ? kTrashRestoreHint : kTrashPlainHint);
}

// Divides what the margins leave of the panel into 4 rows and 7 columns. Without scaling, a panel
// of 738 by 460 gives columns of (738 - 38) / 7 = 100 and rows of (460 - 60) / 4 - 1 = 99 pixels.
void TMainCalendar::LayoutCalendar() {
    const int rowHeight = (pnlMain_.height() - ScaleByDpi(kLayoutHeightMargin)) / 4 - 1;
    const int colWidth = (pnlMain_.width() - ScaleByDpi(kLayoutWidthMargin)) / 7;
    grdCalendar_->SetCellSize(colWidth, rowHeight);
    grdCalendar_->resize(grdCalendar_->DefaultColWidth() * 7 + 2, grdCalendar_->DefaultRowHeight() * 4 + 2);
    // Read after the resize, because the scroll buttons, the frame and the trash are all placed
    // from the grid's new edges.
    const QRect grid = grdCalendar_->geometry();
    for (int day = 0; day < kWeekDays; ++day)
        dayLabels_[day]->setGeometry(dayLabels_[0]->x() + day * colWidth, dayLabels_[0]->y(), colWidth,
                                     dayLabels_[day]->sizeHint().height());
    const int buttonWidth = ScaleByDpi(kScrollButtonWidth);
    spdCalendarUp_->setGeometry(grid.right(), grid.top(), buttonWidth, grid.height() / 2);
    spdCalendarDown_->setGeometry(grid.right(), grid.top() + grid.height() / 2, buttonWidth,
                                  grid.height() / 2);
    bevel1_->setGeometry(grid.left() - 1, grid.top() - 1, grid.width() + buttonWidth + 1, grid.height() + 2);
    imgTrash_->move(grid.right() - kTrashGap - imgTrash_->width(), 0);
}

// Paints one cell in layers: frame and background, day number, the day's mark, then the entries.
// The order matters, as the filled background would cover whatever was drawn before it.
void TMainCalendar::DrawCell(QPainter& painter, const QRect& rect, TCellPos cell) const {
    const std::string& text = cells_.Text(cell);
    const TDayNumber dayNumber = DayNumber(cells_, cell);
    const bool first = dayNumber.FirstOfMonth;
    QRect frame;
    frame.setRight(rect.right());
    frame.setBottom(rect.bottom() + (cell.Row == 3 ? 1 : 0));
    // A frame normally starts one pixel left of and above its cell, to share the neighbour's line.
    // At the start of a month it stays inside the cell, which sets the month off: the first day
    // keeps its own left line, and days 01 to 07 keep their own top line below the first row. The
    // comparison is between strings and relies on two digits: "07" is below "08" and "10" is not,
    // but an unpadded "7" would not be either.
    if (!first) {
        frame.setLeft(rect.left() - 1);
        frame.setTop(dayNumber.Text < "08" && cell.Row > 0 ? rect.top() : rect.top() - 1);
    } else {
        frame.setLeft(cell.Col > 0 ? rect.left() : rect.left() - 1);
        frame.setTop(cell.Row > 0 ? rect.top() : rect.top() - 1);
    }
    const bool highlighted = cells_.Highlighted(cell);
    const QPalette& palette = grdCalendar_->palette();
    painter.setPen(Qt::black);
    painter.setBrush(palette.color(highlighted ? QPalette::Highlight : QPalette::Base));
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
    // height, so both are reduced to end the line on the frame's own edge.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));

    QFont font = grdCalendar_->font();
    font.setBold(true);
    painter.setFont(font);
    // The highlight colour goes before the red of a month's first day, which would be hard to read
    // on the selection's background.
    painter.setPen(highlighted ? palette.color(QPalette::HighlightedText)
                   : first     ? QColor(Qt::red)
                               : palette.color(QPalette::Text));
    const QString number = QString::fromStdString(dayNumber.Text);
    const QFontMetrics boldMetrics(font);
    const QRect numberRect(rect.left() + 2, rect.top() + 1, boldMetrics.horizontalAdvance(number),
                           boldMetrics.height());
    painter.drawText(numberRect, Qt::AlignLeft | Qt::AlignTop, number);

    // The day's mark beside the number; what follows a "|" is not drawn.
    if (text.size() > 10 && text[10] == '*') {
        // Ten date characters followed by "*Started|x" give the mark "*Started", which is drawn as
        // "Started" in bold italics; marks other than the two named below stay plain. Without a
        // "|" the whole rest of the text is the mark.
        std::string mark = text.substr(10);
        mark = mark.substr(0, mark.find('|'));
        QFont markFont = grdCalendar_->font();
        markFont.setBold(mark == "*Terminated" || mark == "*Started");
        markFont.setItalic(markFont.bold());
        painter.setFont(markFont);
        painter.setPen(highlighted ? palette.color(QPalette::HighlightedText)
                                   : palette.color(QPalette::Text));
        const QRect markRect(QPoint(numberRect.right() + 1 + 4, rect.top() + 1),
                             QPoint(rect.right() - 3, rect.bottom() - 1));
        // The clip keeps a long mark inside its cell; save and restore stop it from also cutting
        // off the entries drawn afterwards.
        painter.save();
        painter.setClipRect(markRect);
        painter.drawText(markRect, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(mark.substr(1)));
        painter.restore();
    }
    DrawEntries(painter, rect, cell, highlighted);
}

// From the bottom of the cell upward, the cell's first entry lowest; a "Plus"
// marks a cell whose entries do not all fit.
void TMainCalendar::DrawEntries(QPainter& painter, const QRect& rect, TCellPos cell, bool highlighted) const {
    const std::vector<TDisplayRecType>& entries = cells_.Entries(cell);
    if (entries.empty()) return;
    QFont font = grdCalendar_->font();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int textHeight = metrics.height();
    const int lineHeight = ScaleByDpi(textHeight);
    // The entries' area begins below the line of the day number; bottom starts just above the
    // cell's lower edge and moves up one line for each entry drawn.
    const int top = rect.top() + ScaleByDpi(textHeight + 2);
    int bottom = rect.bottom() + 1 - 2;
    const int left = rect.left() + 2;
    const int right = rect.right() + 1 - 3;
    for (const TDisplayRecType& entry : entries) {
        // Room is measured against the Global picture, not the text line. With lines of 13 pixels,
        // a picture of 11, top at 15 and bottom at 98, the room left is 83, 70, 57, 44, 31, 18 and
        // then 5; 5 is below 12, so six entries are drawn and a seventh brings the Plus.
        if (bottom - top < globalBitmap_.height() + 1) {
            painter.drawPixmap(right - plusBitmap_.width(), rect.top() + 2, plusBitmap_);
            return;
        }
        const QRect line(QPoint(left, bottom - lineHeight), QPoint(right - 1, bottom - 1));
        int textLeft = line.left();
        if (entry.RecType == "G") {
            painter.drawPixmap(line.left(), line.bottom() + 1 - globalBitmap_.height(), globalBitmap_);
            textLeft += globalBitmap_.width() + 1;
        }
        painter.setPen(highlighted
                           ? grdCalendar_->palette().color(QPalette::HighlightedText)
                           : ScreenColor(static_cast<uint32_t>(entry.DisplayColor), grdCalendar_->palette()));
        const QString name = desktop::FromEngineText(entry.ReasonName);
        int nameRight = line.right();
        if (!entry.Comments.empty()) {
            // The note follows the name by two pixels, but never passes the line's right end; a
            // long name is clipped to make way for it. For a line from 0 to 98 and a note 9 wide,
            // a name of 40 puts the note at 42, and a name of 120 puts it at 90 with the name cut
            // at 88.
            const int noteLeft = std::min(textLeft + metrics.horizontalAdvance(name) + 2,
                                          line.right() + 1 - noteBitmap_.width());
            painter.drawPixmap(noteLeft, line.bottom() + 1 - noteBitmap_.height(), noteBitmap_);
            nameRight = noteLeft - 2;
        }
        painter.save();
        const QRect nameRect(QPoint(textLeft, line.top()), QPoint(nameRight, line.bottom()));
        painter.setClipRect(nameRect);
        painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.restore();
        bottom -= lineHeight;
    }
}

void TMainCalendar::grdCalendarMouseDown(TCellPos cell, Qt::MouseButton button,
                                         Qt::KeyboardModifiers modifiers) {
    // Shift is tested first and wins when Ctrl is held too. Any other press, the right button's
    // included, makes the cell current and drops the selection, and only a plain left press can
    // begin the drag of an entry.
    const bool left = button == Qt::LeftButton;
    if (left && (modifiers & Qt::ShiftModifier)) {
        cells_.SelectRange(cell);
    } else if (left && (modifiers & Qt::ControlModifier)) {
        cells_.SetCurrent(cell);
        cells_.ToggleCell(cell);
    } else {
        cells_.SetCurrent(cell);
        cells_.ClearCellSelection();
        if (left && EmployeeSelected() && MayDragFromCell(cells_, cell, employee_)) {
            // The entry is recorded before the grid is armed, because the drag-over and drop
            // handlers work from drag_ and not from the cell under the mouse.
            BeginEntryDrag(cells_, cell, employee_, drag_);
            grdCalendar_->ArmDrag();
        }
    }
    grdCalendar_->update();
}

void TMainCalendar::grdCalendarClick() {
    cells_.Click();
    grdCalendar_->update();
    // The selection is settled first, so the day list loads for the cell just clicked.
    if (host_.LoadDayView) host_.LoadDayView();
    RestoreDefaultCursor();
}

void TMainCalendar::grdCalendarKeyDown(TArrowKey key, bool shift) {
    cells_.ArrowKey(key, shift);
    grdCalendar_->update();
}

// Joins the comments of the cell's entries, so "Dentist" and "Half day" show as "COMMENT: Dentist
// / Half day". Outside the cells, or where there are no comments, an empty text is passed on and
// the previous hint goes.
void TMainCalendar::grdCalendarMouseMove(std::optional<TCellPos> cell) {
    QStringList comments;
    if (cell)
        for (const TDisplayRecType& entry : cells_.Entries(*cell))
            if (!entry.Comments.empty()) comments.push_back(desktop::FromEngineText(entry.Comments));
    if (host_.ShowHint) host_.ShowHint(comments.isEmpty() ? QString() : "COMMENT: " + comments.join(" / "));
}

bool TMainCalendar::grdCalendarDragOver(TDragSource source, TCellPos cell) const {
    if (!EmployeeSelected()) return false;
    // An employee number of 0 in the dragged record marks a company-wide entry. A reason from the
    // list is not one, whatever an earlier drag left in drag_.
    const bool global = source == TDragSource::Calendar && drag_.Record.EmpID == 0;
    // An index below 0 means that no entry is being dragged; StartDrag sets it back to -1 when a
    // calendar drag ends.
    if (source == TDragSource::Calendar && drag_.Index < 0) return false;
    return MayDropOnCell(cells_, cell, source, global, employee_);
}

void TMainCalendar::grdCalendarDragDrop(TDragSource source, TCellPos cell) {
    if (!EmployeeSelected()) return;
    {
        const TScopedHourglass hourglass;
        // Both kinds of drop work on the cells directly, so the grid is repainted without loading
        // the weeks again. With no reason chosen in the list nothing is added.
        if (source == TDragSource::ReasonList) {
            const int index = cboReasonBox_->currentIndex();
            if (index >= 0) DropReason(cells_, cell, cboReasonBox_->GetItemData(index), employee_);
        } else if (source == TDragSource::Calendar) {
            MoveEntry(cells_, drag_, cell);
        }
        grdCalendar_->update();
        if (host_.LoadBalances) host_.LoadBalances();
        if (host_.LoadDayView) host_.LoadDayView();
    }
    RestoreDefaultCursor();
}

bool TMainCalendar::imgTrashDragOver(TDragSource source) const {
    return source == TDragSource::Calendar && (UserRights & RightEditOwn) != 0;
}

void TMainCalendar::imgTrashDragDrop() {
    // When TrashEntry reports false nothing on the screen changes. Otherwise the trash is known to
    // be full and needs no further query.
    if (!TrashEntry(cells_, drag_, employee_)) return;
    grdCalendar_->update();
    SetTrash(true);
    if (host_.LoadBalances) host_.LoadBalances();
    if (host_.LoadDayView) host_.LoadDayView();
}

// Edits the entries of a single day, so it does nothing while several cells are selected. The day
// is read again from the records, because another user may have changed it since the calendar was
// loaded; if nothing is left there, the user is told and the weeks are reloaded.
void TMainCalendar::grdCalendarDblClick() {
    if (cells_.MultiSelect()) return;
    ClearCellSelection();
    const TCellPos cell = cells_.Current();
    if (!EmployeeSelected() || cells_.Entries(cell).empty()) return;
    bool reload = false;
    {
        const TScopedHourglass hourglass;
        THolvaneListClass entries;
        entries.EmpID = employee_.EmpID;
        entries.FromDate = entries.ToDate = cells_.CellDate(cell);
        entries.Load();
        if (entries.Count() == 0) {
            RestoreDefaultCursor();
            ShowMessageBox("Missing Time Off entry", "This Time Off entry has been deleted by another user.",
                           mkInformation, widgets::mbOK);
            reload = true;
        } else {
            // The entries stay locked for the current user while the dialog is open and are
            // unlocked after it has closed, whether by OK or not. The dialog is declared in this
            // inner block so that it is gone before the entries it was given.
            entries.LockAll(CurrentUser);
            TfrmHolvaneRec dialog(pnlMain_.window());
            dialog.EmpID = employee_.EmpID;
            dialog.EmpStartDate = employee_.StartDate;
            // The dialog's termination check needs the end date as well.
            dialog.EmpEndDate = employee_.EndDate;
            dialog.SetEntries(entries);
            // The normal cursor has to be back before the modal dialog opens, or the user would
            // work in it under the hourglass.
            RestoreDefaultCursor();
            reload = widgets::ExecModal(dialog) == QDialog::Accepted;
        }
        entries.UnlockAll(CurrentUser);
    }
    if (reload) {
        LoadCalendarEntries();
        if (host_.LoadDayView) host_.LoadDayView();
    }
    RestoreDefaultCursor();
}

void TMainCalendar::imgTrashDblClick() {
    ClearCellSelection();
    // The selection is cleared in any case; the restore window opens only when the employee has
    // something to restore. After OK the reload also decides anew whether the trash is still full.
    if (!trashFull_ || !EmployeeSelected()) return;
    TfrmUnDelete window(pnlMain_.window());
    window.EmpID = employee_.EmpID;
    window.SetRestoreKind('T');
    if (widgets::ExecModal(window) == QDialog::Accepted) {
        LoadCalendarEntries();
        if (host_.LoadDayView) host_.LoadDayView();
    }
}

// The weeks move first, since the load takes its range from them. Without an employee there is
// nothing to load, so only the dates change and the selection is cleared.
void TMainCalendar::ScrollWeeks(int days) {
    ShowWeeksFrom(cells_.FirstDate() + days);
    if (EmployeeSelected())
        LoadCalendarEntries();
    else
        ClearCellSelection();
    if (host_.LoadDayView) host_.LoadDayView();
}

// Scrolls a week at once, then leaves the timer to repeat it. The name is stored before the timer
// starts because ScrollStep recognises a held button by it. The timer belongs to the window and
// its tick is not connected here.
void TMainCalendar::spdCalendarScrollMouseDown(const QString& buttonName) {
    scrollButtonName_ = buttonName;
    timer1_.setInterval(kScrollRepeatStart);
    timer1_.start();
    {
        const TScopedHourglass hourglass;
        ScrollWeeks(buttonName == QLatin1String("spdCalendarUp") ? -kWeekDays : kWeekDays);
    }
    RestoreDefaultCursor();
}

void TMainCalendar::spdCalendarScrollMouseUp() {
    timer1_.stop();
    // With the name empty, a tick that comes after the release makes ScrollStep return false
    // instead of scrolling once more.
    scrollButtonName_.clear();
}

bool TMainCalendar::ScrollStep() {
    if (scrollButtonName_.isEmpty()) return false;
    // Each step sets the shorter interval, which matters on the first one, when it replaces the
    // 300 ms of the press. A name other than "spdCalendarUp" scrolls forward.
    timer1_.setInterval(150);
    ScrollWeeks(scrollButtonName_ == QLatin1String("spdCalendarUp") ? -kWeekDays : kWeekDays);
    return true;
}

// Dragging needs the mouse held: QDrag's loop carries the drop out and
// the drop handlers do the work.
void TMainCalendar::StartDrag(TDragSource source) {
    auto* drag =
        new QDrag(source == TDragSource::Calendar ? static_cast<QObject*>(grdCalendar_) : cboReasonBox_);
    drag->setMimeData(NewDragData(source));
    // Returns only when the drag has ended, so the drop handlers have already run by the next
    // line. Resetting the index any earlier would make the grid and the trash refuse the entry.
    drag->exec(Qt::MoveAction | Qt::CopyAction);
    if (source == TDragSource::Calendar) drag_.Index = -1;
}

bool TMainCalendar::eventFilter(QObject* watched, QEvent* event) {
    return RunGuarded(true, [&] {
        if (watched == imgTrash_) {
            switch (event->type()) {
                case QEvent::DragEnter:
                case QEvent::DragMove: {
                    auto* move = static_cast<QDragMoveEvent*>(event);
                    // Qt sends no moves or drop to a widget that ignored the drag's entry, so both
                    // events get the same test: an entry from the calendar, the right to edit, and
                    // a recorded index.
                    if (imgTrashDragOver(DragSourceOf(move->mimeData())) && drag_.Index >= 0)
                        move->acceptProposedAction();
                    else
                        move->ignore();
                    return true;
                }
                case QEvent::Drop: {
                    auto* drop = static_cast<QDropEvent*>(event);
                    if (!imgTrashDragOver(DragSourceOf(drop->mimeData()))) return true;
                    drop->acceptProposedAction();
                    imgTrashDragDrop();
                    return true;
                }
                case QEvent::MouseButtonDblClick:
                    imgTrashDblClick();
                    return true;
                default:
                    return false;
            }
        }
        // Takes over the mouse of the reason list only while dragging is switched on and the list
        // is enabled; otherwise the list behaves as usual.
        if (watched == cboReasonBox_ && reasonDragging_ && cboReasonBox_->isEnabled()) {
            switch (event->type()) {
                case QEvent::MouseButtonPress: {
                    const auto* mouse = static_cast<QMouseEvent*>(event);
                    if (mouse->button() != Qt::LeftButton) return false;
                    reasonPressed_ = true;
                    reasonPress_ = mouse->position().toPoint();
                    // Holding the press back keeps the list from opening at once, which leaves
                    // time to see whether a drag follows. The release opens it if none did.
                    return true;
                }
                case QEvent::MouseMove: {
                    const auto* mouse = static_cast<QMouseEvent*>(event);
                    // The distance is the sum of both directions: with Qt's default of 10 pixels,
                    // 6 across and 5 down make 11 and start the drag.
                    if (reasonPressed_ && (mouse->position().toPoint() - reasonPress_).manhattanLength() >=
                                              QApplication::startDragDistance()) {
                        // Cleared before the drag runs, so that a release arriving after it does
                        // not open the list.
                        reasonPressed_ = false;
                        StartDrag(TDragSource::ReasonList);
                    }
                    return reasonPressed_;
                }
                case QEvent::MouseButtonRelease:
                    if (!reasonPressed_) return false;
                    reasonPressed_ = false;
                    cboReasonBox_->showPopup();
                    return true;
                default:
                    return false;
            }
        }
        return QObject::eventFilter(watched, event);
    });
}

}  // namespace holvane
