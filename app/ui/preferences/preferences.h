#pragma once
// The Preferences dialog: the toolbar style, how hours are shown, hours or
// days and the default amount of a new entry, which employees the lists
// offer, the user-defined benefit year and the rights of the three access
// types. It stores nothing itself: the opener sets every value through the
// Set methods and the three rights fields, shows it, and after Save reads
// them back through the Get methods.
//
// Category buttons on the left choose the panel on the right. Which
// categories a user sees follows his access type (UserAccessType), never a
// comparison of rights masks, which cannot tell two equal levels apart:
// administrators 6, managers 4, other users 3 when they may edit their own
// entries, else 2. Only administrators switch between hours and days.
//
// The rights of the security tab shown are read back when the tab is left
// and when the dialog closes; the administrators' always include the users
// right.
#include <QDialog>
#include <QLabel>
#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;

namespace widgets {
class TSpeedButton;
class TUpDown;
}  // namespace widgets

namespace holvane {

class TFlatImage;
class TNumEdit;

class TfrmPreferences : public QDialog {
    Q_OBJECT

public:
    static constexpr int kCategories = 6;

    explicit TfrmPreferences(QWidget* owner = nullptr);

    // 0 small icons without text, 1 small with text, 2 large without, 3 large with.
    void SetToolBarStyle(int style);
    int GetToolBarStyle() const;
    void SetShowButtonBorder(bool show);
    bool GetShowButtonBorder() const;
    // "#,##0", "#,##0.0" or "#,##0.00"; any other text shows as hundredths.
    void SetHourFormat(const std::string& format);
    std::string GetHourFormat() const;
    // Before SetDefaultHours, whose unit it decides.
    void SetRecordInDays(bool inDays);
    bool GetRecordInDays() const;
    void SetDefaultHours(float hours);
    float GetDefaultHours() const;
    void SetEmpDisplay(int display);
    int GetEmpDisplay() const;
    void SetUserMonth(int month);
    int GetUserMonth() const;
    void SetUserDay(int day);
    int GetUserDay() const;
    void SetDaysPast(int days);
    int GetDaysPast() const;

    int32_t AdminRights = 0;
    int32_t ManagerRights = 0;
    int32_t EmpRights = 0;

    // The boxes of an access type ('A', 'M', 'E') set from a mask, and read back.
    void ShowRights(char prefix, int32_t mask);
    int32_t ReadRights(char prefix) const;
    void ShowUserYear();

    int CategoryCount() const { return categoryCount_; }
    // The panel shown, 1 to 6.
    int ShownPanel() const;
    int HelpContext() const { return helpContext_; }

    // Handlers, also driven by tests.
    void FormActivate();
    void CategoryClick(int category);
    void cboButtonOptionClick();
    void chkFlatClick();
    void btnHourDisplayClick();
    void RecordTimeGroupClick();
    void spnHoursClick();
    void cboMonthClick();
    void spnStartDayClick();
    void chkALevel4Click();
    void chkELevel2Click();
    void chkELevel3Click();
    void TabEmpTypeChanging();
    void TabEmpTypeChange();
    void cmdHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void CreateCategories();
    QWidget* CreateToolBarPanel();
    QWidget* CreateHourDisplayPanel();
    QWidget* CreateDefaultTimePanel();
    QWidget* CreateEmployeesPanel();
    QWidget* CreateUserYearPanel();
    QWidget* CreateAccessPanel();
    QWidget* CreateAdminRights();
    QWidget* CreateManagerRights();
    QWidget* CreateEmployeeRights();
    // The rights of the tab shown into its field.
    void StoreShownRights();
    void ShowDefaultTime(long double value);

    int categoryCount_ = 0;
    int helpContext_ = 0;
    int shownTab_ = 0;
    bool rightsShown_ = false;
    // The default time of the unit not shown, kept for a switch back.
    long double hoursValue_ = 8;
    long double daysValue_ = 1;

    QScrollArea* scrollBox_;
    QLabel* lblBackground_;
    QLabel* lblPreference_;
    QLabel* imgLabel_;
    QStackedWidget* panels_;
    std::array<QWidget*, kCategories> panel_{};
    QPushButton* cmdSave_;
    QPushButton* cmdCancel_;
    QPushButton* cmdHelp_;

    QComboBox* cboIconOption_ = nullptr;
    QComboBox* cboTextOption_ = nullptr;
    QCheckBox* chkFlat_ = nullptr;
    widgets::TSpeedButton* spdTest_ = nullptr;
    QRadioButton* btnWhole_ = nullptr;
    QRadioButton* btnTenths_ = nullptr;
    QRadioButton* btnHundredths_ = nullptr;
    QLabel* lblDisplay_ = nullptr;
    TNumEdit* txtDisplay_ = nullptr;
    QGroupBox* recordTimeGroup_ = nullptr;
    QRadioButton* btnRecordHours_ = nullptr;
    QRadioButton* btnRecordDays_ = nullptr;
    QLabel* lblDefault_ = nullptr;
    TNumEdit* txtDefaultHours_ = nullptr;
    widgets::TUpDown* spnHours_ = nullptr;
    std::array<QRadioButton*, 3> employeeGroup_{};
    QComboBox* cboMonth_ = nullptr;
    QLineEdit* txtUserDay_ = nullptr;
    widgets::TUpDown* spnStartDay_ = nullptr;
    QLineEdit* txtStartYear_ = nullptr;
    QLineEdit* txtEndYear_ = nullptr;
    QTabBar* tabEmpType_ = nullptr;
    QLabel* lblSecurity_ = nullptr;
    QWidget* pnlAdmin_ = nullptr;
    QWidget* pnlManager_ = nullptr;
    QWidget* pnlEmp_ = nullptr;
    TNumEdit* txtPastDays_ = nullptr;
    widgets::TUpDown* spnDaysPast_ = nullptr;
};

}  // namespace holvane
