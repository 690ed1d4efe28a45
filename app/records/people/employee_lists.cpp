/*
 * Fills lists with employees by walking the live table, or the table of deleted ones, in name
 * order. The walk copies a row into a TEmployeeRow and passes it to a visitor, which tests it and
 * adds an item; the public functions differ mainly in that test. The lists are emptied first, so a
 * call replaces their former content.
 */
#include "app/records/people/employee_lists.h"

#include <string>

#include "app/records/people/employee_record.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

struct TEmployeeRow {
    int32_t EmpID = 0;
    std::string LastName;
    std::string FirstName;
    // 0 for a date the row does not have.
    rtl::TDateTime StartDate = 0;
    rtl::TDateTime EndDate = 0;
    bool ActiveFlag = true;
    int32_t DeptID = 0;
};

// Walks the employees (live, or deleted in this run) in name order; the view
// of the table is given back after.
template <typename Visit>
void EachByName(std::string_view component, Visit visit) {
    zeltra::TZELTRATable& table = *FindTableComponent(component);
    // Must stand before the index is changed, or the view given back would be the one set up here.
    TTableViewGuard view(table);
    table.SetIndexName("EmpName");
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next()) {
        // A row whose ActiveFlag is null counts as active; the null test comes first, so AsBoolean
        // is not asked for a value that is not there.
        const dataset::TField& active = table.FieldByName("ActiveFlag");
        visit(TEmployeeRow{table.FieldByName("EmpID").AsInteger(), FieldText(table, "LastName"),
                           FieldText(table, "FirstName"), FieldDate(table, "StartDate"),
                           FieldDate(table, "EndDate"), active.IsNull() || active.AsBoolean(),
                           table.FieldByName("DeptID").AsInteger()});
    }
}

bool ShownBy(int32_t empDisplay, const TEmployeeRow& row) {
    switch (empDisplay) {
        case 0:
            return true;
        case 1:
            return row.EndDate == 0;
        case 2:
            return row.EndDate != 0;
        default:
            return false;
    }
}

bool Passes(const TEmployeeFilter& filter, const TEmployeeRow& row) {
    if (filter.ActiveOnly && !row.ActiveFlag) return false;
    if (filter.AsOfDate <= 0) return ShownBy(filter.EmpDisplay, row);
    // With AsOfDate 100, an end date of 94 still passes and 93 does not. A row without a start
    // date holds 0 and so counts as started.
    return row.StartDate <= filter.AsOfDate && (row.EndDate == 0 || row.EndDate >= filter.AsOfDate - 6);
}

void AddEmployee(IListSink& list, const TEmployeeRow& row) {
    // The comma is put in even when one name is empty, unlike in the list of deleted employees,
    // which goes through FullName.
    list.Add(row.LastName + ", " + row.FirstName, row.EmpID);
}

void FillEmployees(IListSink& list, const TEmployeeFilter& filter, bool addNewEntry) {
    list.Clear();
    if (addNewEntry) list.Add("<New Employee>", 0);
    EachByName("tblEmps", [&](const TEmployeeRow& row) {
        if (Passes(filter, row)) AddEmployee(list, row);
    });
}

}  // namespace

void FillEmployeeList(IListSink& list, const TEmployeeFilter& filter) {
    FillEmployees(list, filter, false);
}

void FillEmployeeList(IComboBoxSink& comboBox, const TEmployeeFilter& filter, bool addNewEntry) {
    FillEmployees(comboBox, filter, addNewEntry);
}

void FillEmployeesInPeriod(IListSink& list, int32_t deptID, rtl::TDateTime fromDate, rtl::TDateTime toDate) {
    list.Clear();
    EachByName("tblEmps", [&](const TEmployeeRow& row) {
        // Two spans overlap when each begins no later than the other ends. For 100 to 106, someone
        // who started on 106 or left on 100 is listed, and someone who left on 99 is not.
        if (row.StartDate <= toDate && (row.EndDate == 0 || row.EndDate >= fromDate) &&
            (deptID == -1 || row.DeptID == deptID))
            AddEmployee(list, row);
    });
}

void FillDeptEmployeeList(IListSink& list, int32_t empDisplay, int32_t deptID) {
    list.Clear();
    EachByName("tblEmps", [&](const TEmployeeRow& row) {
        // Here -1 does not stand for all departments; it is compared like any other key. DeptID 0
        // lists those without a department.
        if (row.DeptID == deptID && ShownBy(empDisplay, row)) AddEmployee(list, row);
    });
}

void FillDeletedEmployeeList(IListSink& list) {
    list.Clear();
    EachByName("tblEmpsDelete",
               [&](const TEmployeeRow& row) { list.Add(FullName(row.LastName, row.FirstName), row.EmpID); });
}

}  // namespace holvane
