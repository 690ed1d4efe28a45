#pragma once
// The walk both employee reports make over their selection: employee by
// employee, or department by department with each department's employees,
// with the page breaks and headings between them. A report supplies what
// it prints per employee, which employees a department has, how it breaks
// a page and what closes a department.
#include <cstdint>
#include <vector>

#include "app/reports/printouts/employee_report_parts.h"
#include "app/reports/host/report_host.h"

namespace holvane {

class TEmployeeRecClass;
class TListItems;

class TEmployeeRun {
public:
    TEmployeeRun(report::TPageWriter& report, bool newPage, const TPageHeadingSetter& setPageHeading)
        : report_(report), newPage_(newPage), setPageHeading_(setPageHeading) {}
    virtual ~TEmployeeRun() = default;

    // Employees in list order; with a page each, the heading names the next
    // one and the body prints no name line.
    void PrintEmployees(const TSelectedIDs& selection);
    // Departments in list order; one without employees prints nothing. With
    // a page each, every department after the selection's first starts one.
    void PrintDepartments(const TSelectedIDs& selection);
    // Either of the two, as the report was asked.
    void PrintSelection(const TSelectedIDs& selection, bool byEmployee);

protected:
    virtual void BreakPage() { report_.NewPage(); }
    // The department's employees the report lists, in list order.
    virtual void FillDepartment(TListItems& employees, int32_t deptID) = 0;
    // Fewer lines left than this before an employee of a department who
    // follows another start a new page; before the first, fewer than 3.
    virtual int LinesForNextEmployee() const { return 3; }
    virtual void PrintEmployee(TEmployeeRecClass& employee, const TRunHeadings& headings) = 0;
    virtual void EndDepartment(const std::string& /*deptText*/) {}

    report::TPageWriter& report_;
    const bool newPage_;

private:
    const TPageHeadingSetter& setPageHeading_;
};

}  // namespace holvane
