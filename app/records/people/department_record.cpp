/*
 * Moves department rows between the table and an object in memory, and fills lists of departments.
 * A caller sets DeptID, loads, changes fields and saves; Save leaves the table alone unless the
 * record is marked modified. Delete and Restore find the row first, then hand the base class a
 * TCascade whose callbacks supply the department's name and, for Delete, the work on its
 * employees. Both list functions share one walk in name order, and FillDeptList also reads
 * UserDeptID and UserEmpID to decide what shows.
 */
#include "app/records/people/department_record.h"

#include "app/records/data/database_schema.h"
#include "app/records/base/item_sinks.h"
#include "app/records/record_errors.h"
#include "app/records/base/scratch_query.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

std::string DepartmentKeyText(int32_t deptID) {
    return " record for DeptID " + std::to_string(deptID) + ".";
}

std::string DepartmentNameOf(const zeltra::TZELTRATable& table) {
    return table.FieldByName("DeptName").AsString();
}

// Walks the table in the order of its "DeptName" index, the view given back after.
template <typename Visit>
void EachByName(zeltra::TZELTRATable& table, Visit visit) {
    // Taken before the index changes, so that the view given back is the caller's own and not the
    // name order. The visitor must leave the table's position alone, because Next goes on from it.
    TTableViewGuard view(table);
    table.SetIndexName("DeptName");
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next())
        visit(table.FieldByName("DeptID").AsInteger(), DepartmentNameOf(table));
}

}  // namespace

TDeptRecClass::TDeptRecClass() {
    TDeptRecClass::Clear();
    SetRecordDesc("Department");
    SetDataSetName("tblDepts");
}

// DeptID is kept, so that Load can empty the fields and still find the row by it. Delete and
// Restore therefore zero it themselves.
void TDeptRecClass::Clear() {
    TSQLRecClass::Clear();
    DeptCode.clear();
    DeptName.clear();
    ActiveFlag = true;
    ManagerID = 0;
}

void TDeptRecClass::SetManagerID(int32_t value) {
    if (value != ManagerID) SetModified(true);
    ManagerID = value;
}

void TDeptRecClass::Load() {
    // Returns ahead of Clear, so with DeptID 0 the fields keep whatever they held.
    if (DeptID == 0) return;
    Clear();
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + DepartmentKeyText(DeptID));
    const zeltra::TZELTRATable& live = *LiveTable();
    DeptName = DepartmentNameOf(live);
    DeptCode = live.FieldByName("DeptCode").AsString();
    ActiveFlag = live.FieldByName("ActiveFlag").AsBoolean();
    ManagerID = live.FieldByName("ManagerID").AsInteger();
    SetLockedBy(live.FieldByName(kLockedByField).AsString());
}

bool TDeptRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    try {
        if (!BeginSave(user, {"DeptID", DeptID, "Depts", MissingRecordQuestion(RecordDesc(), "This ")}))
            return false;
        live.FieldByName("DeptCode").SetAsString(DeptCode);
        live.FieldByName("DeptName").SetAsString(DeptName);
        live.FieldByName("ActiveFlag").SetAsBoolean(ActiveFlag);
        live.FieldByName("ManagerID").SetAsInteger(ManagerID);
        PostSavedRow();
        // A new department has DeptID 0 until here; the key is read back from the posted row.
        DeptID = live.FieldByName("DeptID").AsInteger();
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelLiveEdit();
        // A key violation leaves as an exception, so that the caller can ask for another name.
        // Other engine errors are shown here and end in false.
        if (error.ErrorCode == zeltra::ZELTRA_KEYVIOL)
            throw EDupDeptNameError("This Department Name has already been used.  Please try another one.");
        ShowSaveError(EngineErrorText(error));
        return false;
    }
    return true;
}

bool TDeptRecClass::Delete(const std::string& user) {
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + DepartmentKeyText(DeptID));
    TCascade cascade;
    // Its employees leave the department untagged: they stay out of it
    // when the department comes back.
    cascade.Children = [&] {
        // For DeptID 7 this sets DeptID to 0 in the Employee rows that hold 7. It reads the member
        // when it runs, so DeptID may be zeroed only after the cascade is done.
        TScratchQuery(live).Exec("update Employee set DeptID = 0 where DeptID = " + SqlInteger(DeptID));
        return true;
    };
    cascade.Name = [&] { return DepartmentNameOf(live); };
    if (!DeleteWithCascade(user, cascade)) return false;
    Clear();
    DeptID = 0;
    return true;
}

bool TDeptRecClass::Restore(const std::string& user) {
    zeltra::TZELTRATable& twin = *TwinTable();
    if (!FindTwinRow())
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + DepartmentKeyText(DeptID));
    TCascade cascade;
    // No Children callback is set: Delete left no tag on the employees, so there is nothing to
    // find them by.
    cascade.Name = [&] { return DepartmentNameOf(twin); };
    if (!RestoreWithCascade(user, cascade)) return false;
    Clear();
    DeptID = 0;
    return true;
}

void FillDeptList(IListSink& list, bool addNoDepartment, bool allDepts) {
    list.Clear();
    if (addNoDepartment && UserDeptID == 0) list.Add("<No Department>", 0);
    EachByName(*FindTableComponent("tblDepts"), [&](int32_t deptID, const std::string& name) {
        // With UserDeptID 3, UserEmpID 12 and allDepts false, only department 3 passes. With
        // UserEmpID 0 the whole table does.
        if (deptID == UserDeptID || UserEmpID == 0 || allDepts) list.Add(name, deptID);
    });
}

void FillDeletedDeptList(IListSink& list) {
    list.Clear();
    EachByName(*FindTableComponent("tblDeptsDelete"),
               [&](int32_t deptID, const std::string& name) { list.Add(name, deptID); });
}

}  // namespace holvane
