#pragma once
// An employee: a row of table Employee. Saving keeps the manager of his
// department in step with IsManager; deleting him takes his accrual starts,
// benefit policies, custom data values and time-off entries with him (tagged
// "E" + EmpID), and restoring him brings back exactly those.
#include <cstdint>
#include <string>
#include <vector>

#include "app/records/base/cascading_record.h"
#include "platform/rtl/date_time.h"

namespace holvane {

class TReasonPolicy;

class TEmployeeRecClass : public TCascadingRecClass {
public:
    TEmployeeRecClass();

    void Clear() override;
    // Raises ERecNotFoundError when EmpID has no row; nothing but Clear for EmpID 0.
    void Load();
    bool Save(const std::string& user) override;
    // Takes his accrual starts, benefit policies, custom data values and
    // time-off entries along; a child another user edits stops it all.
    bool Delete(const std::string& user) override;
    // Brings back exactly the children deleted with him.
    bool Restore(const std::string& user) override;

    // "Last, First"; the comma only when both names are there.
    std::string GetFullName() const;
    bool IsEmployedOn(rtl::TDateTime date) const;

    // Balances. Each caller first copies the employee's entries into the
    // work table MemHolvane (LoadMemHolvane): his own, and the global ones
    // inside his employment less those he opted out of. An engine error
    // there is the caller's to report. The copy serves one employee until
    // it is loaded again.
    void LoadMemHolvane();
    // The hours of the reason taken from FirstDate to LastDate, both
    // included; 0 for a reversed range.
    float GetTotalHours(int32_t reasonID, rtl::TDateTime firstDate, rtl::TDateTime lastDate) const;
    // The hours of the reason available at AsOfDate: carried into its
    // benefit year plus earned in it up to the cut-off, before the year's
    // hours taken are deducted. PeriodEnd False counts the accrual period
    // holding the date, True only the periods complete on it. Sets
    // CarriedOverHours. Raises ENoReasonRecError, ENotEligibleError,
    // ENoAccrualRecError and EAccrualExpiredError.
    float CalcAvailableHours(int32_t reasonID, bool periodEnd, rtl::TDateTime asOfDate);
    // "Cal", "Anniv" or "User": the kind of benefit year of his policy for
    // the reason ("Cal" when he is not eligible or has no policy).
    std::string GetBenefitYearType(int32_t reasonID) const;
    // The same over his policy for the reason as read once for several
    // questions (reason_policy.h).
    float CalcAvailableHours(TReasonPolicy& policy, bool periodEnd, rtl::TDateTime asOfDate);
    std::string GetBenefitYearType(TReasonPolicy& policy) const;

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
    // The part of the last CalcAvailableHours result carried over into the
    // benefit year it ended in; not stored.
    float CarriedOverHours = 0;

protected:
    TRecordKey RowKey() const override { return {EmpID}; }

private:
    // The department's ManagerID made to follow IsManager.
    bool KeepDepartmentManagerInStep(const std::string& user);
    bool DeleteChildren(const std::string& user);
    bool RestoreChildren(const std::string& user);
};

// "Last, First"; the comma only when both names are there.
std::string FullName(const std::string& lastName, const std::string& firstName);

}  // namespace holvane
