/*
 * Builds a fixed-size dialog in which a scrolling column of picture buttons picks one of six
 * panels, and carries option values between those panels and the caller. The constructor makes the
 * panels first and then calls FormCreate, which fills the month list and builds as many category
 * buttons as the user's access type allows. The caller hands values in through the Set methods,
 * shows the dialog, and reads them back through the Get methods, with the controls themselves
 * holding most choices in between. Each show event runs FormActivate, which returns to the first
 * panel and refreshes what depends on the values set beforehand. The unit, hours or days, has to
 * be set before the default time, because the time is filed under the unit then in force.
 */
#include "app/ui/preferences/preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/ui/application_globals.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/controls/flat_image.h"
#include "app/ui/controls/num_edit.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/help/help_viewer.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/widgets/named_widget.h"
#include "platform/widgets/scroll_width.h"
#include "platform/widgets/speed_button.h"
#include "platform/widgets/up_down.h"

namespace holvane {

using widgets::Named;

namespace {

constexpr int kHelpContext = 1220;
constexpr int kCategoryHeight = 68;
constexpr int kScrollBoxWidth = 105;
constexpr int kScrollBoxHeight = 248;
// Both limits are up-down positions, which count hundredths: 2400 stands for 24.00 hours and 100
// for 1.00 day.
constexpr int kMostDefaultHours = 2400;
constexpr int kMostDefaultDays = 100;

struct TCategory {
    const char* Caption;
    // The glyphs that picture it, large and small.
    const char* Picture;
};

// Row order is a contract. Category n, counted from 1, uses row n - 1 here and panel_[n - 1], and
// CategoryCountFor grants a leading run of rows, so moving a row also changes who sees it.
constexpr std::array<TCategory, TfrmPreferences::kCategories> kCategoryTable = {{
    {"Tool Bar", "New"},
    {"Hour Display", "Glance"},
    {"Default Time", "Dates"},
    {"Employees", "Emp"},
    {"User Year", "List"},
    {"Holvane Access", "Edit"},
}};

// The strings that SetHourFormat accepts and GetHourFormat returns, in the order whole, tenths,
// hundredths. kSampleMasks keeps the same order for the sample field, so the two arrays must
// change together.
constexpr std::array<const char*, 3> kHourFormats = {"#,##0", "#,##0.0", "#,##0.00"};
constexpr std::array<const char*, 3> kSampleMasks = {"#0", "#0.0", "#0.00"};

// Takes a category from 1 to 6 and loads one of two glyph sizes, then scales it to the screen. A
// size of 32 for category 4 loads "Emp24" and stretches it; a size of 16 loads "Emp16".
QPixmap CategoryPicture(int category, int size) {
    return TGlyphLibrary()
        .Load(std::string(kCategoryTable.at(static_cast<size_t>(category - 1)).Picture) +
              (size > 16 ? "24" : "16"))
        .scaled(ScaleByDpi(size), ScaleByDpi(size));
}

// The categories an access type sees.
int CategoryCountFor(const std::string& accessType, int32_t rights) {
    // The result cuts the category table short: 4 leaves out User Year and Holvane Access, 3 also
    // leaves out Employees, and 2 leaves just the first two. An access type other than "A" or "M"
    // is decided by the RightEditOwn bit alone.
    if (accessType == "A") return 6;
    if (accessType == "M") return 4;
    return (rights & RightEditOwn) != 0 ? 3 : 2;
}

// The last day a benefit year may start on in a month (1 to 12).
int LongestStartDay(int month) {
    // February stops at 28 so that the start day exists in every year, leap or not.
    if (month == 2) return 28;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

// Months count from 1 and the name table from 0, so December, 12, reads entry 11. Callers must
// keep the month within 1 to 12.
QString MonthName(int month) {
    return desktop::DisplayText(
        rtl::DefaultFormatSettings().LongMonthNames.at(static_cast<size_t>(month - 1)));
}

QLabel* Caption(const char* text, QWidget* parent) {
    return new QLabel(QString::fromLatin1(text), parent);
}

}  // namespace

// lblPreference_ and imgLabel_ take lblBackground_ as their parent, so it has to be constructed
// before them. Members are initialised in the order the class declares them, whatever the order of
// this list, so the declarations must keep that sequence too.
TfrmPreferences::TfrmPreferences(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      scrollBox_(Named("ScrollBox", new QScrollArea(this))),
      lblBackground_(Named("lblBackground", new QLabel(this))),
      lblPreference_(Named("lblPreference", new QLabel(QStringLiteral(" Tool Bar"), lblBackground_))),
      imgLabel_(Named("imgLabel", new QLabel(lblBackground_))),
      panels_(Named("Panels", new QStackedWidget(this))),
      cmdSave_(Named("cmdSave", new QPushButton(QStringLiteral("Save"), this))),
      cmdCancel_(Named("cmdCancel", new QPushButton(QStringLiteral("Cancel"), this))),
      cmdHelp_(Named("cmdHelp", new QPushButton(QStringLiteral("Help"), this))) {
    setObjectName("frmPreferences");
    setWindowTitle(QStringLiteral("Preferences"));
    helpContext_ = kHelpContext;
    // The create methods also set the member pointers to the controls inside the panels, so they
    // must all have run before FormCreate or a Set method touches those controls.
    const std::array<QWidget*, kCategories> panels = {CreateToolBarPanel(),     CreateHourDisplayPanel(),
                                                      CreateDefaultTimePanel(), CreateEmployeesPanel(),
                                                      CreateUserYearPanel(),    CreateAccessPanel()};
    for (size_t n = 0; n < panels.size(); ++n) {
        panel_[n] = panels[n];
        panel_[n]->setObjectName(QStringLiteral("Panel%1").arg(n + 1));
        // The sunken border goes just to panels that really are a QFrame; a panel of another
        // widget type is added without it.
        if (auto* frame = qobject_cast<QFrame*>(panel_[n]))
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The stack becomes the owner of the panel, which was made without a parent. Adding in
        // array order makes the stack index equal to the panel_ index, which ShownPanel relies on.
        panels_->addWidget(panel_[n]);
    }
    // At least the designed size; larger where the toolkit's fonts need the room.
    panels_->setMinimumSize(ScaleByDpi(285), ScaleByDpi(221));

    // Without automatic filling the label would not paint the highlight colour that its background
    // role names.
    lblBackground_->setAutoFillBackground(true);
    lblBackground_->setBackgroundRole(QPalette::Highlight);
    lblPreference_->setForegroundRole(QPalette::HighlightedText);
    auto* title = new QHBoxLayout(lblBackground_);
    title->setContentsMargins(0, 2, 2, 2);
    title->addWidget(lblPreference_, 1);
    title->addWidget(imgLabel_);

    cmdSave_->setDefault(true);
    ConnectGuarded(cmdSave_, &QPushButton::clicked, this, &QDialog::accept);
    ConnectGuarded(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(cmdHelp_, &QPushButton::clicked, this, &TfrmPreferences::cmdHelpClick);

    auto* right = new QVBoxLayout;
    right->addWidget(lblBackground_);
    right->addWidget(panels_);
    auto* top = new QHBoxLayout;
    top->addWidget(scrollBox_, 0, Qt::AlignTop);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSave_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdHelp_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Comes last because it needs cboMonth_ and scrollBox_ to exist already.
    FormCreate();
}

void TfrmPreferences::FormCreate() {
    SetVistaFonts(*this);
    // Adding in calendar order gives item index = month - 1, the relation that SetUserMonth and
    // GetUserMonth use.
    for (int month = 1; month <= 12; ++month) cboMonth_->addItem(MonthName(month));
    scrollBox_->setFixedSize(ScaleByDpi(kScrollBoxWidth), ScaleByDpi(kScrollBoxHeight));
    scrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBox_->setBackgroundRole(QPalette::Highlight);
    scrollBox_->verticalScrollBar()->setSingleStep(75);
    CreateCategories();
}

void TfrmPreferences::CreateCategories() {
    // The access type and rights are read here, while the dialog is being constructed. A later
    // change to them does not alter the buttons of an existing dialog.
    categoryCount_ = CategoryCountFor(UserAccessType, UserRights);
    // Four buttons or more do not fit: leave room for the scroll bar.
    const int barRoom = categoryCount_ >= 4 ? widgets::ScrollWidth() : 0;
    // Before scaling, three buttons take 3 * 68 = 204 of the 248 available, while four take 272.
    // From four on, the scroll bar's width therefore comes off the buttons, so that they are not
    // covered by it.
    const int usable = ScaleByDpi(kScrollBoxWidth) - barRoom;
    auto* buttons = new QWidget;
    buttons->setBackgroundRole(QPalette::Highlight);
    buttons->setFixedSize(usable, categoryCount_ * ScaleByDpi(kCategoryHeight));
    const QPalette::ColorRole textRole =
        palette().color(QPalette::Button) == Qt::white ? QPalette::WindowText : QPalette::HighlightedText;
    for (int n = 1; n <= categoryCount_; ++n) {
        const int y = (n - 1) * ScaleByDpi(kCategoryHeight);
        const char* caption = kCategoryTable.at(static_cast<size_t>(n - 1)).Caption;
        auto* button = new TFlatImage(buttons);
        button->setObjectName(QStringLiteral("P%1").arg(n));
        button->setGeometry(0, y, usable - 4, ScaleByDpi(kCategoryHeight));
        button->SetPicture(CategoryPicture(n, 32));
        button->StrValue = caption;
        auto* label = new QLabel(QString::fromLatin1(caption), buttons);
        label->setForegroundRole(textRole);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Measured before word wrap is switched on, so this is the height of a single line, and
        // twice it holds a wrapped caption.
        const int height = label->sizeHint().height();
        // A caption that comes too close to the full width is split over two lines. Its label then
        // starts 7 units higher, at 37 instead of 44 below the button's top, and the picture's top
        // margin shrinks to 3 to make way for it.
        const bool wraps = label->sizeHint().width() > usable - ScaleByDpi(17);
        if (wraps) {
            label->setWordWrap(true);
            label->setGeometry(0, y + ScaleByDpi(44) - ScaleByDpi(7), usable, 2 * height);
        } else {
            label->setGeometry(0, y + ScaleByDpi(44), usable, height);
        }
        button->SetTopMargin(wraps ? 3 : (ScreenDpi == 96 ? 7 : 8));
        // The label is a sibling lying over the button, created after it. Letting mouse events
        // pass through makes a click on the caption reach the button beneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // n is captured by value, so each button keeps its own category number after the loop has
        // moved on.
        ConnectGuarded(button, &TFlatImage::Clicked, this, [this, n] { CategoryClick(n); });
    }
    // The scroll area takes ownership of the button column, which was created without a parent.
    scrollBox_->setWidget(buttons);
}

// Qt calls this directly and not through a connected signal, so the guard that ConnectGuarded
// gives the click handlers is applied by hand. The base class handles the event before
// FormActivate runs.
void TfrmPreferences::showEvent(QShowEvent* event) {
    RunGuarded([&] {
        QDialog::showEvent(event);
        FormActivate();
    });
}

void TfrmPreferences::FormActivate() {
    panels_->setCurrentWidget(panel_[0]);
    imgLabel_->setPixmap(CategoryPicture(1, 16));
    // SetUserMonth and SetUserDay do not refresh the year texts, and setting a combo box index
    // from code does not emit activated. This call brings the day range and both texts into line
    // with the values the caller set.
    cboMonthClick();
    lblSecurity_->setText(QStringLiteral(" Administrators can "));
    {
        // Holds back the tab control's signals while the first tab is selected; shownTab_ and the
        // visible rights panel are then set explicitly below to match.
        const QSignalBlocker quiet(tabEmpType_);
        tabEmpType_->setCurrentIndex(0);
    }
    shownTab_ = 0;
    pnlAdmin_->show();
    pnlManager_->hide();
    pnlEmp_->hide();
    ShowRights('A', AdminRights);
    rightsShown_ = true;
    // The switch between hours and days can be operated by access type "A" alone; others still see
    // which unit is in force.
    recordTimeGroup_->setEnabled(UserAccessType == "A");
}

// Counts from 1, like the category numbers, whereas the stack counts from 0.
int TfrmPreferences::ShownPanel() const {
    return panels_->currentIndex() + 1;
}

void TfrmPreferences::CategoryClick(int category) {
    // Everything is disabled first and then the chosen panel enabled, so after a click exactly one
    // panel accepts input, whichever was active before.
    for (QWidget* panel : panel_) panel->setEnabled(false);
    QWidget* shown = panel_.at(static_cast<size_t>(category - 1));
    shown->setEnabled(true);
    panels_->setCurrentWidget(shown);
    lblPreference_->setText(
        QLatin1Char(' ') + QString::fromLatin1(kCategoryTable.at(static_cast<size_t>(category - 1)).Caption));
    imgLabel_->setPixmap(CategoryPicture(category, 16));
    // The last category has a help topic for each tab: tab 0 gives 1240 and tab 2 gives 1244. The
    // other categories share kHelpContext.
    helpContext_ = category == kCategories ? 1240 + 2 * shownTab_ : kHelpContext;
}

void TfrmPreferences::cmdHelpClick() {
    // The hourglass lasts for the scope of this variable, so it covers the whole call that opens
    // the help.
    const TScopedHourglass hourglass;
    ShowHelpContext(helpContext_);
}

// Save and Cancel both end here, since accept() and reject() call done(). StoreShownRights comes
// before QDialog::done, so it has finished before the dialog hides and reports its result. The
// caller has to check that result to tell the two buttons apart.
void TfrmPreferences::done(int result) {
    RunGuarded([&] {
        StoreShownRights();
        QDialog::done(result);
    });
}

// Tool bar ----------------------------------------------------------------

QWidget* TfrmPreferences::CreateToolBarPanel() {
    auto* panel = new QFrame;
    cboIconOption_ = Named("cboIconOption", new QComboBox(panel));
    // Item positions carry meaning: index 0 is large icons here and shown text in the next list.
    // The style methods and cboButtonOptionClick test for index 0, not for the wording.
    cboIconOption_->addItems({QStringLiteral("Large Icons"), QStringLiteral("Small Icons")});
    cboTextOption_ = Named("cboTextOption", new QComboBox(panel));
    cboTextOption_->addItems({QStringLiteral("Show Text Labels"), QStringLiteral("No Text Labels")});
    chkFlat_ = Named("chkFlat", new QCheckBox(QStringLiteral("Show Button Border"), panel));
    spdTest_ = Named("spdTest", new widgets::TSpeedButton(panel));
    spdTest_->setToolTip(QStringLiteral("Test Button"));
    ConnectGuarded(cboIconOption_, &QComboBox::activated, this, &TfrmPreferences::cboButtonOptionClick);
    ConnectGuarded(cboTextOption_, &QComboBox::activated, this, &TfrmPreferences::cboButtonOptionClick);
    ConnectGuarded(chkFlat_, &QCheckBox::toggled, this, &TfrmPreferences::chkFlatClick);

    auto* layout = new QGridLayout(panel);
    layout->addWidget(Caption("Display Tool Bar buttons", panel), 0, 0, 1, 2);
    layout->addWidget(Caption("Icon Options", panel), 1, 0);
    layout->addWidget(cboIconOption_, 1, 1);
    layout->addWidget(Caption("Text Options", panel), 2, 0);
    layout->addWidget(cboTextOption_, 2, 1);
    layout->addWidget(chkFlat_, 3, 0, 1, 2);
    layout->addWidget(spdTest_, 4, 0, 1, 2, Qt::AlignCenter);
    layout->setRowStretch(5, 1);
    return panel;
}

// The style is a sum of two flags, 1 for text and 2 for large icons: 0 is small without text, 1
// small with text, 2 large without text and 3 both. A value outside 0 to 3 is treated as 3 and
// reads back as 3.
void TfrmPreferences::SetToolBarStyle(int style) {
    const bool large = style != 0 && style != 1;
    const bool text = style != 0 && style != 2;
    cboIconOption_->setCurrentIndex(large ? 0 : 1);
    cboTextOption_->setCurrentIndex(text ? 0 : 1);
    // setCurrentIndex does not emit activated, so the test button has to be updated by this direct
    // call.
    cboButtonOptionClick();
}

int TfrmPreferences::GetToolBarStyle() const {
    return (cboTextOption_->currentIndex() == 0 ? 1 : 0) + (cboIconOption_->currentIndex() == 0 ? 2 : 0);
}

// Previews the two choices on the test button. Without text it is a square, 32 units for large
// icons or 27 for small; with text it is 44 wide and 48 or 40 high, all scaled to the screen.
void TfrmPreferences::cboButtonOptionClick() {
    const bool large = cboIconOption_->currentIndex() == 0;
    if (cboTextOption_->currentIndex() != 0) {
        spdTest_->SetCaption(QString());
        spdTest_->SetGlyph(TGlyphLibrary().Load(large ? "New24" : "New16"));
        const int side = ScaleByDpi(large ? 32 : 27);
        spdTest_->setFixedSize(side, side);
    } else {
        spdTest_->SetCaption(QStringLiteral("Test"));
        spdTest_->setFixedSize(ScaleByDpi(44), ScaleByDpi(large ? 48 : 40));
    }
}

void TfrmPreferences::SetShowButtonBorder(bool show) {
    chkFlat_->setChecked(show);
    // toggled fires just when the state changes. Calling the handler directly also applies the
    // style when the box already had the requested state.
    chkFlatClick();
}

bool TfrmPreferences::GetShowButtonBorder() const {
    return chkFlat_->isChecked();
}

void TfrmPreferences::chkFlatClick() {
    // The box asks for a border, and a flat button is one without it, hence the negation.
    spdTest_->SetFlat(!chkFlat_->isChecked());
}

// Hour display --------------------------------------------------------------

QWidget* TfrmPreferences::CreateHourDisplayPanel() {
    auto* panel = new QFrame;
    lblDisplay_ = Named("lblDisplay", Caption("Display hours (or days) in", panel));
    btnWhole_ = Named("btnWhole", new QRadioButton(QStringLiteral("Whole"), panel));
    btnTenths_ = Named("btnTenths", new QRadioButton(QStringLiteral("Tenths"), panel));
    btnHundredths_ = Named("btnHundredths", new QRadioButton(QStringLiteral("Hundredths"), panel));
    auto* txtActual = Named("txtActual", new TNumEdit(panel));
    txtDisplay_ = Named("txtDisplay", new TNumEdit(panel));
    // The value 8.69 comes out differently at each precision: 9 whole, 8.7 in tenths and 8.69 in
    // hundredths. The actual field keeps its two-decimal mask, so just the display field needs a
    // member for later changes.
    for (TNumEdit* sample : {txtActual, txtDisplay_}) {
        sample->SetNumericType(ntGeneral);
        sample->Masks().SetPositiveMask("#0.00");
        sample->SetValue(8.69L);
        sample->setEnabled(false);
    }
    // A change of choice toggles two buttons, the old one off and the new one on, so the handler
    // runs twice. It reads the buttons' states and ignores which one fired, so the outcome is the
    // same.
    for (QRadioButton* button : {btnWhole_, btnTenths_, btnHundredths_})
        ConnectGuarded(button, &QRadioButton::toggled, this, &TfrmPreferences::btnHourDisplayClick);

    auto* layout = new QGridLayout(panel);
    layout->addWidget(lblDisplay_, 0, 0, 1, 2);
    layout->addWidget(btnWhole_, 1, 0);
    layout->addWidget(btnTenths_, 2, 0);
    layout->addWidget(btnHundredths_, 3, 0);
    layout->addWidget(Caption("Actual", panel), 1, 1);
    layout->addWidget(txtActual, 2, 1);
    layout->addWidget(Caption("Display", panel), 3, 1);
    layout->addWidget(txtDisplay_, 4, 1);
    layout->setRowStretch(5, 1);
    return panel;
}

// A string that matches neither of the first two formats selects hundredths. Checking a button
// fires toggled, which also updates the sample's mask.
void TfrmPreferences::SetHourFormat(const std::string& format) {
    if (format == kHourFormats[0])
        btnWhole_->setChecked(true);
    else if (format == kHourFormats[1])
        btnTenths_->setChecked(true);
    else
        btnHundredths_->setChecked(true);
}

std::string TfrmPreferences::GetHourFormat() const {
    if (btnWhole_->isChecked()) return kHourFormats[0];
    if (btnTenths_->isChecked()) return kHourFormats[1];
    // Also the answer while no button is checked, as before the first SetHourFormat. That agrees
    // with the two-decimal mask the sample starts with.
    return kHourFormats[2];
}

void TfrmPreferences::btnHourDisplayClick() {
    const size_t chosen = btnWhole_->isChecked() ? 0 : btnTenths_->isChecked() ? 1 : 2;
    txtDisplay_->Masks().SetPositiveMask(kSampleMasks.at(chosen));
}

// Default time -----------------------------------------------------------------

QWidget* TfrmPreferences::CreateDefaultTimePanel() {
    auto* panel = new QFrame;
    recordTimeGroup_ = Named("RecordTimeGroup", new QGroupBox(panel));
    btnRecordHours_ = Named("RecordTimeHours", new QRadioButton(QStringLiteral("Hours"), recordTimeGroup_));
    btnRecordDays_ = Named("RecordTimeDays", new QRadioButton(QStringLiteral("Days"), recordTimeGroup_));
    btnRecordHours_->setChecked(true);
    auto* group = new QHBoxLayout(recordTimeGroup_);
    group->addWidget(btnRecordHours_);
    group->addWidget(btnRecordDays_);
    lblDefault_ = Named("lblDefault", Caption("Default Hours per time off entry", panel));
    txtDefaultHours_ = Named("txtDefaultHours", new TNumEdit(panel));
    txtDefaultHours_->SetNumericType(ntGeneral);
    txtDefaultHours_->Masks().SetPositiveMask("##0.00");
    // Typing is ruled out, so the value changes just through the up-down or from code.
    txtDefaultHours_->setReadOnly(true);
    spnHours_ = Named("spnHours", new widgets::TUpDown(panel));
    spnHours_->SetRange(0, kMostDefaultHours);
    // Positions are hundredths, so one step is 0.05: from 8.00, position 800, to 8.05, position
    // 805.
    spnHours_->Increment = 5;
    // The two radio buttons exclude each other, so listening to Days alone reports each switch
    // once, in either direction.
    ConnectGuarded(btnRecordDays_, &QRadioButton::toggled, this, &TfrmPreferences::RecordTimeGroupClick);
    ConnectGuarded(spnHours_, &widgets::TUpDown::Clicked, this, &TfrmPreferences::spnHoursClick);

    auto* layout = new QGridLayout(panel);
    layout->addWidget(Caption("Record and display time in", panel), 0, 0, 1, 3);
    layout->addWidget(recordTimeGroup_, 1, 0, 1, 3);
    layout->addWidget(lblDefault_, 2, 0, 1, 3);
    layout->addWidget(txtDefaultHours_, 3, 0);
    layout->addWidget(spnHours_, 3, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(4, 1);
    return panel;
}

// Shows the unit without switching the default time over to it.
void TfrmPreferences::SetRecordInDays(bool inDays) {
    {
        // Blocking Days is enough in both cases, because checking Hours unchecks Days and the
        // connected signal comes from Days. Without this, RecordTimeGroupClick would run and swap
        // the remembered values.
        const QSignalBlocker quiet(btnRecordDays_);
        (inDays ? btnRecordDays_ : btnRecordHours_)->setChecked(true);
    }
    lblDefault_->setText(inDays ? QStringLiteral("Default Days per time off entry:")
                                : QStringLiteral("Default Hours per time off entry:"));
    // This label sits on the Hour Display panel, so changing the unit here also rewords that page.
    lblDisplay_->setText(inDays ? QStringLiteral("Display days in") : QStringLiteral("Display hours in"));
}

bool TfrmPreferences::GetRecordInDays() const {
    return btnRecordDays_->isChecked();
}

// The other unit's value starts as one day of eight hours.
void TfrmPreferences::SetDefaultHours(float hours) {
    // Depends on the unit already shown, so SetRecordInDays must be called first. With days
    // selected, 0.5 is kept as half a day and the hours value starts at 8; with hours selected,
    // 7.5 is kept as hours and the days value starts at 1.
    if (GetRecordInDays()) {
        daysValue_ = hours;
        hoursValue_ = 8;
    } else {
        hoursValue_ = hours;
        daysValue_ = 1;
    }
    ShowDefaultTime(hours);
}

// The result is in the unit now shown, so despite the name it is a number of days when
// GetRecordInDays is true.
float TfrmPreferences::GetDefaultHours() const {
    return static_cast<float>(txtDefaultHours_->Value());
}

void TfrmPreferences::ShowDefaultTime(long double value) {
    // The range changes before the position, so that the position meets the limit of its own unit:
    // 8 hours is position 800, which fits within 2400 but not within the 100 allowed for days.
    spnHours_->SetRange(0, GetRecordInDays() ? kMostDefaultDays : kMostDefaultHours);
    // Rounding matters because a float such as 8.69 is held slightly below its decimal value;
    // cutting off 868.99996 would give position 868 instead of 869.
    spnHours_->SetPosition(static_cast<int>(std::lround(static_cast<double>(value) * 100)));
    txtDefaultHours_->SetValue(value);
}

// When this runs the button has already switched, but the field still holds the old unit's number.
// That number is saved under the old unit, then the one remembered for the new unit is shown;
// nothing is converted. With 7.5 hours and a remembered 1 day, choosing Days shows 1.00, and going
// back shows 7.50 again.
void TfrmPreferences::RecordTimeGroupClick() {
    const bool inDays = GetRecordInDays();
    // The button is already in this state, so the call serves to reword the labels.
    SetRecordInDays(inDays);
    (inDays ? hoursValue_ : daysValue_) = txtDefaultHours_->Value();
    ShowDefaultTime(inDays ? daysValue_ : hoursValue_);
}

void TfrmPreferences::spnHoursClick() {
    // Turns hundredths back into a value, position 750 giving 7.5. Any finer decimals that
    // ShowDefaultTime put in the field are dropped at the first click.
    txtDefaultHours_->SetValue(static_cast<long double>(spnHours_->Position()) / 100);
}

// Employees -------------------------------------------------------------------

QWidget* TfrmPreferences::CreateEmployeesPanel() {
    auto* panel = new QFrame;
    auto* group = Named("EmployeeGroup", new QGroupBox(panel));
    auto* choices = new QVBoxLayout(group);
    const std::array<const char*, 3> captions = {"All Employees", "Current Employees", "Former Employees"};
    for (size_t n = 0; n < captions.size(); ++n) {
        // The button's place in the array is the display number itself: 0 for all, 1 for current
        // and 2 for former employees. Reordering the captions would change what stored numbers
        // mean.
        employeeGroup_[n] = new QRadioButton(QString::fromLatin1(captions[n]), group);
        choices->addWidget(employeeGroup_[n]);
    }
    employeeGroup_[0]->setChecked(true);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(Caption("Display and select Employees from", panel));
    layout->addWidget(group);
    layout->addStretch(1);
    return panel;
}

void TfrmPreferences::SetEmpDisplay(int display) {
    // A number outside 0 to 2 is ignored and leaves the present choice standing, which is all
    // employees in a new dialog.
    if (display >= 0 && display < static_cast<int>(employeeGroup_.size()))
        employeeGroup_.at(static_cast<size_t>(display))->setChecked(true);
}

int TfrmPreferences::GetEmpDisplay() const {
    for (size_t n = 0; n < employeeGroup_.size(); ++n)
        if (employeeGroup_[n]->isChecked()) return static_cast<int>(n);
    return 0;
}

// User year -------------------------------------------------------------------

QWidget* TfrmPreferences::CreateUserYearPanel() {
    auto* panel = new QFrame;
    txtStartYear_ = Named("txtStartYear", new QLineEdit(panel));
    txtEndYear_ = Named("txtEndYear", new QLineEdit(panel));
    cboMonth_ = Named("cboMonth", new QComboBox(panel));
    txtUserDay_ = Named("txtUserDay", new QLineEdit(panel));
    spnStartDay_ = Named("spnStartDay", new widgets::TUpDown(panel));
    for (QLineEdit* edit : {txtStartYear_, txtEndYear_, txtUserDay_}) edit->setReadOnly(true);
    spnStartDay_->SetRange(1, 31);
    spnStartDay_->SetAssociate(txtUserDay_);
    // activated reports the user's choices but not changes made from code, so a month set through
    // SetUserMonth takes effect on the texts when FormActivate calls the handler.
    ConnectGuarded(cboMonth_, &QComboBox::activated, this, &TfrmPreferences::cboMonthClick);
    ConnectGuarded(spnStartDay_, &widgets::TUpDown::Clicked, this, &TfrmPreferences::spnStartDayClick);

    auto* layout = new QGridLayout(panel);
    layout->addWidget(Caption("Your special benefit year runs from", panel), 0, 0, 1, 3);
    layout->addWidget(txtStartYear_, 1, 0);
    layout->addWidget(Caption("To", panel), 1, 1);
    layout->addWidget(txtEndYear_, 1, 2);
    layout->addWidget(Caption("Start Month", panel), 2, 0);
    layout->addWidget(cboMonth_, 2, 1, 1, 2);
    layout->addWidget(Caption("Start Day", panel), 3, 0);
    layout->addWidget(txtUserDay_, 3, 1);
    layout->addWidget(spnStartDay_, 3, 2, Qt::AlignLeft);
    layout->setRowStretch(4, 1);
    return panel;
}

// A stored month that is none shows as January.
void TfrmPreferences::SetUserMonth(int month) {
    cboMonth_->setCurrentIndex(month >= 1 && month <= 12 ? month - 1 : 0);
}

int TfrmPreferences::GetUserMonth() const {
    return cboMonth_->currentIndex() + 1;
}

// Moves the up-down and leaves the year texts alone. The range in force is 1 to 31 until
// cboMonthClick first runs, and afterwards that of the month it last handled.
void TfrmPreferences::SetUserDay(int day) {
    spnStartDay_->SetPosition(day);
}

int TfrmPreferences::GetUserDay() const {
    return spnStartDay_->Position();
}

void TfrmPreferences::cboMonthClick() {
    const int longest = LongestStartDay(GetUserMonth());
    // The new limit is set before ShowUserYear reads the day: choosing April makes the range 1 to
    // 30.
    spnStartDay_->SetRange(1, longest);
    ShowUserYear();
}

void TfrmPreferences::spnStartDayClick() {
    ShowUserYear();
}

// The year ends on the day before it starts. A start of March 15 ends on March 14; a start of
// March 1 has to go back a month and ends on February 28; January 1 wraps round to December 31.
void TfrmPreferences::ShowUserYear() {
    const int month = GetUserMonth();
    const int day = GetUserDay();
    txtStartYear_->setText(MonthName(month) + QLatin1Char(' ') + QString::number(day));
    if (day >= 2) {
        txtEndYear_->setText(MonthName(month) + QLatin1Char(' ') + QString::number(day - 1));
    } else {
        const int previous = month == 1 ? 12 : month - 1;
        txtEndYear_->setText(MonthName(previous) + QLatin1Char(' ') +
                             QString::number(LongestStartDay(previous)));
    }
}

}  // namespace holvane
