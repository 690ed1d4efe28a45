#pragma once
// The employees that the windows and reports list, in name order (last
// name, then first name). Items read "Last, First" and carry the EmpID.
#include <cstdint>

#include "app/records/base/item_sinks.h"
#include "platform/rtl/date_time.h"

namespace holvane {

// Which employees EmpDisplay shows: 0 all, 1 those without an end date
// (current), 2 those with one (former), any other value none.
struct TEmployeeFilter {
    int32_t EmpDisplay = 0;
    // When above 0 it decides in place of EmpDisplay: employees started by
    // then and not gone more than six days before it, so that one who left
    // during the week before still shows.
    rtl::TDateTime AsOfDate = 0;
    bool ActiveOnly = false;
};

// A combo box: the one kind of list that offers "<New Employee>".
class IComboBoxSink : public IListSink {};

void FillEmployeeList(IListSink& list, const TEmployeeFilter& filter);
// AddNewEntry puts "<New Employee>" (EmpID 0) first.
void FillEmployeeList(IComboBoxSink& comboBox, const TEmployeeFilter& filter, bool addNewEntry);
// Employees employed at some time from FromDate to ToDate, of department
// DeptID or of all of them for -1.
void FillEmployeesInPeriod(IListSink& list, int32_t deptID, rtl::TDateTime fromDate, rtl::TDateTime toDate);
// The employees of one department, by EmpDisplay.
void FillDeptEmployeeList(IListSink& list, int32_t empDisplay, int32_t deptID);
// The employees deleted in this run; the comma only when both names are there.
void FillDeletedEmployeeList(IListSink& list);

}  // namespace holvane
