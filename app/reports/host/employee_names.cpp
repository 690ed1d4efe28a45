/*
 * Finds an employee's row by key in the shared tblEmps table, which moves that table's current
 * row, and joins the two names; a null data module gives an empty name too.
 */
#include "app/reports/host/employee_names.h"

#include "app/records/data/main_data_module.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

std::string EmployeeFullName(int32_t empID) {
    zeltra::TZELTRATable* employees = HolvaneDataMod != nullptr ? HolvaneDataMod->Table("tblEmps") : nullptr;
    if (employees == nullptr || !employees->FindKey({dataset::Variant(empID)})) return {};
    return employees->FieldByName("FirstName").AsString() + " " +
           employees->FieldByName("LastName").AsString();
}

}  // namespace holvane
