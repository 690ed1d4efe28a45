#pragma once
// A department: a row of table Dept with its name, short code, active flag
// and the employee who manages it. Employees belong to at most one
// department (Employee.DeptID, 0 for none); deleting a department takes its
// employees out of it for good: restoring it does not put them back.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/base/cascading_record.h"
#include "platform/rtl/exceptions.h"

namespace holvane {

class IListSink;

// A department name used twice, whatever the letter case.
class EDupDeptNameError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TDeptRecClass : public TCascadingRecClass {
public:
    TDeptRecClass();

    void Clear() override;
    // Raises ERecNotFoundError when DeptID has no row; nothing for DeptID 0.
    void Load();
    // Raises EDupDeptNameError when the name is taken.
    bool Save(const std::string& user) override;
    bool Delete(const std::string& user) override;
    bool Restore(const std::string& user) override;

    void SetManagerID(int32_t value);

    // 0 for a new department.
    int32_t DeptID = 0;
    std::string DeptName;
    std::string DeptCode;
    bool ActiveFlag = true;
    // The manager's EmpID; 0 for none.
    int32_t ManagerID = 0;

protected:
    TRecordKey RowKey() const override { return {DeptID}; }
};

// The departments in name order that the current user may choose: his own,
// or all of them when he has no employee or AllDepts is set; "<No
// Department>" (key 0) first when AddNoDepartment is set and he has none.
void FillDeptList(IListSink& list, bool addNoDepartment, bool allDepts);
// The departments deleted in this run, in name order.
void FillDeletedDeptList(IListSink& list);

}  // namespace holvane
