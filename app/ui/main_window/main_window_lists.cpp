// The main window's calendar, balances and day list as the frame uses them:
// the employee selector and the reason list they are filled from, and what
// follows a change of the shown employee.
#include "app/records/data/main_data_module.h"
#include "app/records/people/employee_lists.h"
#include "app/records/record_errors.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/controls/list_sinks.h"
#include "app/ui/controls/typed_dates.h"
#include "app/ui/dialogs/pick_date.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

// The callbacks given to the calendar capture this window and read balances_ and dayList_ when
// they run, not here, because neither exists yet when the calendar is made. ShowWeeksFrom
// therefore comes after all three are built, so that a callback it sets off finds them.
void TfrmMain::CreateCalendarAndBalances() {
    pnlAccruals_ = new QWidget(pnlBottom_);
    pnlAccruals_->setObjectName("pnlAccruals");
    pnlEmpData_ = new QWidget(pnlBottom_);
    pnlEmpData_->setObjectName("pnlEmpData");
    TCalendarHost host;
    host.SetAsOfDate = [this](rtl::TDateTime date) { balances_->SetAsOfDate(date); };
    host.LoadBalances = [this] { LoadBalances(); };
    host.LoadDayView = [this] { LoadDayView(); };
    host.ShowHint = [this](const QString& hint) { SetStatusHint(hint); };
    calendar_ = new TMainCalendar(*pnlMain_, selectedEmployee_, timer1_, std::move(host));
    balances_ = new TBalancesGrid(*pnlAccruals_);
    dayList_ = std::make_unique<TDayList>(*pnlEmpData_);
    ConnectGuarded(cboEmpBox_, &QComboBox::activated, this, [this] { cboEmpBoxClick(); });
    ConnectGuarded(spdDate_, &QToolButton::clicked, this, [this] { spdDateClick(false); });
    ConnectGuarded(&balances_->AsOfButton(), &QToolButton::clicked, this, [this] { spdDateClick(true); });
    balances_->AsOfButton().SetGlyph(TGlyphLibrary().Load("Dates16"));
    ShowWeeksFrom(rtl::Date());
    balances_->LoadState();
}

void TfrmMain::SetStatusHint(const QString& hint) {
    statusPanels_[0]->setText(hint);
}

void TfrmMain::ShowWeeksFrom(rtl::TDateTime date) {
    calendar_->ShowWeeksFrom(date);
}

void TfrmMain::LayoutCalendar() {
    // Until CreateCalendarAndBalances has made the calendar there is nothing to place.
    if (calendar_ == nullptr) return;
    calendar_->LayoutCalendar();
    const int accrualsWidth = balances_->PreferredWidth();
    pnlAccruals_->setGeometry(0, 0, accrualsWidth, pnlBottom_->height());
    // The day list gets what the balances leave. With a panel 300 wide and balances that want 340,
    // the width is 0 instead of -40.
    pnlEmpData_->setGeometry(accrualsWidth, 0, std::max(pnlBottom_->width() - accrualsWidth, 0),
                             pnlBottom_->height());
    balances_->Layout();
    dayList_->Layout();
}

// The calendar's first week, or the balances' as-of date, from the date
// picker.
void TfrmMain::spdDateClick(bool asOfDate) {
    // The choice is kept outside the block so that the picker and the hourglass are gone before
    // anything is reloaded.
    std::optional<rtl::TDateTime> chosen;
    {
        const TScopedHourglass hourglass;
        ClearCellSelection();
        TfrmPickDate picker(this);
        const rtl::TDateTime shown =
            asOfDate ? balances_->AsOf() : calendar_->Cells().CellDate(calendar_->Cells().Current());
        picker.DateText = rtl::FormatDateTime(ProgramDateFormat, shown, rtl::DefaultFormatSettings());
        // The hourglass covers the preparation alone; the picker waits for the user and needs the
        // normal cursor.
        RestoreDefaultCursor();
        if (widgets::ExecModal(picker) == QDialog::Accepted) chosen = StrToDateChecked(picker.DateText);
    }
    if (!chosen) return;
    // A new as-of date concerns the balances alone, so the calendar's weeks and the day view stay
    // as they are.
    if (asOfDate) {
        balances_->SetAsOfDate(*chosen);
        LoadBalances();
        return;
    }
    ShowWeeksFrom(*chosen);
    // Entries belong to an employee and are skipped while none is chosen; the day view is loaded
    // either way.
    if (selectedEmployee_.EmpID != 0) LoadCalendarEntries();
    LoadDayView();
}

void TfrmMain::FillReasonRows() {
    ReasonsExist = balances_->FillReasonRows(calendar_->ReasonBox());
}

void TfrmMain::FillEmployeeBox() {
    TComboBoxSink sink(*cboEmpBox_);
    // The widest right is tested first: a user who holds both an all-employees bit and a
    // department bit gets the full list.
    if ((UserRights & (RightAllEntries | RightAllViewOnly | RightViewAll)) != 0) {
        FillEmployeeList(sink, TEmployeeFilter{PrefEmpDisplay, 0, true});
        cboEmpBox_->setCurrentIndex(-1);
        return;
    }
    if ((UserRights & (RightDeptEntries | RightDeptViewOnly | RightViewDept)) != 0) {
        FillDeptEmployeeList(sink, PrefEmpDisplay, UserDeptID);
        cboEmpBox_->setCurrentIndex(-1);
        return;
    }
    sink.Clear();
    // A user not tied to an employee record, with UserEmpID 0, is left with an empty box, as is
    // one whose record is no longer found.
    if (UserEmpID == 0) return;
    TEmployeeRecClass own;
    own.EmpID = UserEmpID;
    try {
        own.Load();
    } catch (const ERecNotFoundError&) {
        return;
    }
    sink.Add(own.LastName + ", " + own.FirstName, own.EmpID);
    cboEmpBox_->setCurrentIndex(0);
    // Setting the index from code does not emit QComboBox::activated, so the handler is called by
    // hand to load the user's own record.
    cboEmpBoxClick();
}

// Loads the employee chosen in the box and sets the controls that depend on him. With nothing
// chosen it returns and leaves the employee shown before.
void TfrmMain::cboEmpBoxClick() {
    const int index = cboEmpBox_->currentIndex();
    if (index < 0) return;
    {
        const TScopedHourglass hourglass;
        selectedEmployee_.EmpID = cboEmpBox_->GetItemData(index);
        try {
            selectedEmployee_.Load();
        } catch (const ERecNotFoundError& error) {
            // Zero marks that no employee is shown, which LoadBalances and spdDateClick test. It
            // is set before the message box opens, since events are still handled while that box
            // waits.
            selectedEmployee_.EmpID = 0;
            RestoreDefaultCursor();
            ShowMessageBox(
                "Missing Employee",
                error.Message() +
                    " This employee may have been deleted by another Holvane user since you started "
                    "the program.",
                mkInformation, widgets::mbOK);
            // The refill drops the missing employee from the list. For a user who sees only
            // himself it can call this handler again, but not before his own record has loaded, so
            // a deleted record ends the chain there.
            FillEmployeeBox();
            return;
        }
        LoadCalendarEntries();
        if (ReasonsExist) {
            spdHolvaneView_->setEnabled(true);
            MenuItem("mnuEditTimeOff").setEnabled(true);
            calendar_->SetReasonDragging(true);
        }
        // RightEmployeeInfo is required in each case, together with one of three: the user has no
        // employee record, the employee is in the user's department, or the user holds
        // RightAllEntries. A manager of department 4 without RightAllEntries thus gets the button
        // for employees of department 4.
        spdEmp_->setEnabled((UserRights & RightEmployeeInfo) != 0 &&
                            (UserEmpID == 0 || selectedEmployee_.DeptID == UserDeptID ||
                             (UserRights & RightAllEntries) != 0));
        calendar_->ReasonBox().setEnabled((UserRights & RightEditOwn) != 0 &&
                                          selectedEmployee_.EmpID == UserEmpID);
    }
    RestoreDefaultCursor();
}

void TfrmMain::LoadBalances() {
    if (selectedEmployee_.EmpID == 0) return;
    const TBalanceSource source = records_.BalanceSource(selectedEmployee_);
    // A source without functions, as the interface's default returns, leaves the balances
    // untouched; calling an empty function would throw.
    if (!source.Available) return;
    balances_->LoadBalances(source, selectedEmployee_.EmpID, selectedEmployee_.StartDate,
                            selectedEmployee_.EndDate);
}

void TfrmMain::LoadDayView() {
    dayList_->LoadDayView(calendar_->Cells().CellDate(calendar_->Cells().Current()));
}

// Only over the shared data: a window over other records has no lists.
void TfrmMain::FillStartUpLists() {
    if (HolvaneDataMod == nullptr) return;
    // The reasons come first because FillEmployeeBox may run cboEmpBoxClick, which reads
    // ReasonsExist to decide what to enable.
    FillReasonRows();
    FillEmployeeBox();
    if ((UserRights & RightEditOwn) != 0)
        LoadDayView();
    else
        calendar_->ReasonBox().setEnabled(false);
}

// Refills the box after the display setting changed and looks for the same employee by his shown
// text, since his row may have moved. When he is found, only the index is set, which reloads
// nothing; otherwise the calendar is emptied and the commands that need an employee are switched
// off.
void TfrmMain::EmployeeDisplayChanged() {
    const QString shown = cboEmpBox_->currentText();
    FillEmployeeBox();
    const int index = cboEmpBox_->findText(shown);
    if (index >= 0) {
        cboEmpBox_->setCurrentIndex(index);
        return;
    }
    for (int row = 0; row < TCalendarCells::kRows; ++row)
        for (int col = 0; col < TCalendarCells::kCols; ++col) {
            TCalendarCells& cells = calendar_->Cells();
            // Keeps the first ten characters of the cell's text and cuts what follows; a shorter
            // text stays whole.
            cells.SetText({col, row}, cells.Text({col, row}).substr(0, 10));
            cells.Entries({col, row}).clear();
        }
    calendar_->Grid().update();
    spdHolvaneView_->setEnabled(false);
    spdEmp_->setEnabled(false);
    MenuItem("mnuEditTimeOff").setEnabled(false);
}

}  // namespace holvane
