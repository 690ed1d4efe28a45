#pragma once
// An employee: a row of table Employee. Saving keeps the manager of his
// department in step with IsManager; deleting him takes his accrual starts,
// benefit policies, custom data values and time-off entries with him (tagged
// "E" + EmpID), and restoring him brings back exactly those.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/cascading_record.h"
#include "platform/rtl/date_time.h"

namespace holvane {

class TEmployeeRecClass : public TCascadingRecClass {
public:
    TEmployeeRecClass();

    void Clear() override;
    // Raises ERecNotFoundError when EmpID has no row; nothing but Clear for EmpID 0.
    void Load();
    bool Save(const std::string& user) override;

    // "Last, First"; the comma only when both names are there.
    std::string GetFullName() const;
    bool IsEmployedOn(rtl::TDateTime date) const;

    // 0 for a new employee.
    int32_t EmpID = 0;
    std::string FirstName;
    std::string LastName;
    std::string EmpCode;
    // 0 for none (null in the table); EndDate 0 while still employed.
    rtl::TDateTime StartDate = 0;
    rtl::TDateTime EndDate = 0;
    bool ActiveFlag = true;
    // 0 for none.
    int32_t DeptID = 0;
    bool EligibleFlag = true;
    std::string Position;
    std::string Comments;
    // He manages his department; not stored with him but in the department.
    bool IsManager = false;

protected:
    TRecordKey RowKey() const override { return {EmpID}; }

private:
    // The department's ManagerID made to follow IsManager.
    bool KeepDepartmentManagerInStep(const std::string& user);
};

// "Last, First"; the comma only when both names are there.
std::string FullName(const std::string& lastName, const std::string& firstName);

}  // namespace holvane
