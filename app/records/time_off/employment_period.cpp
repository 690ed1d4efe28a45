/*
 * Looks up an employee's row in tblEmps by key and hands back his start and end dates, a NULL date
 * becoming 0; a missing row raises ERecNotFoundError, so a caller never mistakes it for an
 * employee without dates.
 */
#include "app/records/time_off/employment_period.h"

#include <string>

#include "app/records/record_errors.h"
#include "app/records/data/table_registry.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

rtl::TDateTime DateOrZero(const dataset::TField& field) {
    return field.IsNull() ? 0 : field.AsDateTime();
}

}  // namespace

TEmploymentPeriod LoadEmploymentPeriod(int32_t empID) {
    zeltra::TZELTRATable& employees = *FindTableComponent("tblEmps");
    employees.SetIndexName("");
    if (!employees.FindKey({empID}))
        throw ERecNotFoundError("Could not locate the Employee record for EmpID " + std::to_string(empID) +
                                ".");
    return {DateOrZero(employees.FieldByName("StartDate")), DateOrZero(employees.FieldByName("EndDate"))};
}

}  // namespace holvane
