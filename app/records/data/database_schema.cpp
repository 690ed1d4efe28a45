/*
 * Holds the field and index layout of the shared tables and the in-memory work tables as data, and
 * turns a layout into a real table. The deleted-record twins are not written out: they are
 * computed from the shared layouts on each request. The shared and work lists are built at their
 * first use and live until the program ends, so pointers and spans into them stay valid. Creating
 * a table goes from its schema through the component's definitions to the engine's create call.
 */
#include "app/records/data/database_schema.h"

#include <algorithm>

#include "engine/components/table_component.h"
#include "engine/components/table_settings.h"

namespace holvane {

using dataset::TIndexOption;
using dataset::TIndexOptions;
using namespace dataset;  // the field types

namespace {

// Large enough for a network user name, a preference's name and value, a
// key-series name: the sizes this program chooses.
constexpr int32_t kUserNameSize = 50;
// The sizes fix the width of the stored columns, so a change here affects only tables made
// afterwards, not files that already exist.
constexpr int32_t kPreferIDSize = 40;
constexpr int32_t kPreferValueSize = 255;
constexpr int32_t kSeriesNameSize = 20;

// The options shared by the primary indexes of the shared tables. The primary index is also the
// one with the empty name, which is how callers select it.
const TIndexOptions kPrimary{TIndexOption::ixPrimary, TIndexOption::ixUnique};
// For names that may occur only once whatever their case: with "Sales" stored, "SALES" is a
// duplicate.
const TIndexOptions kUniqueNoCase{TIndexOption::ixUnique, TIndexOption::ixCaseInsensitive};
const TIndexOptions kNoCase{TIndexOption::ixCaseInsensitive};

// One definition for the column, so that its name and size are the same in each table that has it.
// It is as wide as UserName in Users and is not required, so a row can leave it empty.
TFieldSchema LockedBy() {
    return {std::string(kLockedByField), ftString, kUserNameSize, false};
}

// The order of the entries matters: the main data module makes its components in this order and
// later opens the tables in it. In an index entry the fourth value marks a named index that the
// twin carries too; where it is left out, as for ReasonCode, the index stays with the shared table
// alone.
std::vector<TTableSchema> MakeSharedTables() {
    return {
        {"Dept",
         "tblDepts",
         {{"DeptID", ftInteger, 0, true},
          {"DeptName", ftString, 50},
          {"DeptCode", ftString, 15},
          {"ActiveFlag", ftBoolean},
          {"ManagerID", ftInteger},
          LockedBy()},
         {{"", "DeptID", kPrimary}, {"DeptName", "DeptName", kUniqueNoCase, true}},
         "DeletedDept"},
        {"Reason",
         "tblReasons",
         {{"ReasonID", ftInteger, 0, true},
          {"Reason", ftString, 30},
          {"ReasonCode", ftString, 1},
          {"ActiveFlag", ftBoolean},
          {"PaidFlag", ftBoolean},
          {"OvertimeFlag", ftBoolean},
          {"PolicyFlag", ftBoolean},
          {"DisplayColor", ftInteger},
          LockedBy()},
         {{"", "ReasonID", kPrimary},
          {"ReasonName", "Reason", kUniqueNoCase, true},
          {"ReasonCode", "ReasonCode", kNoCase}},
         "DeletedReason"},
        {"Prefer",
         "tblPreferences",
         {{"PreferID", ftString, kPreferIDSize}, {"PreferValue", ftString, kPreferValueSize}, LockedBy()},
         {{"", "PreferID", kPrimary}},
         ""},
        {"BenefitPolicy",
         "tblBenefit",
         {{"PolicyID", ftInteger, 0, true},
          {"PolicyName", ftString, 30},
          {"ReasonID", ftInteger},
          {"DefaultPolicy", ftBoolean},
          {"AccrualCode", ftString, 1},
          {"ValidateCode", ftString, 1},
          LockedBy(),
          {"RateIncrease", ftString, 1}},
         {{"", "PolicyID", kPrimary}, {"PolicyName", "ReasonID;PolicyName", kUniqueNoCase, true}},
         "DeletedBenefit"},
        // Its record class never names a LockedBy column; the lock protocol
        // treats its rows as locked by the caller.
        {"BenefitDetail",
         "tblBenefitDetail",
         {{"PolicyID", ftInteger, 0, true},
          {"StartMonths", ftSmallint, 0, true},
          {"DisplayStartPeriod", ftString, 1},
          {"EndMonths", ftSmallint},
          {"DisplayEndPeriod", ftString, 1},
          {"EarnedHours", ftFloat},
          {"DisplayEarnedHours", ftFloat},
          {"DisplayEarnedPeriod", ftString, 1},
          {"CarryOverHours", ftFloat},
          {"MaximumHours", ftFloat}},
         {{"", "PolicyID;StartMonths", kPrimary}},
         "DeletedBenefitDetail"},
        {"Holvane",
         "tblHolvane",
         {{"EmpID", ftInteger, 0, true},
          {"WeekDate", ftDate, 0, true},
          {"ReasonID", ftInteger, 0, true},
          {"Hours", ftFloat},
          {"Comments", ftMemo},
          {"RecType", ftString, 1},
          {"ApprovedBy", ftString, 10},
          {"ApprovedWhen", ftDateTime},
          LockedBy()},
         {{"", "EmpID;WeekDate;ReasonID", kPrimary}, {"DateReason", "WeekDate;ReasonID", kNoCase}},
         "DeletedHolvane"},
        {"Field",
         "tblFields",
         {{"FieldID", ftInteger, 0, true},
          {"FieldDesc", ftString, 30},
          {"ActiveFlag", ftBoolean},
          LockedBy()},
         {{"", "FieldID", kPrimary}, {"FieldName", "FieldDesc", kUniqueNoCase, true}},
         "DeletedField"},
        {"NextID",
         "tblNextID",
         {{"TableName", ftString, kSeriesNameSize}, {"NextID", ftInteger}},
         {{"", "TableName", kPrimary}},
         ""},
        {"Employee",
         "tblEmps",
         {{"EmpID", ftInteger},
          {"LastName", ftString, 30},
          {"FirstName", ftString, 20},
          {"StartDate", ftDate},
          {"EndDate", ftDate},
          {"ActiveFlag", ftBoolean},
          {"EligibleFlag", ftBoolean},
          {"EmpCode", ftString, 15},
          {"DeptID", ftInteger},
          {"Position", ftString, 30},
          {"Comments", ftMemo},
          LockedBy()},
         {{"", "EmpID", kPrimary},
          {"EmpName", "LastName;FirstName", kNoCase, true},
          {"EmpCode", "EmpCode", kNoCase}},
         "DeletedEmployee"},
        {"EmpAccrual",
         "tblEmpAccrual",
         {{"EmpID", ftInteger, 0, true},
          {"ReasonID", ftInteger, 0, true},
          {"AccruedHours", ftFloat},
          {"AccrualDate", ftDate},
          LockedBy()},
         {{"", "EmpID;ReasonID", kPrimary}},
         "DeletedEmpAccrual"},
        {"EmpField",
         "tblEmpField",
         {{"EmpID", ftInteger, 0, true},
          {"FieldID", ftInteger, 0, true},
          {"FieldValue", ftString, 30},
          LockedBy()},
         {{"", "EmpID;FieldID", kPrimary}},
         "DeletedEmpField"},
        {"EmpBenefit",
         "tblEmpBenefit",
         {{"EmpID", ftInteger, 0, true}, {"ReasonID", ftInteger}, {"PolicyID", ftInteger}, LockedBy()},
         {{"", "EmpID;ReasonID", kPrimary}},
         "DeletedEmpBenefit"},
        {"Users",
         "tblUsers",
         {{"UserID", ftInteger, 0, true},
          {"UserName", ftString, kUserNameSize},
          {"UserAccess", ftString, 1},
          {"EmpID", ftInteger},
          LockedBy()},
         {{"", "UserID", kPrimary}, {"UserName", "UserName", kUniqueNoCase, true}},
         "DeletedUsers"},
    };
}

// The order in which the deleted-records module makes its twins.
constexpr std::string_view kTwinCreationOrder[] = {
    "Dept",     "Reason",     "Holvane",    "Field",    "BenefitPolicy", "BenefitDetail",
    "Employee", "EmpAccrual", "EmpBenefit", "EmpField", "Users",
};

}  // namespace

// The list is built once, at the first call. It must not be rebuilt or changed later, because
// FindSharedTable hands out pointers into it.
std::span<const TTableSchema> SharedTables() {
    static const std::vector<TTableSchema> tables = MakeSharedTables();
    return tables;
}

// The comparison respects case, so "dept" finds nothing while "Dept" finds its schema. The pointer
// belongs to the static list and must not be deleted.
const TTableSchema* FindSharedTable(std::string_view tableName) {
    for (const TTableSchema& schema : SharedTables())
        if (schema.TableName == tableName) return &schema;
    return nullptr;
}

// Meant for a schema with a TwinName, since that becomes the table name. For Dept the result is
// DeletedDept in the component tblDeptsDelete, and its own TwinName is empty because a twin has no
// twin.
TTableSchema TwinOf(const TTableSchema& shared) {
    TTableSchema twin{shared.TwinName, shared.Component + "Delete", {}, {}, ""};
    // Field order is kept. Dept has six fields; without LockedBy five remain, and DeletedBy makes
    // six again. BenefitDetail has no LockedBy, so its ten fields become eleven.
    for (const TFieldSchema& field : shared.Fields)
        if (field.Name != kLockedByField) twin.Fields.push_back(field);
    // DeletedBy comes last, after the copied fields, so those keep their order from the shared
    // table.
    twin.Fields.push_back({std::string(kDeletedByField), ftString, kDeletedBySize, false});
    // Reason shows the choice: its primary index has an empty name and ReasonName is marked, so
    // both are copied, while ReasonCode is neither and is dropped.
    for (const TIndexSchema& index : shared.Indexes)
        if (index.Name.empty() || index.InTwin) twin.Indexes.push_back(index);
    return twin;
}

// Returns new copies at each call, which the caller owns. Prefer and NextID do not appear because
// they have no twin.
std::vector<TTableSchema> TwinTables() {
    std::vector<TTableSchema> twins;
    // The lookup result is used without a null check, so each name in kTwinCreationOrder must
    // match a TableName of the shared list exactly. Renaming a shared table means changing it
    // there as well.
    for (std::string_view name : kTwinCreationOrder) twins.push_back(TwinOf(*FindSharedTable(name)));
    return twins;
}

// These have neither a component name nor a twin. MemAccrue also has no index at all, so code that
// makes a table from a schema must accept an empty index list.
std::span<const TTableSchema> WorkTables() {
    static const std::vector<TTableSchema> tables = {
        {"MemHolvane",
         "",
         {{"ReasonID", ftInteger, 0, true},
          {"WeekDate", ftDate, 0, true},
          {"EmpID", ftInteger, 0, true},
          {"Hours", ftFloat}},
         {{"", "ReasonID;WeekDate;EmpID", {TIndexOption::ixPrimary, TIndexOption::ixCaseInsensitive}}},
         ""},
        {"MemAccrue",
         "",
         {{"YearNo", ftInteger}, {"MonthNo", ftInteger}, {"Hours", ftFloat}, {"RecCount", ftInteger}},
         {},
         ""},
    };
    return tables;
}

// Changes only the definitions held by the component; no table is made or altered until
// CreateTable runs. Both lists are cleared first, so a component used for one table after another
// does not carry fields or indexes over from the previous one.
void ApplyTableSchema(zeltra::TZELTRATable& table, const TTableSchema& schema) {
    table.FieldDefs().Clear();
    // Fields are added in schema order, which becomes their order in the table.
    for (const TFieldSchema& field : schema.Fields)
        table.FieldDefs().Add(field.Name, field.Type, field.Size, field.Required);
    table.IndexDefs().Clear();
    for (const TIndexSchema& index : schema.Indexes)
        table.IndexDefs().Add(index.Name, index.Fields, index.Options);
}

// The definitions must be in place before CreateTable, which makes the table from them.
void CreateTableFromSchema(zeltra::TZELTRATable& table, const TTableSchema& schema) {
    ApplyTableSchema(table, schema);
    table.CreateTable(zeltra::TTableSettings{});
}

}  // namespace holvane
