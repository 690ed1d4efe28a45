/*
 * Creates the shared tables from their schemas and fills them with a fixed set of linked rows.
 * Creation and filling each work through a short-lived table component, bound to a session and
 * database by name and closed on leaving the function. The tables have to exist before rows are
 * appended, so CreateSharedTables comes before SeedSharedTables. The rows refer to each other by
 * literal key values, so changing a key means changing it in each table that uses it.
 */
#include "app/records/data/sample_data.h"

#include "app/records/data/database_schema.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/date_time.h"

namespace holvane {

namespace {

// Gives the rows below a variant that holds a date, not a plain number or text.
dataset::Variant Date(int32_t year, int32_t month, int32_t day) {
    return dataset::Variant::FromDate(rtl::EncodeDate(year, month, day));
}

// A table component on the session's database, closed when it goes.
struct TScratchTable {
    zeltra::TZELTRATable table{nullptr};
    // Only names the session, database and table; nothing is opened here, so the same helper
    // serves a table that has yet to be created.
    TScratchTable(const std::string& sessionName, const std::string& databaseName,
                  std::string_view tableName) {
        table.SetSessionName(sessionName);
        table.SetDatabaseName(databaseName);
        table.SetTableName(std::string(tableName));
    }
    // Runs on an exception too, so a failed append does not leave the table open.
    ~TScratchTable() { table.Close(); }
};

}  // namespace

void CreateTableOf(const std::string& sessionName, const std::string& databaseName, const TTableSchema& schema) {
    TScratchTable scratch(sessionName, databaseName, schema.TableName);
    CreateTableFromSchema(scratch.table, schema);
}

// Each schema gets its own scratch component, gone before the next one is made.
void CreateSharedTables(const std::string& sessionName, const std::string& databaseName) {
    for (const TTableSchema& schema : SharedTables()) CreateTableOf(sessionName, databaseName, schema);
}

// Fields are found by name, so a row may list them in any order and leave some out; those left out
// are not set here. Each row is posted by itself, so when a later row fails, the rows before it
// have already been posted.
void AppendRows(const std::string& sessionName, const std::string& databaseName, std::string_view tableName,
                const std::vector<TSampleRow>& rows) {
    TScratchTable scratch(sessionName, databaseName, tableName);
    scratch.table.Open();
    for (const TSampleRow& row : rows) {
        scratch.table.Append();
        for (const auto& [name, value] : row) scratch.table.FieldByName(name).SetAsVariant(value);
        scratch.table.Post();
    }
}

// Expects freshly created, empty tables: the keys are fixed and nothing here looks for existing
// rows. Tables that others refer to are filled first, such as Dept before Employee and Field
// before EmpField.
void SeedSharedTables(const std::string& sessionName, const std::string& databaseName) {
    const auto append = [&](std::string_view table, const std::vector<TSampleRow>& rows) {
        AppendRows(sessionName, databaseName, table, rows);
    };
    append("Dept", {{{"DeptID", 1}, {"DeptName", "Sales"}, {"DeptCode", "S"}, {"ActiveFlag", true}},
                    {{"DeptID", 2}, {"DeptName", "Office"}, {"DeptCode", "O"}, {"ActiveFlag", true}}});
    append("Reason", {{{"ReasonID", 1},
                       {"Reason", "Vacation"},
                       {"ReasonCode", "V"},
                       {"ActiveFlag", true},
                       {"PolicyFlag", true}},
                      {{"ReasonID", 2},
                       {"Reason", "Sick"},
                       {"ReasonCode", "S"},
                       {"ActiveFlag", true},
                       {"PolicyFlag", false}},
                      {{"ReasonID", 3},
                       {"Reason", "Holiday"},
                       {"ReasonCode", "H"},
                       {"ActiveFlag", true},
                       {"PolicyFlag", false}}});
    // The three differ on purpose of coverage: Adams is eligible and gets a policy and accrued
    // hours below, Brown is eligible but has neither, and Clark is not eligible. DeptID refers to
    // the Dept rows above.
    append("Employee", {{{"EmpID", 1},
                         {"LastName", "Adams"},
                         {"FirstName", "Ann"},
                         {"DeptID", 1},
                         {"ActiveFlag", true},
                         {"EligibleFlag", true},
                         {"StartDate", Date(2020, 3, 1)}},
                        {{"EmpID", 2},
                         {"LastName", "Brown"},
                         {"FirstName", "Bob"},
                         {"DeptID", 1},
                         {"ActiveFlag", true},
                         {"EligibleFlag", true},
                         {"StartDate", Date(2021, 5, 10)}},
                        {{"EmpID", 3},
                         {"LastName", "Clark"},
                         {"FirstName", "Cy"},
                         {"DeptID", 2},
                         {"ActiveFlag", true},
                         {"EligibleFlag", false},
                         {"StartDate", Date(2019, 1, 7)}}});
    const dataset::Variant july6 = Date(2026, 7, 6);
    // The sign of EmpID goes with RecType: positive for an employee's own entry, 0 for a global
    // one, negative for an opt-out. For employee 2, qryLoadMemory copies the global Holiday row
    // when the day lies within the given dates; qryEmpGlobalDel then looks for EmpID -2 with the
    // same reason and date, finds the last row here and deletes the copy. For employee 1 there is
    // no -1 row, so the 8 hours stay.
    append("Holvane",
           {{{"EmpID", 1}, {"WeekDate", july6}, {"ReasonID", 1}, {"Hours", 8.0}, {"RecType", "E"}},
            {{"EmpID", 3}, {"WeekDate", july6}, {"ReasonID", 2}, {"Hours", 4.0}, {"RecType", "E"}},
            {{"EmpID", 0}, {"WeekDate", july6}, {"ReasonID", 3}, {"Hours", 8.0}, {"RecType", "G"}},
            {{"EmpID", -2}, {"WeekDate", july6}, {"ReasonID", 3}, {"Hours", 8.0}, {"RecType", "D"}}});
    append("BenefitPolicy", {{{"PolicyID", 1},
                              {"PolicyName", "Standard"},
                              {"ReasonID", 1},
                              {"DefaultPolicy", true},
                              {"AccrualCode", "C"},
                              {"ValidateCode", "N"},
                              {"RateIncrease", "N"}}});
    // Both bands belong to policy 1 and meet at 12 months, the end of one and the start of the
    // other. The casts hand the month values over as 16-bit integers, while the hours are floating
    // point.
    append("BenefitDetail", {{{"PolicyID", 1},
                              {"StartMonths", int16_t{0}},
                              {"EndMonths", int16_t{12}},
                              {"EarnedHours", 6.0},
                              {"CarryOverHours", 40.0},
                              {"MaximumHours", 80.0}},
                             {{"PolicyID", 1},
                              {"StartMonths", int16_t{12}},
                              {"EndMonths", int16_t{999}},
                              {"EarnedHours", 8.0},
                              {"CarryOverHours", 40.0},
                              {"MaximumHours", 120.0}}});
    append("Field", {{{"FieldID", 1}, {"FieldDesc", "Badge"}, {"ActiveFlag", true}}});
    append("EmpField", {{{"EmpID", 1}, {"FieldID", 1}, {"FieldValue", "A12"}}});
    // Joins employee, reason and policy. The reason has to agree with the policy's own ReasonID,
    // which is 1 for policy 1.
    append("EmpBenefit", {{{"EmpID", 1}, {"ReasonID", 1}, {"PolicyID", 1}}});
    append("EmpAccrual",
           {{{"EmpID", 1}, {"ReasonID", 1}, {"AccruedHours", 16.0}, {"AccrualDate", Date(2026, 1, 1)}}});
    // EmpID ties a login to an employee; the admin's 0 matches no Employee row.
    append("Users", {{{"UserID", 1}, {"UserName", "admin"}, {"UserAccess", "A"}, {"EmpID", 0}},
                     {{"UserID", 2}, {"UserName", "manager"}, {"UserAccess", "M"}, {"EmpID", 1}},
                     {{"UserID", 3}, {"UserName", "employee"}, {"UserAccess", "E"}, {"EmpID", 2}}});
    // PreferValue is text, so the numbers are written as strings.
    append("Prefer", {{{"PreferID", "AdminSecLevel"}, {"PreferValue", "2047"}},
                      {{"PreferID", "ManagerSecLevel"}, {"PreferValue", "23"}},
                      {{"PreferID", "EmpSecLevel"}, {"PreferValue", "3"}}});
    // The series names are not always table names: "Emps" counts Employee and "Depts" counts Dept.
    // A row added to the seed needs its series raised too; with a fourth employee, "Emps" would go
    // from 4 to 5, or the next key handed out would repeat an existing one.
    append("NextID", {{{"TableName", "Benefit"}, {"NextID", 2}},
                      {{"TableName", "Depts"}, {"NextID", 3}},
                      {{"TableName", "Emps"}, {"NextID", 4}},
                      {{"TableName", "Fields"}, {"NextID", 2}},
                      {{"TableName", "Reason"}, {"NextID", 4}},
                      {{"TableName", "Users"}, {"NextID", 4}}});
}

}  // namespace holvane
