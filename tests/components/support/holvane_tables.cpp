/*
 * Describes the program's shared tables as data and puts these descriptions into a table component
 * as field and index definitions. DefineSharedTable looks a table up by name and passes its schema
 * to Define; DefineTwinTable first alters a copy of the schema to get the "Deleted" variant.
 * Neither creates the table itself. AppendSampleRow then works on any open table, since it goes by
 * the field types and not by the schemas.
 */
#include "components/support/holvane_tables.h"

#include <map>

#include "platform/dataset/fields/field.h"

namespace zeltra::componenttest {

namespace {

using dataset::TFieldType;
using dataset::TIndexOption;
using dataset::TIndexOptions;

// Size is given for strings only and stays 0 for the other types. The order of the members
// matters, because the schemas below fill them by position.
struct TFieldSchema {
    std::string Name;
    TFieldType Type;
    int32_t Size = 0;
    bool Required = false;
};

// Fields holds one or more field names separated by semicolons, as in "WeekDate;ReasonID", in key
// order.
struct TIndexSchema {
    std::string Name;
    std::string Fields;
    bool Unique = false;
};

// The primary index is kept apart from the others because it has no name and gets different
// options in Define.
struct TTableSchema {
    std::vector<TFieldSchema> Fields;
    std::string PrimaryFields;
    // Every named index of the program is case-insensitive.
    std::vector<TIndexSchema> Indexes;
};

// These must stay compile-time constants: AppendSampleRow uses them as case labels.
constexpr TFieldType kInteger = dataset::ftInteger;
constexpr TFieldType kSmallInt = dataset::ftSmallint;
constexpr TFieldType kString = dataset::ftString;
constexpr TFieldType kBoolean = dataset::ftBoolean;
constexpr TFieldType kFloat = dataset::ftFloat;
constexpr TFieldType kDate = dataset::ftDate;
constexpr TFieldType kTimestamp = dataset::ftDateTime;
constexpr TFieldType kMemo = dataset::ftMemo;

// The sizes the program leaves open: a network user name, a preference's
// name and value, a key series' name.
const TFieldSchema kLockedBy{"LockedBy", kString, 30};

// Built once, on the first call, and shared by all later ones; callers get a constant reference
// and must copy a schema before they change it. The field order is that of the table, and
// AppendSampleRow derives its values from it, so moving a field also changes the sample data.
const std::map<std::string, TTableSchema>& SharedTables() {
    static const std::map<std::string, TTableSchema> tables = {
        {"Dept",
         {{{"DeptID", kInteger, 0, true},
           {"DeptName", kString, 50},
           {"DeptCode", kString, 15},
           {"ActiveFlag", kBoolean},
           {"ManagerID", kInteger},
           kLockedBy},
          "DeptID",
          {{"DeptName", "DeptName", true}}}},
        {"Reason",
         {{{"ReasonID", kInteger, 0, true},
           {"Reason", kString, 30},
           {"ReasonCode", kString, 1},
           {"ActiveFlag", kBoolean},
           {"PaidFlag", kBoolean},
           {"OvertimeFlag", kBoolean},
           {"PolicyFlag", kBoolean},
           {"DisplayColor", kInteger},
           kLockedBy},
          "ReasonID",
          {{"ReasonName", "Reason", true}, {"ReasonCode", "ReasonCode"}}}},
        {"Holvane",
         {{{"EmpID", kInteger, 0, true},
           {"WeekDate", kDate, 0, true},
           {"ReasonID", kInteger, 0, true},
           {"Hours", kFloat},
           {"Comments", kMemo},
           {"RecType", kString, 1},
           {"ApprovedBy", kString, 10},
           {"ApprovedWhen", kTimestamp},
           kLockedBy},
          "EmpID;WeekDate;ReasonID",
          {{"DateReason", "WeekDate;ReasonID"}}}},
        {"Field",
         {{{"FieldID", kInteger, 0, true}, {"FieldDesc", kString, 30}, {"ActiveFlag", kBoolean}, kLockedBy},
          "FieldID",
          {{"FieldName", "FieldDesc", true}}}},
        {"BenefitPolicy",
         {{{"PolicyID", kInteger, 0, true},
           {"PolicyName", kString, 30},
           {"ReasonID", kInteger},
           {"DefaultPolicy", kBoolean},
           {"AccrualCode", kString, 1},
           {"ValidateCode", kString, 1},
           kLockedBy,
           {"RateIncrease", kString, 1}},
          "PolicyID",
          {{"PolicyName", "ReasonID;PolicyName", true}}}},
        {"BenefitDetail",
         {{{"PolicyID", kInteger, 0, true},
           {"StartMonths", kSmallInt, 0, true},
           {"DisplayStartPeriod", kString, 1},
           {"EndMonths", kSmallInt},
           {"DisplayEndPeriod", kString, 1},
           {"EarnedHours", kFloat},
           {"DisplayEarnedHours", kFloat},
           {"DisplayEarnedPeriod", kString, 1},
           {"CarryOverHours", kFloat},
           {"MaximumHours", kFloat}},
          "PolicyID;StartMonths",
          {}}},
        {"Employee",
         {{{"EmpID", kInteger},
           {"LastName", kString, 30},
           {"FirstName", kString, 20},
           {"StartDate", kDate},
           {"EndDate", kDate},
           {"ActiveFlag", kBoolean},
           {"EligibleFlag", kBoolean},
           {"EmpCode", kString, 15},
           {"DeptID", kInteger},
           {"Position", kString, 30},
           {"Comments", kMemo},
           kLockedBy},
          "EmpID",
          {{"EmpName", "LastName;FirstName"}, {"EmpCode", "EmpCode"}}}},
        {"EmpAccrual",
         {{{"EmpID", kInteger, 0, true},
           {"ReasonID", kInteger, 0, true},
           {"AccruedHours", kFloat},
           {"AccrualDate", kDate},
           kLockedBy},
          "EmpID;ReasonID",
          {}}},
        {"EmpBenefit",
         {{{"EmpID", kInteger, 0, true}, {"ReasonID", kInteger}, {"PolicyID", kInteger}, kLockedBy},
          "EmpID;ReasonID",
          {}}},
        {"EmpField",
         {{{"EmpID", kInteger, 0, true},
           {"FieldID", kInteger, 0, true},
           {"FieldValue", kString, 30},
           kLockedBy},
          "EmpID;FieldID",
          {}}},
        {"Users",
         {{{"UserID", kInteger, 0, true},
           {"UserName", kString, 50},
           {"UserAccess", kString, 1},
           {"EmpID", kInteger},
           kLockedBy},
          "UserID",
          {{"UserName", "UserName", true}}}},
        {"Prefer", {{{"PreferID", kString, 50}, {"PreferValue", kString, 255}, kLockedBy}, "PreferID", {}}},
        {"NextID", {{{"TableName", kString, 30}, {"NextID", kInteger}}, "TableName", {}}},
    };
    return tables;
}

// Replaces whatever definitions the table component had, so the same component can be defined
// again for another table.
void Define(TZELTRATable& table, const TTableSchema& schema) {
    TZELTRAFieldDefs& fields = table.FieldDefs();
    fields.Clear();
    for (const TFieldSchema& field : schema.Fields)
        fields.Add(field.Name, field.Type, field.Size, field.Required);
    TZELTRAIndexDefs& indexes = table.IndexDefs();
    indexes.Clear();
    // The primary index has an empty name and is always unique. It isn't case-insensitive, unlike
    // the named ones, which matters for string keys such as PreferID.
    indexes.Add("", schema.PrimaryFields, TIndexOptions{TIndexOption::ixPrimary, TIndexOption::ixUnique});
    for (const TIndexSchema& index : schema.Indexes) {
        TIndexOptions options{TIndexOption::ixCaseInsensitive};
        // Uniqueness is the one option that varies: ReasonName gets it, ReasonCode doesn't, so
        // several reasons may share a code.
        if (index.Unique) options.Include(TIndexOption::ixUnique);
        indexes.Add(index.Name, index.Fields, options);
    }
}

}  // namespace

// A list of its own because the map sorts its names and would lose this order. Each name must also
// be a key of the map, or DefineSharedTable raises on it; a new table belongs in both.
const std::vector<std::string>& SharedTableNames() {
    static const std::vector<std::string> names = {
        "Dept",       "Reason",     "Holvane",  "Field", "BenefitPolicy", "BenefitDetail", "Employee",
        "EmpAccrual", "EmpBenefit", "EmpField", "Users", "Prefer",        "NextID"};
    return names;
}

// The pairs are written out because the names don't follow one pattern: the twin of BenefitPolicy
// is DeletedBenefit. Prefer and NextID have no twin.
const std::vector<TTwinTable>& TwinTables() {
    static const std::vector<TTwinTable> twins = {{"DeletedDept", "Dept"},
                                                  {"DeletedReason", "Reason"},
                                                  {"DeletedHolvane", "Holvane"},
                                                  {"DeletedField", "Field"},
                                                  {"DeletedBenefit", "BenefitPolicy"},
                                                  {"DeletedBenefitDetail", "BenefitDetail"},
                                                  {"DeletedEmployee", "Employee"},
                                                  {"DeletedEmpAccrual", "EmpAccrual"},
                                                  {"DeletedEmpBenefit", "EmpBenefit"},
                                                  {"DeletedEmpField", "EmpField"},
                                                  {"DeletedUsers", "Users"}};
    return twins;
}

// An unknown name raises std::out_of_range before the table's definitions are touched.
void DefineSharedTable(TZELTRATable& table, const std::string& name) {
    Define(table, SharedTables().at(name));
}

void DefineTwinTable(TZELTRATable& table, const TTwinTable& twin) {
    // A copy, so the changes below don't reach the shared schema that later calls read.
    TTableSchema schema = SharedTables().at(twin.SharedName);
    // LockedBy goes and DeletedBy is added at the end, whatever the place of the first. In
    // BenefitPolicy, where LockedBy is second to last, the twin ends with RateIncrease, DeletedBy.
    // BenefitDetail has no LockedBy and simply gains a field.
    std::erase_if(schema.Fields, [](const TFieldSchema& field) { return field.Name == "LockedBy"; });
    if (twin.SharedName == "Employee") schema.Fields.front().Required = false;
    schema.Fields.push_back({"DeletedBy", kString, 30});
    // These three indexes are left out of the twins, the others stay: DeletedReason keeps
    // ReasonName, DeletedEmployee keeps EmpName, and DeletedHolvane is left with its primary index
    // alone.
    std::erase_if(schema.Indexes, [](const TIndexSchema& index) {
        return index.Name == "ReasonCode" || index.Name == "DateReason" || index.Name == "EmpCode";
    });
    Define(table, schema);
}

// Fills every field with a value worked out from the key and the field's position, so a test can
// predict a row without a list of its values. The table must be open, and each key may be used
// once per table, because the first field usually is the primary key or its start.
void AppendSampleRow(TZELTRATable& table, int32_t key) {
    table.Append();
    for (int32_t i = 0; i < table.Fields().Count(); ++i) {
        dataset::TField& field = *table.Fields().Fields(i);
        // The step of 100 keeps fields of one row apart for keys below 100. Key 3 in Dept gives
        // DeptID 3, DeptName "N103", DeptCode "N203" and ManagerID 403. References between tables
        // don't match up: key 3 in Holvane gets ReasonID 203, not 3.
        const int32_t value = key + 100 * i;
        switch (field.DataType()) {
            case kInteger:
            case kSmallInt:
                field.SetAsInteger(value);
                break;
            case kFloat:
                // A half is exact in binary, so the value can be compared for equality after it is
                // read back.
                field.SetAsFloat(value + 0.5);
                break;
            case kDate:
                field.SetAsDateTime(46023 + value);
                break;
            case kTimestamp:
                // The fraction gives the timestamp a time of day, which the plain date above
                // lacks, so a lost time part would show.
                field.SetAsDateTime(46023 + value + 0.25);
                break;
            case kBoolean:
                // True for odd keys, and the same in every boolean field of the row.
                field.SetAsBoolean(key % 2 == 1);
                break;
            case kMemo:
                // Uses the key and not the value, so the text doesn't depend on where the memo
                // stands.
                field.SetAsString("Note " + std::to_string(key));
                break;
            default:
                // Short strings have no room for the letter and are cut to size: ReasonCode, size
                // 1 at position 2, gets "2" from 203. Every key below 100 gives that same code,
                // which works only because the index on it isn't unique.
                field.SetAsString((field.Size() < 6 ? "" : "N") +
                                  std::to_string(value).substr(0, field.Size()));
        }
    }
    table.Post();
}

}  // namespace zeltra::componenttest
