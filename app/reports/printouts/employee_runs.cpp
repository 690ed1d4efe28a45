/*
 * Walks the selected employees or departments, loads one employee record at a time and calls the
 * derived report's hooks for what is printed. The heading for a new page has to be set before
 * BreakPage, because the page header is printed from it. Page breaks go through the virtual
 * BreakPage, so a report can finish the old page first.
 */
#include "app/reports/printouts/employee_runs.h"

#include "app/records/people/employee_record.h"
#include "app/records/base/list_items.h"

namespace holvane {

namespace {

void LoadEmployee(TEmployeeRecClass& employee, int32_t empID) {
    employee.EmpID = empID;
    employee.Load();
}

}  // namespace

void TEmployeeRun::PrintEmployees(const TSelectedIDs& selection) {
    for (size_t i = 0; i < selection.size(); ++i) {
        TEmployeeRecClass employee;
        LoadEmployee(employee, selection[i].ID);
        // The first employee needs no break or heading: the page is already open under the host's
        // heading.
        if (i > 0) {
            if (newPage_) {
                setPageHeading_(employee.FirstName + " " + employee.LastName);
                BreakPage();
            } else {
                report_.NewLine();
            }
        }
        const TRunHeadings headings{report_, newPage_, "", employee.GetFullName()};
        if (!newPage_) {
            if (report_.LinesLeft() < 3) BreakPage();
            headings.PrintEmployeeName();
        }
        PrintEmployee(employee, headings);
    }
}

void TEmployeeRun::PrintDepartments(const TSelectedIDs& selection) {
    bool printedBefore = false;
    for (size_t d = 0; d < selection.size(); ++d) {
        const TSelectedItem& department = selection[d];
        TListItems employees;
        FillDepartment(employees, department.ID);
        // Skipped before printedBefore is set, so an empty department leaves no blank lines
        // behind.
        if (employees.Items.empty()) continue;
        TRunHeadings headings{report_, newPage_, department.Text, ""};
        if (newPage_) {
            if (d > 0) {
                setPageHeading_(department.Text);
                BreakPage();
            }
        } else {
            if (report_.LinesLeft() < 6) {
                BreakPage();
            } else if (printedBefore) {
                report_.NewLine();
                report_.NewLine();
            }
            headings.PrintDepartment();
        }
        printedBefore = true;

        for (size_t e = 0; e < employees.Items.size(); ++e) {
            TEmployeeRecClass employee;
            LoadEmployee(employee, employees.Items[e].Key);
            // Renewed for each employee, since PrintContinued takes the name from here after a
            // break inside his entries.
            headings.EmployeeName = employee.GetFullName();
            // The need is checked before the name is printed, so a name is not left alone at the
            // foot of a page. With 3 lines left, a report asking for 4 breaks here, but not for
            // the department's first employee.
            if (report_.LinesLeft() < (e == 0 ? 3 : LinesForNextEmployee())) {
                BreakPage();
                if (!newPage_) headings.PrintDepartment(" - Continued");
            } else if (e > 0) {
                report_.NewLine();
            }
            headings.PrintEmployeeName();
            PrintEmployee(employee, headings);
        }
        EndDepartment(department.Text);
    }
}

void TEmployeeRun::PrintSelection(const TSelectedIDs& selection, bool byEmployee) {
    if (byEmployee)
        PrintEmployees(selection);
    else
        PrintDepartments(selection);
}

}  // namespace holvane
