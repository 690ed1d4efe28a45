// The Preferences dialog's security panel: the rights of administrators,
// managers and employees as check boxes, one tab per access type. Each box's
// "Tag" is the rights bit it stands for; box n of a prefix ("chkMLevel4")
// stands for bit value 2^(n-1) when a mask is shown. The "View Only" choices
// replace the department and all-employees bits by their view-only bits.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/ui/controls/num_edit.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/preferences/preferences.h"
#include "app/ui/user_rights.h"
#include "platform/widgets/up_down.h"

namespace holvane {

namespace {

constexpr int kMostDaysPast = 1000;
// ShowRights and ReadRights loop up to this level. The "Holvane Users" box has level 11 and so
// lies outside both loops, which is why StoreShownRights adds RightUsers itself.
constexpr int kLevels = 10;
// Indexed by tab: administrators, managers, employees. The titles here and the prefixes and masks
// in TabEmpTypeChange use the same order and must change together.
constexpr std::array<int, 3> kTabHelpContexts = {1240, 1242, 1244};
constexpr std::array<const char*, 3> kSecurityTitles = {" Administrators can ", " Managers can ",
                                                        " Employees can "};

// Level goes into the box's object name and picks the bit ShowRights tests; Tag is the bit
// ReadRights collects. For an edit box to come back as it was saved the two must agree: level 5 is
// tested as 1 << 4, so its Tag has to be 16.
struct TRightBox {
    int Level;
    int32_t Tag;
    const char* Caption;
};

// The boxes both administrators and managers have, under "and can Add, Edit and Delete".
constexpr std::array<TRightBox, 6> kEditBoxes = {{
    {5, RightEmployeeInfo, "Employee Info"},
    {6, RightDepartments, "Departments"},
    {7, RightCustomData, "Custom Data Items"},
    {8, RightGlobal, "Global Time Off "},
    {9, RightPolicies, "Benefit Policies"},
    {10, RightReasons, "Time Off Reasons"},
}};

// The object name, such as "chkMLevel4", is how Box finds the check box later, so its pattern must
// stay the same in both places. The panel owns the box as its Qt parent.
QCheckBox* AddBox(QWidget& panel, char prefix, const TRightBox& box) {
    auto* check = new QCheckBox(QString::fromLatin1(box.Caption), &panel);
    check->setObjectName(QStringLiteral("chk%1Level%2").arg(QLatin1Char(prefix)).arg(box.Level));
    check->setProperty("Tag", box.Tag);
    return check;
}

QRadioButton* AddRadio(QWidget& panel, const QString& name, const char* caption) {
    auto* radio = new QRadioButton(QString::fromLatin1(caption), &panel);
    radio->setObjectName(name);
    return radio;
}

// The "Add, Edit and Delete" / "View Only" pair, the first chosen.
void AddAccessChoice(QWidget& panel, QGridLayout& layout, char prefix) {
    // Both buttons have the panel as parent, so Qt makes them exclude each other without a button
    // group.
    const QString p{QLatin1Char(prefix)};
    layout.addWidget(AddRadio(panel, "btn" + p + "AddEdit", "Add, Edit and Delete"), 0, 0);
    layout.addWidget(AddRadio(panel, "btn" + p + "ViewOnly", "View Only"), 0, 1);
    panel.findChild<QRadioButton*>("btn" + p + "AddEdit")->setChecked(true);
}

// Takes seven rows, the heading and six boxes. From row 2 that is rows 2 to 8, which is why the
// administrators' users box sits in row 9.
void AddEditBoxes(QWidget& panel, QGridLayout& layout, char prefix, int row) {
    layout.addWidget(new QLabel(QStringLiteral("and can Add, Edit and Delete"), &panel), row++, 0, 1, 2);
    for (const TRightBox& box : kEditBoxes) layout.addWidget(AddBox(panel, prefix, box), row++, 0, 1, 2);
}

// Searches the children at any depth and gives null when the group has no such box; employees, for
// instance, have levels 1 to 3 only. Loops over the levels must test for that.
QCheckBox* Box(const QWidget& form, char prefix, int level) {
    return form.findChild<QCheckBox*>(QStringLiteral("chk%1Level%2").arg(QLatin1Char(prefix)).arg(level));
}

QRadioButton* Radio(const QWidget& form, const QString& name) {
    return form.findChild<QRadioButton*>(name);
}

void Check(QAbstractButton* button) {
    if (button != nullptr) button->setChecked(true);
}

}  // namespace

QWidget* TfrmPreferences::CreateAccessPanel() {
    auto* panel = new QFrame;
    tabEmpType_ = new QTabBar(panel);
    tabEmpType_->setObjectName("TabEmpType");
    tabEmpType_->setShape(QTabBar::RoundedNorth);
    for (const char* tab : {"Administrator", "Manager", "Employee"})
        tabEmpType_->addTab(QString::fromLatin1(tab));
    auto* frame = new QGroupBox(panel);
    lblSecurity_ = new QLabel(QString::fromLatin1(kSecurityTitles[0]), frame);
    lblSecurity_->setObjectName("lblSecurity");
    pnlAdmin_ = CreateAdminRights();
    pnlManager_ = CreateManagerRights();
    pnlEmp_ = CreateEmployeeRights();
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(lblSecurity_);
    for (QWidget* rights : {pnlAdmin_, pnlManager_, pnlEmp_}) {
        rights->setParent(frame);
        inner->addWidget(rights);
    }
    inner->addStretch(1);
    // Connected after the tabs are added, because QTabBar emits currentChanged for the first one.
    // The signal comes after the tab has moved, but shownTab_ still names the former tab, so its
    // boxes are stored before the new tab's rights are shown.
    ConnectGuarded(tabEmpType_, &QTabBar::currentChanged, this, [this] {
        TabEmpTypeChanging();
        TabEmpTypeChange();
    });

    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(QStringLiteral("Group"), panel));
    layout->addWidget(tabEmpType_);
    layout->addWidget(frame, 1);
    return panel;
}

QWidget* TfrmPreferences::CreateAdminRights() {
    auto* panel = new QWidget;
    panel->setObjectName("pnlAdmin");
    auto* layout = new QGridLayout(panel);
    AddAccessChoice(*panel, *layout, 'A');
    QCheckBox* all = AddBox(*panel, 'A', {4, RightAllEntries, "Time Off Entries for All Employees"});
    layout->addWidget(all, 1, 0, 1, 2);
    AddEditBoxes(*panel, *layout, 'A', 2);
    QCheckBox* users = AddBox(*panel, 'A', {11, RightUsers, "Holvane Users"});
    users->setChecked(true);
    users->setEnabled(false);
    layout->addWidget(users, 9, 0, 1, 2);
    // These two boxes have no caption and stay hidden, yet ReadRights counts them. They follow the
    // all-employees box, so giving that right also gives the own and department entries.
    for (const TRightBox& hidden : {TRightBox{2, RightEditOwn, ""}, TRightBox{3, RightDeptEntries, ""}})
        AddBox(*panel, 'A', hidden)->hide();
    // The toggled signal also fires when code changes the box, so the hidden boxes follow when
    // ShowRights sets it.
    ConnectGuarded(all, &QCheckBox::toggled, this, &TfrmPreferences::chkALevel4Click);
    return panel;
}

QWidget* TfrmPreferences::CreateManagerRights() {
    auto* panel = new QWidget;
    panel->setObjectName("pnlManager");
    auto* layout = new QGridLayout(panel);
    AddAccessChoice(*panel, *layout, 'M');
    QCheckBox* department =
        AddBox(*panel, 'M', {3, RightDeptEntries, "Time Off Entries for Their Department"});
    department->setChecked(true);
    department->setEnabled(false);
    layout->addWidget(department, 1, 0, 1, 2);
    layout->addWidget(AddBox(*panel, 'M', {4, RightAllEntries, "Time Off Entries for All Employees"}), 2, 0,
                      1, 2);
    AddEditBoxes(*panel, *layout, 'M', 3);
    // Hidden but checked at the start: ReadRights turns it into the rights to edit and view one's
    // own entries.
    QCheckBox* own = AddBox(*panel, 'M', {2, RightEditOwn, ""});
    own->setChecked(true);
    own->hide();
    return panel;
}

QWidget* TfrmPreferences::CreateEmployeeRights() {
    auto* panel = new QWidget;
    panel->setObjectName("pnlEmp");
    QCheckBox* viewOwn = AddBox(*panel, 'E', {1, RightViewOwn, "View Their Own Time Off Entries Only"});
    viewOwn->setChecked(true);
    viewOwn->setEnabled(false);
    QCheckBox* editOwn =
        AddBox(*panel, 'E', {2, RightEditOwn, "Add, Edit and Delete Their Own Time Off Entries Only"});
    txtPastDays_ = new TNumEdit(panel);
    txtPastDays_->setObjectName("txtPastDays");
    txtPastDays_->SetNumericType(ntGeneral);
    txtPastDays_->SetDecimals(0);
    txtPastDays_->Masks().SetPositiveMask("#,##0");
    spnDaysPast_ = new widgets::TUpDown(panel);
    spnDaysPast_->setObjectName("spnDaysPast");
    spnDaysPast_->SetRange(0, kMostDaysPast);
    QCheckBox* viewOthers = AddBox(*panel, 'E', {3, RightViewAll, "View Time Off Entries for"});
    QRadioButton* viewDept = AddRadio(*panel, "btnEViewDept", "Employees in Their Department Only");
    QRadioButton* viewAll = AddRadio(*panel, "btnEViewAll", "All Employees");
    // These controls depend on boxes that start unchecked. No toggled signal comes for a box that
    // does not change, so their disabled state must be set here.
    for (QWidget* off : std::initializer_list<QWidget*>{txtPastDays_, spnDaysPast_, viewDept, viewAll})
        off->setEnabled(false);
    ConnectGuarded(editOwn, &QCheckBox::toggled, this, &TfrmPreferences::chkELevel2Click);
    ConnectGuarded(viewOthers, &QCheckBox::toggled, this, &TfrmPreferences::chkELevel3Click);
    // A click on the arrows writes to the text at once, while typed text reaches the arrows only
    // when the field is left.
    ConnectGuarded(spnDaysPast_, &widgets::TUpDown::Clicked, this,
                   [this](int days) { txtPastDays_->SetValue(days); });
    ConnectGuarded(txtPastDays_, &TCustomNumEdit::Exit, this,
                   [this] { spnDaysPast_->SetPosition(static_cast<int>(txtPastDays_->Value())); });

    auto* layout = new QGridLayout(panel);
    layout->addWidget(viewOwn, 0, 0, 1, 4);
    layout->addWidget(editOwn, 1, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Edit entries up to "), panel), 2, 0);
    layout->addWidget(txtPastDays_, 2, 1);
    layout->addWidget(spnDaysPast_, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("days in the past"), panel), 2, 3);
    layout->addWidget(viewOthers, 3, 0, 1, 4);
    layout->addWidget(viewDept, 4, 0, 1, 4);
    layout->addWidget(viewAll, 5, 0, 1, 4);
    return panel;
}

// The text takes its number from the arrows' position, not from the argument, so both show the
// same value.
void TfrmPreferences::SetDaysPast(int days) {
    spnDaysPast_->SetPosition(days);
    txtPastDays_->SetValue(spnDaysPast_->Position());
}

// Reads the text field, which holds a typed number even before it has reached the arrows.
int TfrmPreferences::GetDaysPast() const {
    return static_cast<int>(txtPastDays_->Value());
}

// Sets a group's boxes from its mask: mask 24 is 8 + 16 and checks levels 4 and 5. The wider
// choices come after the loop because they check boxes again that the plain bits may have left
// clear.
void TfrmPreferences::ShowRights(char prefix, int32_t mask) {
    for (int level = 1; level <= kLevels; ++level)
        if (QCheckBox* box = Box(*this, prefix, level)) box->setChecked((mask & (1 << (level - 1))) != 0);
    const QString p{QLatin1Char(prefix)};
    if (prefix == 'M' && (mask & RightDeptViewOnly) != 0) {
        Check(Radio(*this, "btnMViewOnly"));
        Check(Box(*this, 'M', 3));
    }
    // ReadRights stores the view-only bit in place of the plain ones for levels 3 and 4, so both
    // boxes are checked again here along with the radio button.
    if ((prefix == 'M' || prefix == 'A') && (mask & RightAllViewOnly) != 0) {
        Check(Radio(*this, "btn" + p + "ViewOnly"));
        Check(Box(*this, prefix, 4));
        Check(Box(*this, prefix, 3));
    }
    // The box must be checked before the radio button: checking it runs chkELevel3Click, which
    // picks "All Employees", and the department choice then replaces that.
    if (prefix == 'E' && (mask & RightViewDept) != 0) {
        Check(Box(*this, 'E', 3));
        Check(Radio(*this, "btnEViewDept"));
    }
    if (prefix == 'E' && (mask & RightViewAll) != 0) {
        Check(Box(*this, 'E', 3));
        Check(Radio(*this, "btnEViewAll"));
    }
}

// Builds the mask from the checked boxes' Tags, the reverse of ShowRights. A manager with levels 2
// and 3 under "View Only" gets RightViewOwn + RightEditOwn + RightDeptViewOnly.
int32_t TfrmPreferences::ReadRights(char prefix) const {
    const QString p{QLatin1Char(prefix)};
    const QRadioButton* viewOnly = Radio(*this, "btn" + p + "ViewOnly");
    // Employees have no such radio button, so the search gives null and counts as not view-only.
    const bool isViewOnly = viewOnly != nullptr && viewOnly->isChecked();
    int32_t mask = 0;
    for (int level = 1; level <= kLevels; ++level) {
        const QCheckBox* box = Box(*this, prefix, level);
        if (box == nullptr || !box->isChecked()) continue;
        int32_t bit = box->property("Tag").toInt();
        // Administrators and managers who edit their own entries also view them.
        if (level == 2 && prefix != 'E') mask += RightViewOwn;
        if (level == 3 && prefix != 'E' && isViewOnly) bit = RightDeptViewOnly;
        if (level == 3 && prefix == 'E' && Radio(*this, "btnEViewDept")->isChecked()) bit = RightViewDept;
        if (level == 4 && prefix != 'E' && isViewOnly) bit = RightAllViewOnly;
        // Adding stands for a bitwise or, which holds while no bit is added twice. RightViewOwn
        // comes either from the employees' level 1 box or from level 2 of the other groups, which
        // have no level 1 box.
        mask += bit;
    }
    return mask;
}

void TfrmPreferences::StoreShownRights() {
    // Boxes never shown hold no one's rights.
    if (!rightsShown_) return;
    // Saves the boxes of the tab named by shownTab_ into that group's mask; the other two masks
    // stay as they were.
    if (shownTab_ == 0)
        AdminRights = ReadRights('A') + RightUsers;
    else if (shownTab_ == 1)
        ManagerRights = ReadRights('M');
    else
        EmpRights = ReadRights('E');
}

void TfrmPreferences::TabEmpTypeChanging() {
    StoreShownRights();
}

void TfrmPreferences::TabEmpTypeChange() {
    // From here shownTab_ names the new tab, so the former tab's boxes must have been stored
    // already.
    shownTab_ = tabEmpType_->currentIndex();
    const auto tab = static_cast<size_t>(shownTab_);
    // The checked access throws if the index is outside the three tabs, such as -1 for none.
    lblSecurity_->setText(QString::fromLatin1(kSecurityTitles.at(tab)));
    pnlAdmin_->setVisible(shownTab_ == 0);
    pnlManager_->setVisible(shownTab_ == 1);
    pnlEmp_->setVisible(shownTab_ == 2);
    const std::array<char, 3> prefixes = {'A', 'M', 'E'};
    // Copied after the former tab was stored, so returning to a tab shows the changes made there
    // before.
    const std::array<int32_t, 3> masks = {AdminRights, ManagerRights, EmpRights};
    ShowRights(prefixes.at(tab), masks.at(tab));
    helpContext_ = kTabHelpContexts.at(tab);
}

// Copies the state both ways: clearing the all-employees box also clears the hidden own and
// department boxes.
void TfrmPreferences::chkALevel4Click() {
    const bool checked = Box(*this, 'A', 4)->isChecked();
    Box(*this, 'A', 2)->setChecked(checked);
    Box(*this, 'A', 3)->setChecked(checked);
}

// Runs on changes made by ShowRights as well as by the user. Unchecking sets the days to 0, so
// checking the box again starts from 0 and not from the former number.
void TfrmPreferences::chkELevel2Click() {
    const bool checked = Box(*this, 'E', 2)->isChecked();
    txtPastDays_->setEnabled(checked);
    spnDaysPast_->setEnabled(checked);
    if (!checked) SetDaysPast(0);
}

void TfrmPreferences::chkELevel3Click() {
    const bool checked = Box(*this, 'E', 3)->isChecked();
    QRadioButton* viewDept = Radio(*this, "btnEViewDept");
    QRadioButton* viewAll = Radio(*this, "btnEViewAll");
    viewDept->setEnabled(checked);
    viewAll->setEnabled(checked);
    if (checked) {
        // Checking the box needs one of the two choices to hold, and the wider one is the default;
        // ShowRights replaces it when the mask says department.
        viewAll->setChecked(true);
        return;
    }
    // Neither choice applies without the box.
    for (QRadioButton* radio : {viewDept, viewAll}) {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusiveness
        // is lifted for the change and then restored. Without this the last choice would stay
        // marked.
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
}

}  // namespace holvane
