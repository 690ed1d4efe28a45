/*
 * Shows the time off of one employee, or the global entries when EmpID is 0, in a sortable grid
 * and lets the user add, edit, delete, restore and print it. FillList is the centre: it has
 * ChoosePeriod turn the year controls into a date range, loads the grid, sorts it and sets the
 * buttons, and it runs again after an action that may change the entries. The cells themselves
 * hold the keys, so an action on a row copies its kind, reason and date into the shared
 * entryRecord_ before loading the record. EmpID and the year must be set before the window
 * activates, because FormActivate does the first fill.
 */
#include "app/reports/windows/time_list.h"

#include <QPainter>
#include <QScopeGuard>
#include <algorithm>

#include "app/records/people/employee_record.h"
#include "app/records/record_errors.h"
#include "app/records/time_off/holvane_fills.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_color.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/ui_messages.h"
#include "app/ui/controls/typed_dates.h"
#include "app/ui/entry/editable_days.h"
#include "app/ui/entry/time_rec.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "app/ui/lists/align_grid_adapters.h"
#include "app/ui/lists/undelete.h"
#include "app/ui/user_rights.h"
#include "platform/datelib/date_library.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/number_text.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

namespace {

// The stored value is the index of the year combo as decimal text. FormCloseQuery writes it and
// FormActivate reads it back.
constexpr char kYearPreference[] = "TimeListYear";
// The grid shows 12 rows; the hours column leaves room for the scroll bar beyond them.
constexpr int kVisibleRows = 12;

TfrmRecList::TDesign TimeListDesign() {
    // PanelTop leaves room for the row of year controls that the constructor places at 64 with a
    // height of 21: that row ends at 85, above the panel at 92. Moving one means moving the other.
    TfrmRecList::TDesign design;
    design.ClientWidth = 305;
    design.PanelTop = 92;
    design.Sections = {
        {QStringLiteral("Date"), 78}, {QStringLiteral("Reason"), 150}, {QStringLiteral("Hours"), 55}};
    design.ColWidths = {77, 148, 55, 123, 18, 64};
    return design;
}

// The hours of a cell in the hour format; 0 when it does not read.
long double HoursOf(const QString& text) {
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    std::string digits = desktop::ToEngineText(text);
    // The thousand separators must go before the conversion, which is told about the decimal
    // separator alone. With "," and "." as separators, "1,234.5" becomes "1234.5" and reads as
    // 1234.5.
    std::erase(digits, settings.ThousandSeparator);
    long double value = 0;
    return rtl::TryStrToFloat(digits, value, settings.DecimalSeparator) ? value : 0;
}

// The list's own date texts; an unreadable one sorts first.
rtl::TDateTime DateOf(const QString& text) {
    try {
        // The checked conversion throws on text that is not a date. Sorting and searching must not
        // stop on such a cell, so the exception ends here as day 0, which spdDeleteClick then
        // treats as older than the editable days.
        return StrToDateChecked(desktop::ToEngineText(text));
    } catch (const std::exception&) {
        return 0;
    }
}

int Compare(long double a, long double b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The glyphs are drawn over the cell: what lies outside their picture shows.
void DrawGlyph(QPainter& painter, int x, const QRect& rect, const QPixmap& glyph) {
    // The glyph is centred vertically: a 16 pixel glyph in a 20 pixel rectangle starts 2 pixels
    // below its top.
    painter.drawPixmap(x, rect.top() + (rect.height() - glyph.height()) / 2, glyph);
}

// The default for TTimeListOptions::EntryDialog. The dialog works on the caller's entry through a
// pointer, so the entry has to outlive the modal call, and what the dialog changes in it is what
// the list sees afterwards.
void OpenEntryDialog(QWidget& owner, THolvaneRecClass& entry, const TEntryDialogInputs& inputs) {
    TfrmHolvaneRec dialog(&owner);
    dialog.EmpID = inputs.EmpID;
    dialog.Entry = &entry;
    dialog.EmpStartDate = inputs.EmpStartDate;
    dialog.EmpEndDate = inputs.EmpEndDate;
    widgets::ExecModal(dialog);
}

bool OpenUndelete(QWidget& owner, int32_t empID) {
    TfrmUnDelete window(&owner);
    window.EmpID = empID;
    window.SetRestoreKind('T');
    return widgets::ExecModal(window) == QDialog::Accepted;
}

}  // namespace

TfrmTimeList::TfrmTimeList(QWidget* owner, IUserPreferences& preferences, TTimeListOptions options)
    : TfrmRecList(owner, "Holvane", TimeListDesign()),
      preferences_(preferences),
      options_(std::move(options)) {
    // Empty handlers are replaced here once, so that a caller can supply its own dialogs and the
    // click handlers need not know which ones they run.
    if (!options_.EntryDialog) options_.EntryDialog = OpenEntryDialog;
    if (!options_.Undelete) options_.Undelete = OpenUndelete;
    reasonCollator_.setCaseSensitivity(Qt::CaseInsensitive);
    cboYear_ = new TBTComboBox(this);
    cboYear_->setObjectName(QStringLiteral("cboYear"));
    // The order matters: FormCreate stores these positions as item data, and ChoosePeriod casts
    // that data to TListYearKind.
    cboYear_->addItems({QStringLiteral("Calendar Year"), QStringLiteral("Anniversary Year"),
                        QStringLiteral("User Defined Year")});
    cboYear_->setCurrentIndex(0);
    lblYear_ = new QLabel(QStringLiteral("Calendar Year"), this);
    lblYear_->setObjectName(QStringLiteral("lblYear"));
    lblYear_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtYear_ = new QLineEdit(QStringLiteral("2002"), this);
    txtYear_->setObjectName(QStringLiteral("txtYear"));
    txtYear_->setReadOnly(true);
    txtYear_->setFocusPolicy(Qt::NoFocus);
    spnYear_ = new widgets::TUpDown(this);
    spnYear_->setObjectName(QStringLiteral("spnYear"));
    spnYear_->SetRange(0, 9999);
    spnYear_->SetAssociate(txtYear_);
    // The year row moves up by as much as the toolbar is reduced. Its four controls share this top
    // and run from 8 to 296, which fits the client width of 305.
    const int top = 64 - ToolbarReduction();
    cboYear_->setGeometry(ScaleByDpi(8), ScaleByDpi(top), ScaleByDpi(116), ScaleByDpi(21));
    lblYear_->setGeometry(ScaleByDpi(128), ScaleByDpi(top), ScaleByDpi(104), ScaleByDpi(21));
    txtYear_->setGeometry(ScaleByDpi(236), ScaleByDpi(top), ScaleByDpi(44), ScaleByDpi(21));
    spnYear_->setGeometry(ScaleByDpi(280), ScaleByDpi(top), ScaleByDpi(16), ScaleByDpi(21));
    spdNewRec_->setToolTip(QStringLiteral("New Time Off Entry"));
    spdEdit_->setToolTip(QStringLiteral("Edit Time Off Entry"));
    spdPrint_->setToolTip(QStringLiteral("Print Time Off"));
    spdDelete_->setToolTip(QStringLiteral("Delete Time Off Entry"));
    spdHelp_->setToolTip(QStringLiteral("Time Off Entry Help"));
    // QComboBox emits activated for a choice by the user but not for setCurrentIndex, so restoring
    // the stored year kind in FormActivate does not set off an extra fill.
    ConnectGuarded(cboYear_, &QComboBox::activated, this, [this] { cboYearClick(); });
    ConnectGuarded(spnYear_, &widgets::TUpDown::Clicked, this, [this] { spnYearClick(); });
    // Comes last because it uses the widgets and the combo items made above.
    FormCreate();
}

TfrmTimeList::~TfrmTimeList() = default;

void TfrmTimeList::FormCreate() {
    scrollFromRows_ = kVisibleRows + 1;
    entryRecord_ = std::make_unique<THolvaneRecClass>();
    globalBitmap_ = GlyphLibrary.Load("Global16");
    noteBitmap_ = GlyphLibrary.Load("Note16");
    if (!ReasonsExist) spdNewRec_->setEnabled(false);
    if (PrefRecordInDays) hdrRecList_->Section(colHours).SetText(QStringLiteral("Days"));
    // Each item carries its original position as data. FormActivate removes the anniversary item
    // from the global list, which moves "User Defined Year" up one index, but its data stays 2 and
    // ChoosePeriod still finds the right kind.
    for (int item = 0; item < cboYear_->count(); ++item) cboYear_->SetItemData(item, item);
}

// Sets the year without filling the list itself; ChoosePeriod reads the position at the next fill.
// The constructor limits the range to 0 to 9999.
void TfrmTimeList::SetYear(int value) {
    spnYear_->SetPosition(value);
}

void TfrmTimeList::FormActivate() {
    entryRecord_->EmpID = EmpID;
    if (EmpID != 0) {
        int32_t stored = 0;
        // The stored text is used when it is a number from 0 to the last combo index; anything
        // else leaves the calendar year selected.
        if (rtl::TryStrToInt(preferences_.Read(kYearPreference), stored) && stored >= 0 &&
            stored < cboYear_->count())
            cboYear_->setCurrentIndex(stored);
        // Taken after the stored kind is restored, so that FormCloseQuery writes the preference
        // when the user has chosen another kind and not on each close.
        startYearKind_ = cboYear_->currentIndex();
    } else {
        spdNewRec_->setToolTip(QStringLiteral("New Global Time Off Entry"));
        spdEdit_->setToolTip(QStringLiteral("Edit Global Time Off Entry"));
        spdDelete_->setToolTip(QStringLiteral("Delete Global Time Off Entry"));
        spdHelp_->setToolTip(QStringLiteral("Global Time Off Help"));
        // A global entry belongs to no employee, so there is no start date from which an
        // anniversary year could be counted.
        cboYear_->removeItem(lyAnniversary);
    }
    FillList();
    TfrmRecList::FormActivate();
    SizePanelForRows(kVisibleRows);
    // FillList returns before it reaches the buttons when no period can be found. Testing the
    // owner again here keeps New and Delete off for another employee's list in that case too.
    if (UserEmpID != EmpID) {
        spdNewRec_->setEnabled(false);
        spdDelete_->setEnabled(false);
    }
    RestoreDefaultCursor();
}

// Works in two steps: the year kind and number give a full period, and for an employee that period
// is then cut to the time he was employed. The label is updated between the two, so it can already
// name the new period when the second step fails and the old rows stay.
bool TfrmTimeList::ChoosePeriod(TBenefitYear& period) {
    const auto kind = static_cast<TListYearKind>(cboYear_->GetItemData(cboYear_->currentIndex()));
    TEmployeeRecClass employee;
    employee.EmpID = EmpID;
    // The anniversary year depends on the start date, so the employee has to be loaded before
    // ListPeriod is called. For the other kinds the load can wait until the clipping below.
    if (kind == lyAnniversary) {
        try {
            employee.Load();
        } catch (const std::exception& error) {
            RestoreDefaultCursor();
            ShowMessageBox("Data fetch error", error.what(), mkWarning, widgets::mbOK);
            return false;
        }
    }
    period = ListPeriod(kind, spnYear_->Position(), employee.StartDate);
    lblYear_->setText(
        desktop::FromEngineText(PeriodLabel(kind, period, desktop::ToEngineText(txtYear_->text()))));
    // The global list has no employment to clip to, so the whole period stands.
    if (EmpID <= 0) return true;
    try {
        // A missing employee is reported here and stops the fill; other exceptions pass on to the
        // caller.
        employee.Load();
    } catch (const ERecNotFoundError& error) {
        RestoreDefaultCursor();
        ShowMessageBox("Missing record error", error.what(), mkWarning, widgets::mbOK);
        return false;
    }
    period = EmployedPart(kind, period, employee.StartDate, employee.EndDate);
    return true;
}

void TfrmTimeList::FillList() {
    grdRecList_->setUpdatesEnabled(false);
    // The guard turns painting on again on every way out, including the early return below and an
    // exception. Without it the grid would stay frozen after a failed fill.
    const auto resume = qScopeGuard([this] { grdRecList_->setUpdatesEnabled(true); });
    TBenefitYear period;
    if (!ChoosePeriod(period)) return;
    TAlignGridSink sink(*grdRecList_);
    const bool hasDeleted = FillHolvaneGrid(sink, EmpID, period.First, period.Last);
    SortRows();
    FitLastColumn();
    const bool ownList = (UserRights & RightEditOwn) != 0 && UserEmpID == EmpID;
    // An empty reason key in row 0 is how an empty list is recognised. Edit stays available for
    // someone else's entries, while New and Delete need both the right to edit own entries and the
    // user's own list.
    if (!grdRecList_->Cells(colReasonID, 0).isEmpty()) {
        spdEdit_->setEnabled(true);
        spdDelete_->setEnabled(ownList);
        spdNewRec_->setEnabled(ownList);
        spdPrint_->setEnabled(!NoPrinter);
    } else {
        spdEdit_->setEnabled(false);
        spdDelete_->setEnabled(false);
        spdPrint_->setEnabled(false);
        spdNewRec_->setEnabled(ownList);
    }
    // Without New the list is for reading, so the edit button is captioned as a view button.
    if (!spdNewRec_->isEnabled()) {
        spdEdit_->SetCaption(QStringLiteral("&View"));
        spdEdit_->setToolTip(QStringLiteral("View Global Time Off Entry"));
    }
    spdUndo_->setEnabled(hasDeleted);
}

// Negative, zero or positive as row A comes before, with or after row B. Ties are settled by a
// second column so that equal cells keep a sensible order: two rows of 8.0 hours with "Sick" and
// "Vacation" compare equal by hours, and the reasons then put "Sick" first. Columns other than
// reason and hours compare by date, then by reason.
int TfrmTimeList::grdRecListCompareCol(int col, int rowA, int rowB) {
    const auto reasons = [&] {
        return reasonCollator_.compare(grdRecList_->Cells(colReason, rowA),
                                       grdRecList_->Cells(colReason, rowB));
    };
    const auto dates = [&] {
        return Compare(DateOf(grdRecList_->Cells(colDate, rowA)), DateOf(grdRecList_->Cells(colDate, rowB)));
    };
    int result = 0;
    switch (col) {
        case colReason:
            result = reasons();
            return result != 0 ? result : dates();
        case colHours:
            result = Compare(HoursOf(grdRecList_->Cells(colHours, rowA)),
                             HoursOf(grdRecList_->Cells(colHours, rowB)));
            return result != 0 ? result : reasons();
        default:
            result = dates();
            return result != 0 ? result : reasons();
    }
}

// Decides the look without painting, so grdRecListDrawCell only has to carry it out. The kind
// column steers the glyphs: "G" asks for the globe and "*" for the note, and a cell may have both.
TTimeListCellLook TfrmTimeList::CellLook(int col, int row, int width) const {
    TTimeListCellLook look;
    const QString text = grdRecList_->Cells(col, row);
    const bool picked = RowPicked(row);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const QColor windowText = palette().color(QPalette::WindowText);
    look.Shown = text;
    if (col == colHours) {
        const bool negative = !text.isEmpty() && HoursOf(text) < 0;
        // On a picked row the highlight colour wins over the red, which might be unreadable there;
        // the bold type still marks the negative hours.
        look.Text = picked || text.isEmpty() ? highlightText : (negative ? QColor(Qt::red) : windowText);
        look.Bold = negative;
        return look;
    }
    if (picked)
        look.Text = highlightText;
    else if (col == colReason)
        look.Text = ScreenColor(grdRecList_->Cells(colColor, row).toUInt(), palette());
    else
        look.Text = windowText;
    if (col != colReason) return look;
    const QString kind = grdRecList_->Cells(colKind, row);
    look.GlobalGlyph = kind.contains(QLatin1Char('G'));
    look.NoteGlyph = kind.contains(QLatin1Char('*'));
    if (!look.NoteGlyph) return look;
    const QFontMetrics metrics(grdRecList_->font());
    // What is left for the text after the margins of 2 and 3, the note and its gap of 2. In a cell
    // 148 wide with 16 pixel glyphs that is 125, or 107 when the globe and its gap take another
    // 18. The margins must match those in grdRecListDrawCell.
    int room = width - 2 - 3 - noteBitmap_.width() - 2;
    if (look.GlobalGlyph) room -= globalBitmap_.width() + 2;
    if (metrics.horizontalAdvance(text) <= room) return look;
    QString shortened = text;
    // Takes off one character at a time until the text fits together with its dots. The test for
    // empty text ends the loop in a very narrow cell, where the dots alone remain.
    while (!shortened.isEmpty() && metrics.horizontalAdvance(shortened + QStringLiteral("...")) > room)
        shortened.chop(1);
    look.Shown = shortened + QStringLiteral("...");
    return look;
}

void TfrmTimeList::grdRecListDrawCell(QPainter& painter, int col, int row, const QRect& rect) {
    TfrmRecList::grdRecListDrawCell(painter, col, row, rect);
    if (!HasRows()) return;
    // The hours keep 5 pixels free on the right, the other columns 3.
    const QRect inner = rect.adjusted(2, 1, col == colHours ? -5 : -3, 0);
    const TTimeListCellLook look = CellLook(col, row, rect.width());
    QFont font = grdRecList_->font();
    font.setBold(look.Bold);
    painter.setFont(font);
    painter.setPen(look.Text);
    int x = inner.left();
    if (look.GlobalGlyph) {
        DrawGlyph(painter, x, inner, globalBitmap_);
        x += globalBitmap_.width() + 2;
    }
    const Qt::Alignment alignment = (col == colHours ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. For a cell at 0 with a
    // width of 148, the text runs from 2 to 144 and is 143 wide.
    const QRect textRect(x, inner.top(), inner.right() - x + 1, inner.height());
    painter.drawText(textRect, alignment, look.Shown);
    if (look.NoteGlyph)
        DrawGlyph(painter, x + painter.fontMetrics().horizontalAdvance(look.Shown) + 2, inner, noteBitmap_);
}

// Employee, reason and date identify an entry. A global row gets employee 0 even in an employee's
// list, because that is whose entry it is. Unlike DateOf, the conversion here throws on an
// unreadable date, so no record is looked up under a wrong day.
void TfrmTimeList::SetEntryFromRow(int row) {
    entryRecord_->EmpID = grdRecList_->Cells(colKind, row).contains(QLatin1Char('G')) ? 0 : EmpID;
    entryRecord_->SetReasonID(grdRecList_->Cells(colReasonID, row).toInt());
    entryRecord_->SetWeekDate(StrToDateChecked(desktop::ToEngineText(grdRecList_->Cells(colDate, row))));
}

void TfrmTimeList::ShowMissingEntry() {
    RestoreDefaultCursor();
    ShowMessageBox(kMissingEntryInstruction, EmpID != 0 ? kMissingEntryText : kMissingGlobalEntryText,
                   mkWarning, widgets::mbOK);
}

void TfrmTimeList::spdRecClick(TRecAction action) {
    // An entry needs a reason, so with none defined neither a button nor a double click gets
    // further.
    if (!ReasonsExist) return;
    TfrmRecList::spdRecClick(action);
    if (cancelAction_) return;
    const TScopedHourglass hourglass;
    // The entry is shared by the window's actions, so it is emptied on every way out. This guard
    // runs after the lock is released and after PlaceCursorAfterEdit has read the entry's reason
    // and date.
    const auto clear = qScopeGuard([this] { entryRecord_->Clear(); });
    // An empty kind in row 0 means there is no entry to edit; the action then goes on as New, with
    // no reason and today's date.
    const bool editing = action != TRecAction::New && !grdRecList_->Cells(colKind, 0).isEmpty();
    if (editing) {
        SetEntryFromRow(grdRecList_->Row());
    } else {
        entryRecord_->SetReasonID(0);
        entryRecord_->EmpID = EmpID;
        entryRecord_->SetWeekDate(rtl::Date());
    }
    const int remembered = grdRecList_->Row();
    try {
        entryRecord_->Load();
        // A global entry opened from an employee's list is not locked; entries of the list's own
        // kind are.
        const bool lock = !(entryRecord_->ReasonID() != 0 && EmpID != 0 && entryRecord_->RecType() == "G");
        // Made before the lock is requested, so that the lock is released even if something after
        // it throws. The refill and the cursor move below still run under the lock.
        const auto unlock = qScopeGuard([this] { entryRecord_->Unlock(CurrentUser); });
        if (lock) entryRecord_->Lock(CurrentUser);
        TEntryDialogInputs inputs;
        inputs.EmpID = EmpID;
        if (EmpID != 0) {
            TEmployeeRecClass employee;
            employee.EmpID = EmpID;
            employee.Load();
            inputs.EmpStartDate = employee.StartDate;
            inputs.EmpEndDate = employee.EndDate;
        }
        if (options_.EntryDialog) options_.EntryDialog(*this, *entryRecord_, inputs);
        FillList();
        PlaceCursorAfterEdit(remembered);
    } catch (const ERecNotFoundError&) {
        ShowMissingEntry();
    }
}

void TfrmTimeList::PlaceCursorAfterEdit(int rememberedRow) {
    const int rows = grdRecList_->rowCount();
    if (entryRecord_->ReasonID() <= 0 || rows < 2) {
        if (rememberedRow < rows) grdRecList_->SetRow(rememberedRow);
        return;
    }
    // The refill may have sorted the entry to another row, so it is searched by reason and date.
    // If it is no longer in the list, the cursor returns to the old row or, when the list became
    // shorter, to the last one: remembered row 7 of now 5 rows gives row 4.
    for (int row = rows - 1; row >= 0; --row) {
        if (grdRecList_->Cells(colReasonID, row).toInt() == entryRecord_->ReasonID() &&
            DateOf(grdRecList_->Cells(colDate, row)) == entryRecord_->WeekDate()) {
            grdRecList_->SetRow(row);
            return;
        }
    }
    grdRecList_->SetRow(std::min(rows - 1, rememberedRow));
}

bool TfrmTimeList::DeleteRow(int row) {
    entryRecord_->Clear();
    SetEntryFromRow(row);
    entryRecord_->Load();
    // Deleting a global entry from an employee's list withdraws this employee from it and leaves
    // the entry for the others. SetEntryFromRow has set the employee to 0 for such a row, so the
    // list's employee is put back afterwards.
    if (grdRecList_->Cells(colKind, row).contains(QLatin1Char('G')) && EmpID != 0) {
        const bool withdrawn = entryRecord_->DeleteGlobalForEmployee(CurrentUser, EmpID);
        entryRecord_->EmpID = EmpID;
        return withdrawn;
    }
    // An entry that cannot be locked is not deleted, and false ends the whole run in
    // spdDeleteClick. When the deletion itself is refused, the lock just taken is given back
    // first.
    if (!entryRecord_->Lock(CurrentUser)) return false;
    if (!entryRecord_->Delete(CurrentUser)) {
        entryRecord_->Unlock(CurrentUser);
        return false;
    }
    entryRecord_->EmpID = EmpID;
    return true;
}

void TfrmTimeList::spdDeleteClick() {
    TfrmRecList::spdDeleteClick();
    // The rights are tested again here and not left to the state of the button alone.
    if (cancelAction_ || (UserRights & RightEditOwn) == 0 || UserEmpID != EmpID) return;
    const TScopedHourglass hourglass;
    std::vector<int> rows;
    // The rows are collected first and the grid is refilled after the loop, so the row numbers
    // stay valid while entries are deleted. In block selection the picked rows count, otherwise
    // the cursor row.
    for (int row = 0; row < grdRecList_->rowCount(); ++row) {
        const TBlockPickClass* pick = RowPick(*grdRecList_, row);
        if (blockSelect_ ? pick != nullptr && pick->Selected : row == grdRecList_->Row()) rows.push_back(row);
    }
    const rtl::TDateTime oldest = OldestEditableDay();
    int last = grdRecList_->Row();
    for (int row : rows) {
        last = row;
        // Entries older than the first editable day are passed over without a message and the loop
        // goes on. With rows 2, 5 and 7 picked and row 5 too old, 2 and 7 are deleted.
        if (DateOf(grdRecList_->Cells(colDate, row)) < oldest) continue;
        try {
            if (!DeleteRow(row)) break;
        } catch (const ERecNotFoundError& error) {
            entryRecord_->Unlock(CurrentUser);
            RestoreDefaultCursor();
            ShowMessageBox(kMissingEntryInstruction, error.what(), mkWarning, widgets::mbOK);
            break;
        } catch (const ERecDeleteFailedError& error) {
            entryRecord_->Unlock(CurrentUser);
            RestoreDefaultCursor();
            ShowMessageBox("Delete error", error.what(), mkWarning, widgets::mbOK);
            break;
        }
    }
    blockSelect_ = false;
    FillList();
    // The list may have become shorter than the last row handled: when 8 rows shrink to 6 and that
    // row was 7, the cursor goes to row 5.
    grdRecList_->SetRow(std::min(last, grdRecList_->rowCount() - 1));
}

void TfrmTimeList::grdRecListKeyUp(int key, Qt::KeyboardModifiers) {
    // The key follows the button, so it does nothing wherever FillList has disabled Delete.
    if (key == Qt::Key_Delete && spdDelete_->isEnabled()) spdDeleteClick();
}

void TfrmTimeList::spdUndoClick() {
    const TScopedHourglass hourglass;
    const int row = grdRecList_->Row();
    const bool accepted = options_.Undelete && options_.Undelete(*this, EmpID);
    // The refill happens even when the undelete window was cancelled; the cursor row, read before
    // the refill, is restored after OK.
    FillList();
    if (accepted) grdRecList_->SetRow(row);
}

void TfrmTimeList::spdPrintClick() {
    const TScopedHourglass hourglass;
    TReportHost host(this, options_.ReportServices);
    const TListGridReader grid(*grdRecList_);
    host.Fields.ReportKey = "HolvaneList";
    // The report reads the grid through a pointer to a local reader, which is valid until this
    // method returns.
    host.Fields.ListGrid = &grid;
    host.Fields.ListEmpID = EmpID;
    host.Fields.ListYear = spnYear_->Position();
    // Sorting by hours is passed on as "R" too, since only the date column gives "D".
    host.Fields.ListSortKind = SortColumn() == colDate ? "D" : "R";
    host.SelectPrinter(PrinterName);
    host.RunPrint();
}

void TfrmTimeList::spdHelpClick() {
    const TScopedHourglass hourglass;
    ShowHelpContext(HelpContext);
}

void TfrmTimeList::cboYearClick() {
    const TScopedHourglass hourglass;
    FillList();
}

void TfrmTimeList::spnYearClick() {
    const TScopedHourglass hourglass;
    FillList();
}

void TfrmTimeList::FormCloseQuery() {
    TfrmRecList::FormCloseQuery();
    // The index can be stored in place of the item data because employee lists keep all three
    // items, so the two are equal. The global list does not touch the preference.
    if (EmpID > 0 && cboYear_->currentIndex() != startYearKind_)
        preferences_.Write(kYearPreference, std::to_string(cboYear_->currentIndex()));
}

std::function<void(QWidget& owner, int32_t empID, const QString& caption, int helpContext,
                   rtl::TDateTime asOfDate)>
TimeListOpener(IUserPreferences& preferences, TTimeListOptions options) {
    // The preferences are captured by reference and must outlive the returned function. The
    // options are copied into each window, so the function can be called repeatedly.
    return [&preferences, options = std::move(options)](QWidget& owner, int32_t empID, const QString& caption,
                                                        int helpContext, rtl::TDateTime asOfDate) {
        TfrmTimeList window(&owner, preferences, options);
        window.setWindowTitle(caption);
        window.HelpContext = helpContext;
        window.EmpID = empID;
        window.SetYear(datelib::Year(asOfDate));
        widgets::ExecModal(window);
    };
}

}  // namespace holvane
