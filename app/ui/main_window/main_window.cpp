/*
 * Runs the main window from construction to close: it builds and lays out the toolbar, menu and
 * panels, lets the user in, and passes clicks on to the openers its owner supplied. Start-up has
 * three stages. The constructor builds the controls and applies the preferences, FormActivate
 * disables the window and checks the user, and Timer1Timer takes a user slot, fills the lists and
 * enables the window again. The flag started_ ties them together: the timer does nothing without
 * it, and closeEvent saves nothing without it. PreferencesAccepted later repeats parts of the
 * set-up with new choices.
 */
#include "app/ui/main_window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

#include "app/ui/common/hourglass.h"
#include "app/ui/common/maximised_window.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/dialogs/about_box.h"
#include "app/ui/dialogs/bugs.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "app/ui/main_window/main_menu.h"
#include "app/ui/main_window/menu_rights.h"
#include "app/ui/preferences/printer_state.h"
#include "app/ui/preferences/startup_state.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

namespace {

constexpr int kHelpContext = 1110;
constexpr int kQuickStartContext = 10;
constexpr int kTechSupportContext = 30;
// The help topic on the kinds of user, for a user of another kind.
constexpr int kUserTypeHelpContext = 7400;
constexpr QSize kDesignedClientSize(619, 412);
constexpr QSize kMinimumSize(634, 430);
constexpr int kStartUpTick = 3000;
constexpr int kBottomHeight = 127;
constexpr int kLabelLeft = 8;
constexpr int kComboLeft = 72;
constexpr int kComboWidth = 209;
constexpr int kFirstButtonLeft = 346;
constexpr int kButtonTop = 4;
constexpr int kDateButtonGap = 8;
constexpr int kMinimumWidthBeyondButtons = 14;

// A toolbar style's sizes at 96 dpi, by PrefToolBar.
struct TToolbarStyle {
    QSize Button;
    int ToolbarHeight;
    int ComboTop;
    int MainTop;
    bool Captions;
    bool LargeGlyphs;
};

// PrefToolBar is the index, so the order of the rows is part of the stored preference: 0 small
// glyphs, 1 small with captions, 2 large glyphs, 3 large with captions.
const std::array<TToolbarStyle, 4> kToolbarStyles = {{
    {{27, 27}, 35, 7, 35, false, false},
    {{44, 40}, 48, 14, 49, true, false},
    {{32, 32}, 40, 10, 41, false, true},
    {{44, 48}, 56, 18, 57, true, true},
}};

const TToolbarStyle& CurrentToolbarStyle() {
    // A preference beyond the table falls back to the last row: 9 gives min(9, 3) = 3.
    return kToolbarStyles[std::min<std::size_t>(PrefToolBar, kToolbarStyles.size() - 1)];
}

std::string TipFile() {
    // Nothing is put between the two parts, so ProgramFolder has to end in a separator.
    return ProgramFolder + "HOLVANE.TIP";
}

QString Today() {
    return QString::fromStdString(
        rtl::FormatDateTime(ProgramDateFormat, rtl::Date(), rtl::DefaultFormatSettings()));
}

}  // namespace

TfrmMain::TfrmMain(IMainWindowRecords& records, TMainWindowOpeners openers,
                   const report::TPrinterService* printers)
    : records_(records),
      openers_(std::move(openers)),
      pnlToolback_(new QWidget),
      lblEmp_(new QLabel(QStringLiteral("Employee"), pnlToolback_)),
      cboEmpBox_(new TBTComboBox(pnlToolback_)),
      spdHolvaneView_(new widgets::TSpeedButton(pnlToolback_)),
      spdGlance_(new widgets::TSpeedButton(pnlToolback_)),
      spdDate_(new widgets::TSpeedButton(pnlToolback_)),
      spdHelp_(new widgets::TSpeedButton(pnlToolback_)),
      spdGlobal_(new widgets::TSpeedButton(pnlToolback_)),
      spdEmp_(new widgets::TSpeedButton(pnlToolback_)),
      pnlMain_(new QWidget),
      pnlBottom_(new QWidget) {
    setObjectName("frmMain");
    auto* client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    // The panels were made without a parent because the client did not exist yet; from here on it
    // owns them.
    for (QWidget* panel : {pnlToolback_, pnlMain_, pnlBottom_}) panel->setParent(client);
    client->installEventFilter(this);
    // This service ends with the constructor, so nothing reached from FormCreate may keep a
    // reference to it.
    const report::TSystemPrinterService systemPrinters;
    FormCreate(printers != nullptr ? *printers : systemPrinters);
}

TfrmMain::~TfrmMain() {
    // A slot of 0 means none was taken, as for a refused user or a window closed before the
    // start-up tick. The records must outlive the window for this call.
    if (userSlot_ != 0) records_.ReleaseUserSlot(userSlot_);
}

// The order matters. The menu has to exist before BindMenu looks its items up, and the preferences
// have to be loaded before ApplyToolbarStyle reads PrefToolBar. The designed size is set before
// ApplyStartupState, so that a saved placement replaces it and a missing or damaged one leaves it
// standing.
void TfrmMain::FormCreate(const report::TPrinterService& printers) {
    setWindowTitle(QStringLiteral("Holvane 2 - Employee"));
    setFont(QFont(XPFont, 8));
    pnlToolback_->setObjectName("pnlToolback");
    lblEmp_->setObjectName("lblEmp");
    cboEmpBox_->setObjectName("cboEmpBox");
    cboEmpBox_->setFixedWidth(ScaleByDpi(kComboWidth));
    pnlMain_->setObjectName("pnlMain");
    pnlBottom_->setObjectName("pnlBottom");
    CreateToolbar();
    BuildMainMenu(*menuBar());
    BindMenu();
    CreateStatusBar();
    CreateCalendarAndBalances();
    timer1_.setObjectName("Timer1");
    timer1_.setInterval(kStartUpTick);
    ConnectGuarded(&timer1_, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    ConnectGuarded(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Coming back to the program brings an open modal window to the front, except while the
        // printer dialog has switched this off.
        if (state != Qt::ApplicationActive || !raiseActiveForm_) return;
        if (QWidget* modal = QApplication::activeModalWidget()) modal->raise();
    });
    SetVistaFonts(*this);

    records_.LoadGlobalPreferences(printers);
    ApplyToolbarStyle();
    resize(ScaleByDpi(kDesignedClientSize.width()), ScaleByDpi(kDesignedClientSize.height()));
    ApplyStartupState();
    // Away from 96 dpi the width is measured from the last button's right edge, so the toolbar
    // must already be laid out. QRect::right() is left + width - 1, hence the + 1.
    setMinimumSize(ScreenDpi == 96
                       ? kMinimumSize
                       : QSize(spdEmp_->geometry().right() + 1 + ScaleByDpi(kMinimumWidthBeyondButtons),
                               ScaleByDpi(kMinimumSize.height())));
    // Hidden after the measuring above; LayoutToolbarButtons still gives both buttons their places
    // at the end of the row.
    spdEmp_->hide();
    spdGlobal_->hide();
}

void TfrmMain::CreateToolbar() {
    struct TButtonDesign {
        widgets::TSpeedButton* Button;
        const char* Name;
        const char* Caption;
        const char* Hint;
    };
    const std::array<TButtonDesign, 6> buttons = {{
        {spdHolvaneView_, "spdHolvaneView", "&List",
         "List Time Off| Click to view all Time Off entries for the year"},
        {spdGlance_, "spdGlance", "Gl&ance",
         "Month At A Glance| Click to view time off entries for all Employees for the month"},
        {spdDate_, "spdDate", "&Dates", "Show Calendar| Click to select a beginning date for the calendar"},
        {spdHelp_, "spdHelp", "&Help", "Holvane Help| Click to display help for the Main Screen"},
        {spdGlobal_, "spdGlobal", "&Global", ""},
        {spdEmp_, "spdEmp", "E&mp", ""},
    }};
    for (const TButtonDesign& design : buttons) {
        design.Button->setObjectName(design.Name);
        design.Button->SetCaption(design.Caption);
        const QString hint = QString::fromUtf8(design.Hint);
        // A hint holds two texts around a bar: "Show Calendar| Click to select..." gives the tool
        // tip "Show Calendar" and the status text "Click to select...". An empty hint leaves both
        // empty.
        design.Button->setToolTip(hint.section('|', 0, 0));
        design.Button->setStatusTip(hint.section('|', 1).trimmed());
    }
    spdHelp_->SetTag(6);
    spdHolvaneView_->setEnabled(false);
    ConnectGuarded(spdHolvaneView_, &QToolButton::clicked, this, [this] { mnuHolvaneViewClick(false); });
    ConnectGuarded(spdGlobal_, &QToolButton::clicked, this, [this] { mnuHolvaneViewClick(true); });
    ConnectGuarded(spdGlance_, &QToolButton::clicked, this, [this] {
        // An opener may be left unset, and calling an empty std::function throws, so it is tested
        // first here and at the other calls.
        if (openers_.MonthGlance) openers_.MonthGlance(*this);
    });
    ConnectGuarded(spdHelp_, &QToolButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
}

void TfrmMain::CreateStatusBar() {
    const std::array<int, 2> widths = {550, 50};
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(statusBar());
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels_[i]->setMinimumWidth(ScaleByDpi(widths[i]));
    }
    // Temporary messages, such as the buttons' status texts, cover a normal widget but not a
    // permanent one, so the date stays visible beside them.
    statusBar()->addWidget(statusPanels_[0], 1);
    statusBar()->addPermanentWidget(statusPanels_[1]);
    statusPanels_[1]->setText(" " + Today());
    // The date in the program's font may be wider than the designed panel.
    statusPanels_[1]->setMinimumWidth(
        std::max(statusPanels_[1]->minimumWidth(), statusPanels_[1]->sizeHint().width() + ScaleByDpi(8)));
}

void TfrmMain::BindMenu() {
    // The lookup throws for an unknown name, so renaming an item in the menu table without
    // changing it here stops the window from being built.
    const auto bind = [this](const char* name, auto handler) {
        ConnectGuarded(&MenuItem(name), &QAction::triggered, this, handler);
    };
    bind("mnuFileSetup", [this] { mnuFileSetupClick(); });
    bind("mnuFileExit", [this] { close(); });
    bind("mnuEditTimeOff", [this] { mnuHolvaneViewClick(false); });
    bind("mnuEditGlobal", [this] { mnuHolvaneViewClick(true); });
    bind("mnuEditPreferences", [this] {
        if (openers_.Preferences) openers_.Preferences(*this);
    });
    bind("mnuReportTimeOff", [this] { mnuReportClick("Holvane", "Time Off Taken Selection", 2110); });
    bind("mnuReportCalendar", [this] { mnuReportClick("Calendar", "Month Calendar Selection", 2120); });
    bind("mnuReportBalances",
         [this] { mnuReportClick("Balances", "Time Off Balances Report Selection", 2130); });
    // These four share one call with an empty key, an empty caption and help context 0, unlike the
    // three reports above, which name their own.
    for (const char* name : {"mnuReportPayables", "mnuReportDept", "mnuReportEmp", "mnuReportBenefit"})
        bind(name, [this] { mnuReportClick({}, {}, 0); });
    bind("mnuReportGlance", [this] {
        if (openers_.MonthGlance) openers_.MonthGlance(*this);
    });
    bind("mnuHelpContents", [] { ShowHelpContents(); });
    bind("mnuHelpSearch", [] { ShowHelpContents(); });
    bind("mnuHelpQuickStart", [] { ShowHelpContext(kQuickStartContext); });
    bind("mnuHelpTechSupport", [] { ShowHelpContext(kTechSupportContext); });
    bind("mnuHelpTip", [this] {
        if (openers_.Tips) openers_.Tips(*this, TipFile());
    });
    bind("mnuHelpBugs", [this] {
        TfrmBugs bugs(this);
        widgets::ExecModal(bugs);
    });
    bind("mnuHelpAbout", [this] { mnuHelpAboutClick(); });
}

QAction& TfrmMain::MenuItem(const char* name) {
    // The qualification is needed: inside the class the plain name finds this member, not the free
    // function that searches the bar.
    return holvane::MenuItem(*menuBar(), name);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    return RunGuarded(true, [&] {
        // The client's size is what remains after the menu and status bar, so its resize drives
        // the layout rather than the window's.
        if (watched == centralWidget() && event->type() == QEvent::Resize) LayoutFrame();
        return QMainWindow::eventFilter(watched, event);
    });
}

void TfrmMain::LayoutFrame() {
    const TToolbarStyle& style = CurrentToolbarStyle();
    const QSize client = centralWidget()->size();
    const int toolbarHeight = ScaleByDpi(style.ToolbarHeight);
    const int mainTop = ScaleByDpi(style.MainTop);
    const int bottomHeight = ScaleByDpi(kBottomHeight);
    pnlToolback_->setGeometry(0, 0, client.width(), toolbarHeight);
    // The main panel takes what the toolbar and the bottom leave. At 96 dpi in style 0 a client
    // 400 high gives 400 - 35 - 127 = 238, with the bottom panel at 273; a client too low for both
    // gives 0, not a negative height.
    pnlMain_->setGeometry(0, mainTop, client.width(), std::max(client.height() - mainTop - bottomHeight, 0));
    pnlBottom_->setGeometry(0, client.height() - bottomHeight, client.width(), bottomHeight);
    LayoutCalendar();
}

// The buttons stand side by side, with a gap before the calendar's button.
void TfrmMain::LayoutToolbarButtons() {
    // With buttons 27 wide at 96 dpi the places are 346, 373, 408, 435, 462 and 489; the third is
    // 400 plus the gap of 8. The widths are read from the buttons, so their size must be set
    // first.
    int left = ScaleByDpi(kFirstButtonLeft);
    for (widgets::TSpeedButton* button :
         {spdHolvaneView_, spdGlance_, spdDate_, spdHelp_, spdGlobal_, spdEmp_}) {
        if (button == spdDate_) left += ScaleByDpi(kDateButtonGap);
        button->move(left, ScaleByDpi(kButtonTop));
        left += button->width();
    }
}

void TfrmMain::ApplyToolbarStyle() {
    setUpdatesEnabled(false);
    const TToolbarStyle& style = CurrentToolbarStyle();
    const TGlyphLibrary library;
    for (auto* button : pnlToolback_->findChildren<widgets::TSpeedButton*>()) {
        // A style without captions empties the button's own caption, so the text is kept in a
        // property. The next run takes it from there, unless the button has been given a new
        // caption meanwhile, which then wins.
        const QString caption =
            button->Caption().isEmpty() ? button->property("designedCaption").toString() : button->Caption();
        button->setProperty("designedCaption", caption);
        button->SetFlat(!PrefShowButtonBorder);
        button->setFixedSize(ScaleByDpi(style.Button.width()), ScaleByDpi(style.Button.height()));
        button->SetCaption(style.Captions ? caption : QString());
        if (style.LargeGlyphs)
            LoadLargeGlyph(*button, library);
        else
            LoadSmallGlyph(*button, library);
    }
    pnlToolback_->setFixedHeight(ScaleByDpi(style.ToolbarHeight));
    cboEmpBox_->move(ScaleByDpi(kComboLeft), ScaleByDpi(style.ComboTop));
    lblEmp_->adjustSize();
    lblEmp_->move(ScaleByDpi(kLabelLeft), cboEmpBox_->y() + 3);
    // Comes after the loop that sizes the buttons, since their places add up from their widths.
    LayoutToolbarButtons();
    LayoutFrame();
    setUpdatesEnabled(true);
}

void TfrmMain::ApplyMenuRights() {
    holvane::ApplyMenuRights(*menuBar(), UserRights);
}

void TfrmMain::ApplyStartupState() {
    const std::optional<TStartupState> state = ParseStartupState(records_.Preference("StartupState"));
    if (!state) return;  // a damaged placement leaves the window where the system put it
    // A maximised window ignores the stored rectangle, so the designed size set earlier remains
    // its normal size.
    if (state->Maximized) {
        SetMaximised(*this);
        return;
    }
    // Both bits are cleared first so that the rectangle applies to a normal window.
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    setGeometry(state->Client);
}

std::string TfrmMain::StartupStateText() const {
    // geometry() leaves out the window frame, and setGeometry expects the same, so the window does
    // not creep by the frame's width from one run to the next.
    return FormatStartupState({isMaximized(), geometry()});
}

bool TfrmMain::event(QEvent* event) {
    // This event arrives each time the window becomes active again, so FormActivate itself has to
    // sort out the repeats.
    if (event->type() == QEvent::WindowActivate) RunGuarded([this] { FormActivate(); });
    return QMainWindow::event(event);
}

// Runs once: the window is disabled until the first tick, and a refused
// user closes it.
void TfrmMain::FormActivate() {
    // Each test covers another stretch: started_ the wait for the first tick, isEnabled() the time
    // a refusal is on screen, when started_ is still false, and firstActivation_ the time after
    // start-up.
    if (!firstActivation_ || started_ || !isEnabled()) return;
    setEnabled(false);
    const TUserCheck check = records_.CheckModuleUser(CurrentUser);
    switch (check.Outcome) {
        case TUserCheck::Unknown:
            RefuseUser("Your Network UserID - " + CurrentUser + " - has not been added to Holvane.\r\r" +
                       "Please check with a Holvane Administrator and have your Network UserID added to the "
                       "list of Holvane Employee users.");
            return;
        case TUserCheck::WrongType:
            RefuseUser(check.Message, kUserTypeHelpContext);
            return;
        case TUserCheck::Accepted:
            break;
    }
    // Kept because PreferencesAccepted works out the rights again from this kind of user.
    access_ = check.Access;
    // Set before the timer starts, as a tick without it returns at once.
    started_ = true;
    timer1_.start();
    ApplyMenuRights();
    balances_->ShowSortArrow();
}

void TfrmMain::RefuseUser(const std::string& message, int helpContext) {
    // With this false, the close below saves neither the balances' state nor the preferences.
    started_ = false;
    if (openers_.ReleaseSplash) openers_.ReleaseSplash();
    QCoreApplication::processEvents();
    RestoreDefaultCursor();
    ShowMessageBox("Invalid Holvane user", message, mkWarning, widgets::mbOK, helpContext);
    close();
}

// Unlike RefuseUser this leaves started_ true, so closing still saves the state and the
// preferences. No slot has been taken yet, so the destructor has none to release.
void TfrmMain::EndStartUp(const char* instruction, const char* text) {
    if (openers_.ReleaseSplash) openers_.ReleaseSplash();
    RestoreDefaultCursor();
    ShowMessageBox(instruction, text, mkInformation, widgets::mbOK);
    close();
}

void TfrmMain::Timer1Timer() {
    // The timer also serves the calendar's scrolling: a tick that ScrollStep takes goes no further
    // and leaves the timer running.
    if (!started_ || calendar_->ScrollStep()) return;
    // The timer repeats, and the message boxes and tips below run their own event loops, so
    // without the stop a later tick could start all this again in the middle.
    timer1_.stop();
    if (records_.MaintenanceRunning()) {
        EndStartUp("Holvane access error",
                   "A Backup or Restore of the Holvane database or a Data import process is in progress.  "
                   "Please try again later.");
        return;
    }
    userSlot_ = records_.AcquireUserSlot();
    FillStartUpLists();
    if (ReasonsExist) {
        spdGlobal_->setEnabled(true);
        MenuItem("mnuEditGlobal").setEnabled(true);
    }
    if (openers_.ReleaseSplash) openers_.ReleaseSplash();
    RestoreDefaultCursor();
    ShowTipsUnlessDisabled();
    // Has to come before setFocus, because a disabled widget does not take the focus.
    setEnabled(true);
    if (NoPrinter) {
        ShowMessageBox("Printer not detected",
                       "No printer has been detected on this computer, so all printing functions have been "
                       "disabled.  You may still preview reports but you may not print them.",
                       mkInformation, widgets::mbOK);
        MenuItem("mnuFileSetup").setEnabled(false);
    }
    pnlMain_->setFocus();
    // Set last, so that activations caused by the dialogs above still meet started_, and later
    // ones end here.
    firstActivation_ = false;
}

void TfrmMain::ShowTipsUnlessDisabled() {
    std::string showTips;
    try {
        showTips = desktop::ReadProgramSetting("Initialization", "ShowTips");
    } catch (const desktop::ERegistryException&) {
        // A value of the wrong kind counts as missing.
    }
    // Tips appear when the setting is missing, empty or "0"; another value, such as "1",
    // suppresses them. A failed read leaves the text empty and so shows them.
    if ((showTips.empty() || showTips == "0") && openers_.Tips) openers_.Tips(*this, TipFile());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    RunGuarded([&] {
        // A user who was never let in must not overwrite the saved preferences and placement.
        if (started_) {
            balances_->SaveState();
            records_.SaveGlobalPreferences(StartupStateText());
        }
        cboEmpBox_->clear();
        event->accept();
    });
}

void TfrmMain::EurekaLogCustomDataRequest(desktop::TCustomDataLines& lines) const {
    lines.push_back("Holvane Data Folder=" + records_.DataFolder());
}

void TfrmMain::mnuFileSetupClick() {
    // Stops the activation handler from raising a window while the printer dialog is open. The
    // inner block ends the dialog, the printer and the hourglass before the flag is set back.
    raiseActiveForm_ = false;
    {
        const TScopedHourglass hourglass;
        QPrinter printer;
        if (!PrinterName.empty()) printer.setPrinterName(QString::fromStdString(PrinterName));
        QPrintDialog dialog(&printer, this);
        // The hourglass covers the set-up of printer and dialog; the user then needs a normal
        // cursor. PrinterName changes only when the dialog is accepted.
        RestoreDefaultCursor();
        if (widgets::ExecModal(dialog) == QDialog::Accepted)
            PrinterName = printer.printerName().toStdString();
    }
    raiseActiveForm_ = true;
}

void TfrmMain::mnuHolvaneViewClick(bool global) {
    if (!openers_.TimeList) return;
    const TScopedHourglass hourglass;
    statusBar()->clearMessage();
    const int index = cboEmpBox_->currentIndex();
    // 0 stands for no particular employee: global entries, or an empty selection, where
    // currentIndex() is -1 and there is no item data to read.
    const int32_t empID = global || index < 0 ? 0 : cboEmpBox_->GetItemData(index);
    ClearCellSelection();
    openers_.TimeList(*this, empID,
                      global ? QStringLiteral("Global Time Off") : QStringLiteral("Employee Time Off"),
                      global ? 550 : 510, balances_->AsOf());
    // Entries may have changed while the list was open, so both views are read again; the calendar
    // needs a selected employee, the day list does not.
    if (selectedEmployee_.EmpID != 0) LoadCalendarEntries();
    LoadDayView();
}

void TfrmMain::mnuReportClick(const std::string& reportKey, const QString& caption, int helpContext) {
    if (!openers_.ReportChoices) return;
    const TScopedHourglass hourglass;
    openers_.ReportChoices(*this, reportKey, caption, helpContext);
}

void TfrmMain::mnuHelpAboutClick() {
    TAboutBox about(this);
    about.ShowBuild = true;
    about.DataFolder = records_.DataFolder();
    widgets::ExecModal(about);
}

// The user's rights follow his kind of user: after new levels he has the
// new level of his kind, whatever the old masks were equal to.
void TfrmMain::PreferencesAccepted(const TPreferenceChoices& choices) {
    const TScopedHourglass hourglass;
    PrefHourFormat = choices.HourFormat;
    PrefUserMonth = choices.UserMonth;
    PrefUserDay = choices.UserDay;
    PrefAdminSecLevel = choices.AdminSecLevel;
    PrefManagerSecLevel = choices.ManagerSecLevel;
    PrefEmpSecLevel = choices.EmpSecLevel;
    // The value of access_ is itself the character that names the kind of user, so it becomes a
    // text of one letter. The three levels must be stored first, since they are read back here.
    UserRights = RightsOfAccessType(std::string(1, static_cast<char>(access_)),
                                    {PrefAdminSecLevel, PrefManagerSecLevel, PrefEmpSecLevel});
    records_.RebuildDayListQuery();
    // Compared before being stored, so the toolbar is laid out again only after a real change;
    // ApplyToolbarStyle then reads the new values from the globals.
    if (choices.ToolBar != PrefToolBar || choices.ShowButtonBorder != PrefShowButtonBorder) {
        PrefToolBar = choices.ToolBar;
        PrefShowButtonBorder = choices.ShowButtonBorder;
        ApplyToolbarStyle();
    }
    if (choices.EmpDisplay != PrefEmpDisplay) {
        PrefEmpDisplay = choices.EmpDisplay;
        EmployeeDisplayChanged();
    }
    PrefRecordInDays = choices.RecordInDays;
    PrefDefaultHours = choices.DefaultHours;
    PrefEmpDaysPast = choices.EmpDaysPast;
    // Follows the last assignment, so that the new choices are in place when they are saved.
    records_.SaveGlobalPreferences(StartupStateText());
    if (selectedEmployee_.EmpID != 0) LoadBalances();
}

}  // namespace holvane
