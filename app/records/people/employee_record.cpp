/*
 * Loads, saves, deletes and restores employees together with the rows that depend on them. Save
 * writes the employee and the manager of his department inside one transaction. Delete tags the
 * child rows with his key as they go to their twin tables, and Restore picks them out again by
 * that same tag, so both sides must build it from the same kind and EmpID. EmpID is the key
 * throughout and is zeroed only after a delete or restore has succeeded.
 */
#include "app/records/people/employee_record.h"

#include "app/records/data/database_schema.h"
#include "app/records/people/department_record.h"
#include "app/records/benefits/emp_accrual_record.h"
#include "app/records/benefits/emp_benefit_policy_record.h"
#include "app/records/people/emp_field_record.h"
#include "app/records/time_off/holvane_record.h"
#include "app/records/record_errors.h"
#include "app/records/base/scratch_query.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/records/base/transaction_guard.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

std::string EmployeeKeyText(int32_t empID) {
    return " record for EmpID " + std::to_string(empID) + ".";
}

}  // namespace

std::string FullName(const std::string& lastName, const std::string& firstName) {
    // "Smith" and "Ann" give "Smith, Ann"; "Smith" and an empty first name give just "Smith".
    return lastName + (lastName.empty() || firstName.empty() ? "" : ", ") + firstName;
}

TEmployeeRecClass::TEmployeeRecClass() {
    TEmployeeRecClass::Clear();
    SetRecordDesc("Employee");
    SetDataSetName("tblEmps");
}

// EmpID is kept, because Load clears first and then looks the row up by it. CarriedOverHours is
// not reset either.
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
    // Both end days count as employed. An EndDate of 0 means no end, and a StartDate of 0 lets any
    // earlier day through down to 0.
    return date >= StartDate && (EndDate == 0 || date <= EndDate);
}

void TEmployeeRecClass::Load() {
    Clear();
    if (EmpID == 0) return;
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + EmployeeKeyText(EmpID));
    // IsManager is not among the fields read, since the department holds it, and stays false from
    // Clear. A caller that goes on to Save must set it first, or a manager loses his department
    // there.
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
    // Opened before the row is touched, so that the employee and the change to his department fall
    // under one transaction. The early returns below leave without Commit.
    TTransactionGuard transaction(live.Database(), nullptr);
    try {
        if (!BeginSave(user, {"EmpID", EmpID, "Emps", MissingRecordQuestion(RecordDesc())})) return false;
        const auto setText = [&](std::string_view field, const std::string& value) {
            live.FieldByName(field).SetAsString(value);
        };
        const auto setDate = [&](std::string_view field, rtl::TDateTime value) {
            // The value 0 is stored as null, the form in which a missing date is kept in the
            // table.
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
        // Clears the lock mark in the same post as the data, so no separate unlock of the row is
        // needed.
        live.FieldByName(kLockedByField).Clear();
        live.Post();
        // Has to come before the manager step, which compares the department's ManagerID with
        // EmpID; for a new employee that is still 0 up to this line.
        EmpID = live.FieldByName("EmpID").AsInteger();
        if (!KeepDepartmentManagerInStep(user)) return false;
        transaction.Commit();
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelLiveEdit();
        ShowSaveError(EngineErrorText(error));
        return false;
    }
    // Reached only after the commit, so a record that failed to save does not get marked as
    // unmodified here.
    SetModified(false);
    return true;
}

bool TEmployeeRecClass::KeepDepartmentManagerInStep(const std::string& user) {
    if (DeptID <= 0) return true;
    TDeptRecClass dept;
    dept.DeptID = DeptID;
    try {
        dept.Load();
    } catch (const ERecNotFoundError&) {
        // A DeptID without a department row makes the whole Save fail, before its commit.
        return false;
    }
    const bool manages = dept.ManagerID == EmpID;
    // Nothing is written when both sides agree. If ManagerID is 7 and EmpID is 12, IsManager false
    // leaves 7 in place, while true replaces it with 12. If ManagerID is 12, IsManager false sets
    // it to 0.
    if (IsManager == manages) return true;
    if (!dept.Lock(user)) return false;
    dept.SetManagerID(IsManager ? EmpID : 0);
    // SetManagerID has marked the department modified, so this Save does write. Unlock is tried
    // only when the save went through.
    return dept.Save(user) && dept.Unlock(user);
}

bool TEmployeeRecClass::Delete(const std::string& user) {
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + EmployeeKeyText(EmpID));
    TCascade cascade;
    cascade.Children = [&] { return DeleteChildren(user); };
    // Reads the names from the live row when it is called, not from the members, which a caller
    // may not have loaded.
    cascade.Name = [&] { return FieldText(live, "FirstName") + " " + FieldText(live, "LastName"); };
    if (!DeleteWithCascade(user, cascade)) return false;
    Clear();
    // Zeroed last, since the Children callback needs EmpID for the tag and for the child queries.
    EmpID = 0;
    return true;
}

bool TEmployeeRecClass::DeleteChildren(const std::string& user) {
    const zeltra::TZELTRATable& live = *LiveTable();
    const std::string tag = TCascadeTag{TCascadeKind::Employee, EmpID}.Text();
    // Walks the rows of one child table that belong to him.
    const auto eachChildRow = [&](const std::string& select, const auto& deleteRow) {
        // The keys come from a query of its own, so deleting through the child tables does not
        // move the list being walked. An employee without rows in a child table yields true.
        TScratchQuery query(live);
        zeltra::TZELTRAQuery& rows = query.Open(select + "  where EmpID = " + SqlInteger(EmpID));
        for (rows.First(); !rows.Eof(); rows.Next())
            if (!deleteRow(rows)) return false;
        return true;
    };
    // The department stays, only without a manager. This change carries no tag, and
    // RestoreChildren has no step that undoes it.
    TScratchQuery(live).Exec("update Dept set ManagerID = 0 where ManagerID = " + SqlInteger(EmpID));
    try {
        TEmpAccrualRecClass accrual;
        // The four record objects get the tag before any walk starts. A row deleted without it
        // would not match the filter in RestoreChildren.
        accrual.SetDeletedByTag(tag);
        TEmpBenefitPolicyRecClass policy;
        policy.SetDeletedByTag(tag);
        TEmpFieldRecClass value;
        value.SetDeletedByTag(tag);
        THolvaneRecClass entry;
        entry.SetDeletedByTag(tag);
        // The four walks are joined by &&, so the first row that cannot be locked or deleted stops
        // the rest and makes the result false.
        return eachChildRow("select ReasonID from EmpAccrual",
                            [&](const zeltra::TZELTRAQuery& row) {
                                accrual.EmpID = EmpID;
                                accrual.SetReasonID(row.FieldByName("ReasonID").AsInteger());
                                accrual.Load();
                                // The lock comes first, so a row that another user is editing is
                                // refused before anything is moved.
                                return accrual.Lock(user) && accrual.Delete(user);
                            }) &&
               eachChildRow("select ReasonID from EmpBenefit",
                            [&](const zeltra::TZELTRAQuery& row) {
                                policy.EmpID = EmpID;
                                policy.ReasonID = row.FieldByName("ReasonID").AsInteger();
                                return policy.Lock(user) && policy.Delete(user);
                            }) &&
               eachChildRow("select FieldID from EmpField",
                            [&](const zeltra::TZELTRAQuery& row) {
                                value.EmpID = EmpID;
                                value.FieldID = row.FieldByName("FieldID").AsInteger();
                                return value.Lock(user) && value.Delete(user);
                            }) &&
               eachChildRow("select ReasonID, WeekDate from Holvane", [&](const zeltra::TZELTRAQuery& row) {
                   entry.EmpID = EmpID;
                   entry.SetReasonID(row.FieldByName("ReasonID").AsInteger());
                   entry.SetWeekDate(row.FieldByName("WeekDate").AsDateTime());
                   entry.Load();
                   return entry.Lock(user) && entry.Delete(user);
               });
    } catch (const ERecNotFoundError&) {
        // A child row that can no longer be found is treated like a refused delete: the result is
        // false and the exception goes no further.
        return false;
    }
}

bool TEmployeeRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    if (!FindTwinRow())
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + EmployeeKeyText(EmpID));
    TCascade cascade;
    cascade.Children = [&] { return RestoreChildren(user); };
    cascade.Name = [&] { return FieldText(twin, "FirstName") + " " + FieldText(twin, "LastName"); };
    if (!RestoreWithCascade(user, cascade)) return false;
    Clear();
    EmpID = 0;
    // Brings the twin table up to date after the row has left it.
    twin.Refresh();
    return true;
}

bool TEmployeeRecClass::RestoreChildren(const std::string& user) {
    // Built from the same kind and EmpID as the tag in DeleteChildren. A child deleted on its own
    // before him does not carry that tag and stays in the twin.
    const std::string filter = FilterDeletedBy({TCascadeKind::Employee, EmpID});
    // Restores every row of a child twin that went with him; each restore
    // takes its row out of the filtered twin.
    const auto eachTaggedRow = [&](const std::string& twinName, const auto& restoreRow) {
        zeltra::TZELTRATable& twin = *FindTableComponent(twinName);
        TTableViewGuard view(twin);
        // The filter is switched off while its text changes and then on again, so the new text
        // takes effect as a whole.
        twin.SetFiltered(false);
        twin.SetFilterText(filter);
        twin.SetFiltered(true);
        // Goes back to First instead of on to Next, because the restored row drops out of the
        // filter and another takes its place. With three rows, First is called four times, the
        // last finding the end. A restoreRow that returned true but left its row there would keep
        // the loop running forever.
        for (twin.First(); !twin.Eof(); twin.First())
            if (!restoreRow(twin)) return false;
        return true;
    };
    TEmpAccrualRecClass accrual;
    TEmpBenefitPolicyRecClass policy;
    TEmpFieldRecClass value;
    THolvaneRecClass entry;
    return eachTaggedRow("tblEmpAccrualDelete",
                         [&](const zeltra::TZELTRATable& row) {
                             // The key is copied out of the twin row before Restore, which takes
                             // that row away.
                             accrual.EmpID = EmpID;
                             accrual.SetReasonID(row.FieldByName("ReasonID").AsInteger());
                             return accrual.Restore(user);
                         }) &&
           eachTaggedRow("tblEmpBenefitDelete",
                         [&](const zeltra::TZELTRATable& row) {
                             policy.EmpID = EmpID;
                             policy.ReasonID = row.FieldByName("ReasonID").AsInteger();
                             return policy.Restore(user);
                         }) &&
           eachTaggedRow("tblEmpFieldDelete",
                         [&](const zeltra::TZELTRATable& row) {
                             value.EmpID = EmpID;
                             value.FieldID = row.FieldByName("FieldID").AsInteger();
                             return value.Restore(user);
                         }) &&
           eachTaggedRow("tblHolvaneDelete", [&](const zeltra::TZELTRATable& row) {
               entry.EmpID = EmpID;
               entry.SetReasonID(row.FieldByName("ReasonID").AsInteger());
               entry.SetWeekDate(row.FieldByName("WeekDate").AsDateTime());
               return entry.Restore(user);
           });
}

}  // namespace holvane
