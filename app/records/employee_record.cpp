/*
 * Moves an employee between the object's fields and the live table row, and carries the manager
 * flag over to the department row. Load fills the fields from the row found by EmpID. Save writes
 * them back inside one transaction, posts, then compares the department's ManagerID with IsManager
 * and changes the department if they differ. Commit comes only after both steps succeed, and the
 * modified flag is cleared only after Commit, so a failed save can be tried again.
 */
#include "app/records/employee_record.h"

#include "app/records/database_schema.h"
#include "app/records/department_record.h"
#include "app/records/record_errors.h"
#include "app/records/transaction_guard.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/field.h"

namespace holvane {

namespace {

std::string KeyText(int32_t empID) {
    return " record for EmpID " + std::to_string(empID) + ".";
}

}  // namespace

std::string FullName(const std::string& lastName, const std::string& firstName) {
    return lastName + (lastName.empty() || firstName.empty() ? "" : ", ") + firstName;
}

TEmployeeRecClass::TEmployeeRecClass() {
    // The qualified name makes plain that this class's own Clear runs: a virtual call in a
    // constructor does not reach a derived override.
    TEmployeeRecClass::Clear();
    SetRecordDesc("Employee");
    SetDataSetName("tblEmps");
}

// EmpID is left alone, because Load clears the fields first and then looks the row up by that key.
void TEmployeeRecClass::Clear() {
    TSQLRecClass::Clear();
    FirstName.clear();
    LastName.clear();
    EmpCode.clear();
    StartDate = 0;
    EndDate = 0;
    ActiveFlag = true;
    DeptID = 0;
    EligibleFlag = true;
    Position.clear();
    Comments.clear();
    IsManager = false;
}

std::string TEmployeeRecClass::GetFullName() const {
    return FullName(LastName, FirstName);
}

bool TEmployeeRecClass::IsEmployedOn(rtl::TDateTime date) const {
    // Both ends count as employed: with StartDate 100 and EndDate 200, dates 100 and 200 pass and
    // 201 does not. A StartDate of 0 sets no practical lower limit.
    return date >= StartDate && (EndDate == 0 || date <= EndDate);
}

void TEmployeeRecClass::Load() {
    Clear();
    if (EmpID == 0) return;
    if (!FindLiveRow()) throw ERecNotFoundError("Could not locate the " + RecordDesc() + KeyText(EmpID));
    // IsManager is not read here and stays false from Clear. A caller that loads a manager must
    // set it before Save, or the department loses its manager.
    const zeltra::TZELTRATable& live = *LiveTable();
    FirstName = FieldText(live, "FirstName");
    LastName = FieldText(live, "LastName");
    EmpCode = FieldText(live, "EmpCode");
    StartDate = FieldDate(live, "StartDate");
    EndDate = FieldDate(live, "EndDate");
    ActiveFlag = live.FieldByName("ActiveFlag").AsBoolean();
    DeptID = live.FieldByName("DeptID").AsInteger();
    Position = FieldText(live, "Position");
    EligibleFlag = live.FieldByName("EligibleFlag").AsBoolean();
    Comments = FieldText(live, "Comments");
    SetLockedBy(FieldText(live, kLockedByField));
}

bool TEmployeeRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    TTransactionGuard transaction(live.Database(), nullptr);
    try {
        if (!BeginSave(user, {"EmpID", EmpID, "Emps", MissingRecordQuestion(RecordDesc())})) return false;
        const auto setText = [&](std::string_view field, const std::string& value) {
            live.FieldByName(field).SetAsString(value);
        };
        // Date 0 is written as null, not as day zero of the calendar.
        const auto setDate = [&](std::string_view field, rtl::TDateTime value) {
            if (value == 0)
                live.FieldByName(field).Clear();
            else
                live.FieldByName(field).SetAsDateTime(value);
        };
        setText("FirstName", FirstName);
        setText("LastName", LastName);
        setText("EmpCode", EmpCode);
        setDate("StartDate", StartDate);
        setDate("EndDate", EndDate);
        live.FieldByName("ActiveFlag").SetAsBoolean(ActiveFlag);
        live.FieldByName("DeptID").SetAsInteger(DeptID);
        setText("Position", Position);
        live.FieldByName("EligibleFlag").SetAsBoolean(EligibleFlag);
        setText("Comments", Comments);
        live.FieldByName(kLockedByField).Clear();
        live.Post();
        // A new employee has EmpID 0 until the row is posted. The number must be read back before
        // the manager step, which compares it with ManagerID and may store it there.
        EmpID = live.FieldByName("EmpID").AsInteger();
        if (!KeepDepartmentManagerInStep(user)) return false;
        transaction.Commit();
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelLiveEdit();
        ShowSaveError(EngineErrorText(error));
        return false;
    }
    SetModified(false);
    return true;
}

bool TEmployeeRecClass::KeepDepartmentManagerInStep(const std::string& user) {
    // Without a department there is no manager to follow, so IsManager is ignored.
    if (DeptID <= 0) return true;
    TDeptRecClass dept;
    dept.DeptID = DeptID;
    try {
        dept.Load();
    } catch (const ERecNotFoundError&) {
        return false;
    }
    // For employee 7, a ManagerID of 7 with IsManager false is reset to 0, and a ManagerID of 9
    // with IsManager true is replaced by 7. A ManagerID of 9 with IsManager false matches already,
    // so another person's post is left alone.
    const bool manages = dept.ManagerID == EmpID;
    if (IsManager == manages) return true;
    if (!dept.Lock(user)) return false;
    dept.SetManagerID(IsManager ? EmpID : 0);
    return dept.Save(user) && dept.Unlock(user);
}

}  // namespace holvane
