// The main window's two selectors, filled at the start-up tick: the reasons
// (the rows every employee's balances have) and the employees the user may
// pick by his rights; choosing an employee opens what the user may do with
// him.
#include "app/ui/combo_box_sink.h"
#include "app/ui/main_window.h"
#include "app/ui/user_rights.h"
#include "platform/desktop/engine_text.h"

namespace holvane {

namespace {

constexpr int32_t kAllEmployeesRights = RightAllEntries | RightAllViewOnly | RightViewAll;
constexpr int32_t kDepartmentRights = RightDeptEntries | RightDeptViewOnly | RightViewDept;

}  // namespace

void TfrmMain::FillReasonRows() {
    TComboBoxSink reasons(*cboReasonBox_);
    records_.FillReasonList(reasons);
    cboReasonBox_->setCurrentIndex(cboReasonBox_->count() > 0 ? 0 : -1);
    ReasonsExist = cboReasonBox_->count() > 0;
}

// Users who see others' entries pick from a list with nothing chosen; any
// other user sees only his own employee, chosen at once.
void TfrmMain::FillEmployeeBox() {
    TComboBoxSink employees(*cboEmpBox_);
    if ((UserRights & kAllEmployeesRights) != 0) {
        records_.FillEmployeeList(employees, PrefEmpDisplay, 0);
        cboEmpBox_->setCurrentIndex(-1);
        return;
    }
    if ((UserRights & kDepartmentRights) != 0) {
        records_.FillEmployeeList(employees, PrefEmpDisplay, UserDeptID);
        cboEmpBox_->setCurrentIndex(-1);
        return;
    }
    employees.Clear();
    if (UserEmpID == 0) return;
    const std::optional<std::string> name = records_.EmployeeName(UserEmpID);
    if (!name) return;
    employees.Add(*name, UserEmpID);
    cboEmpBox_->setCurrentIndex(0);
    cboEmpBoxClick();
}

void TfrmMain::cboEmpBoxClick() {
    const int index = cboEmpBox_->currentIndex();
    if (index < 0) return;
    if (ReasonsExist) {
        spdHolvaneView_->setEnabled(true);
        MenuItem("mnuEditTimeOff").setEnabled(true);
    }
    cboReasonBox_->setEnabled((UserRights & RightEditOwn) != 0 &&
                              cboEmpBox_->GetItemData(index) == UserEmpID);
}

}  // namespace holvane
