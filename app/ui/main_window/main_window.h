#pragma once
// The program's main window, its frame: the toolbar with the employee
// selector and its styles, the menu shown by the user's rights, the window's
// placement kept between runs, the completion of start-up in the first
// activation (the user check) and the first timer tick (the maintenance
// check, the user slot, the tips), the dialogs the window opens, help, and
// closing. What it needs of the shared data comes through
// IMainWindowRecords; windows built elsewhere open through TMainWindowOpeners.
//
// States: created -> first activation: the user check; refused: closed ->
// accepted: Started, the timer runs, the window is disabled -> first tick:
// maintenance running: closed; else the slot is taken and the window
// enabled -> running -> closing (the state saved only when Started) ->
// destroyed (the slot released).
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/records/people/employee_record.h"
#include "app/ui/application_globals.h"
#include "app/ui/main_window/balances_grid.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/main_window/day_list.h"
#include "app/ui/main_window/main_window_calendar.h"
#include "app/ui/main_window/main_window_records.h"
#include "platform/desktop/crash_reporter.h"
#include "platform/report/printer_service.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

// Windows the main window opens that are built elsewhere; one left empty
// opens nothing.
struct TMainWindowOpeners {
    // The time-off list: the employee's (EmpID above 0) or the global one,
    // over the year of the balances' as-of date.
    std::function<void(QWidget& owner, int32_t empID, const QString& caption, int helpContext,
                       rtl::TDateTime asOfDate)>
        TimeList;
    // The report choices for a report key (empty for the reports without one).
    std::function<void(QWidget& owner, const std::string& reportKey, const QString& caption, int helpContext)>
        ReportChoices;
    std::function<void(QWidget& owner)> MonthGlance;
    // The Preferences dialog; its OK hands the choices to PreferencesAccepted.
    std::function<void(QWidget& owner)> Preferences;
    // The tips of the day, from the tip file named.
    std::function<void(QWidget& owner, const std::string& tipFile)> Tips;
    // Start-up's splash window goes.
    std::function<void()> ReleaseSplash;
};

// What the Preferences dialog hands back on OK.
struct TPreferenceChoices {
    std::string HourFormat;
    uint16_t UserMonth = 1;
    uint16_t UserDay = 1;
    int32_t AdminSecLevel = 0;
    int32_t ManagerSecLevel = 0;
    int32_t EmpSecLevel = 0;
    uint8_t ToolBar = 3;
    bool ShowButtonBorder = false;
    TEmpDisplay EmpDisplay = edAllEmployees;
    bool RecordInDays = false;
    float DefaultHours = 0;
    int32_t EmpDaysPast = 0;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // The printers decide NoPrinter and PrinterName; the system's when none
    // are given.
    TfrmMain(IMainWindowRecords& records, TMainWindowOpeners openers = {},
             const report::TPrinterService* printers = nullptr);
    ~TfrmMain() override;

    bool Started() const { return started_; }
    bool FirstActivation() const { return firstActivation_; }
    int32_t UserSlot() const { return userSlot_; }
    QTimer& Timer1() { return timer1_; }

    void ApplyToolbarStyle();
    void ApplyMenuRights();
    void ApplyStartupState();
    // The window's placement as "StartupState" keeps it.
    std::string StartupStateText() const;
    QAction& MenuItem(const char* name);

    // The Preferences dialog closed with OK.
    void PreferencesAccepted(const TPreferenceChoices& choices);

    // Handlers the menu and buttons are bound to.
    void FormActivate();
    void Timer1Timer();
    void mnuFileSetupClick();
    void mnuHolvaneViewClick(bool global);
    void mnuReportClick(const std::string& reportKey, const QString& caption, int helpContext);
    void mnuHelpAboutClick();

    // The calendar, the balances and the day list.
    TMainCalendar& Calendar() { return *calendar_; }
    TBalancesGrid& Balances() { return *balances_; }
    TDayList& DayList() { return *dayList_; }
    TBTComboBox& EmpBox() { return *cboEmpBox_; }
    TEmployeeRecClass& SelectedEmployee() { return selectedEmployee_; }
    void ShowWeeksFrom(rtl::TDateTime date);
    void LoadCalendarEntries() { calendar_->LoadCalendarEntries(); }
    void ClearCellSelection() { calendar_->ClearCellSelection(); }
    void LayoutCalendar();
    void FillReasonRows();
    void FillEmployeeBox();
    void LoadBalances();
    void LoadDayView();
    void cboEmpBoxClick();
    // Dates: from spdDate the calendar's weeks, from spdAsOfDate the
    // balances' as-of date.
    void spdDateClick(bool asOfDate);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(const report::TPrinterService& printers);
    void CreateToolbar();
    void CreateStatusBar();
    void BindMenu();
    void LayoutFrame();
    void LayoutToolbarButtons();
    void RefuseUser(const std::string& message, int helpContext = 0);
    // The crash report's line of the data folder.
    void EurekaLogCustomDataRequest(desktop::TCustomDataLines& lines) const;
    void ShowTipsUnlessDisabled();
    void EndStartUp(const char* instruction, const char* text);
    void CreateCalendarAndBalances();
    void SetStatusHint(const QString& hint);
    // The first tick's reason rows, employees and day list.
    void FillStartUpLists();
    // The employee box again in the new display, keeping the employee shown
    // when he is still listed.
    void EmployeeDisplayChanged();

    IMainWindowRecords& records_;
    TMainWindowOpeners openers_;
    TUserAccess access_ = TUserAccess::Employee;
    int32_t userSlot_ = 0;
    bool started_ = false;
    bool firstActivation_ = true;
    bool raiseActiveForm_ = true;
    QTimer timer1_;

    QWidget* pnlToolback_;
    QLabel* lblEmp_;
    TBTComboBox* cboEmpBox_;
    widgets::TSpeedButton* spdHolvaneView_;
    widgets::TSpeedButton* spdGlance_;
    widgets::TSpeedButton* spdDate_;
    widgets::TSpeedButton* spdHelp_;
    widgets::TSpeedButton* spdGlobal_;
    widgets::TSpeedButton* spdEmp_;
    QWidget* pnlMain_;
    QWidget* pnlBottom_;
    std::array<QLabel*, 2> statusPanels_{};
    TEmployeeRecClass selectedEmployee_;
    QWidget* pnlAccruals_ = nullptr;
    QWidget* pnlEmpData_ = nullptr;
    TMainCalendar* calendar_ = nullptr;
    TBalancesGrid* balances_ = nullptr;
    std::unique_ptr<TDayList> dayList_;
    desktop::TCustomDataRequest crashReportData_{
        [this](desktop::TCustomDataLines& lines) { EurekaLogCustomDataRequest(lines); }};
};

}  // namespace holvane
