// The tables made from the schema are the tables the program expects: the
// fields in order with their types and sizes, the twins derived from them,
// and the indexes that refuse or allow equal names.
#include <gtest/gtest.h>

#include "app/records/data/database_schema.h"
#include "app/records/data/sample_data.h"
#include "platform/dataset/fields/field.h"
#include "records/support/shared_data.h"
#include "support/engine_error_code.h"

namespace holvane::recordstest {
namespace {

// Holds the schema against the tables made from it by turning both into text, Name:Size for each
// field in order, so that one comparison covers names, order and sizes and a failure prints both
// lists. The shared tables are read through an open connection, while the twins are checked on the
// derived schema alone, without a database. The last test goes through the engine, as only an
// insert shows whether an index refuses a name.
std::string FieldList(const TTableSchema& schema) {
    std::string list;
    for (const TFieldSchema& field : schema.Fields)
        list += (list.empty() ? "" : ",") + field.Name + ":" + std::to_string(field.Size);
    return list;
}

// A field that is not a string is written with size 0, so its schema entry must carry 0 too:
// PolicyID gives PolicyID:0.
std::string FieldList(zeltra::TZELTRATable& table) {
    std::string list;
    for (dataset::TField* field : table.Fields())
        list += (list.empty() ? "" : ",") + field->FieldName() + ":" +
                std::to_string(field->DataType() == dataset::ftString ? field->Size() : 0);
    return list;
}

TEST_F(SharedDataTest, EverySharedTableOpensWithTheFieldsOfItsSchema) {
    for (const TTableSchema& schema : SharedTables()) {
        SCOPED_TRACE(schema.TableName);
        auto table = data_->OpenTable(schema.TableName);
        EXPECT_EQ(FieldList(*table), FieldList(schema));
        table->IndexDefs().Update();
        for (const TIndexSchema& index : schema.Indexes) {
            // The primary index has no name to be found by.
            if (index.Name.empty()) continue;
            EXPECT_NO_THROW(table->IndexDefs().Find(index.Name)) << index.Name;
        }
    }
}

TEST(DatabaseSchema, TwinsHoldTheirTablesFieldsWithoutLockedByThenDeletedBy) {
    const std::vector<TTableSchema> twins = TwinTables();
    ASSERT_EQ(twins.size(), 11u);
    EXPECT_EQ(twins.front().TableName, "DeletedDept");
    EXPECT_EQ(twins.back().TableName, "DeletedUsers");
    const TTableSchema benefit = TwinOf(*FindSharedTable("BenefitPolicy"));
    EXPECT_EQ(benefit.Component, "tblBenefitDelete");
    EXPECT_EQ(
        FieldList(benefit),
        "PolicyID:0,PolicyName:30,ReasonID:0,DefaultPolicy:0,AccrualCode:1,ValidateCode:1,RateIncrease:1,"
        "DeletedBy:30");
    struct Case {
        const char* table;
        const char* indexes;
    } cases[] = {
        {"Reason", ",ReasonName"}, {"Holvane", ""}, {"Employee", ",EmpName"}, {"Users", ",UserName"}};
    // A nameless index at the front adds nothing and a named one adds a comma and its name, so ""
    // followed by "ReasonName" gives ",ReasonName".
    for (const Case& c : cases) {
        std::string names;
        for (const TIndexSchema& index : TwinOf(*FindSharedTable(c.table)).Indexes)
            names += (names.empty() && index.Name.empty() ? "" : ",") + index.Name;
        EXPECT_EQ(names, c.indexes) << c.table;
    }
}

TEST_F(SharedDataTest, DepartmentNamesCollideWhateverTheirCaseEmployeeNamesDoNot) {
    EXPECT_EQ(
        ostest::EngineErrorCodeOf([] {
            // DeptID 7 is a fresh key, which leaves the name as the cause of the refusal.
            AppendRows(kFixtureSession, kFixtureDatabase, "Dept", {{{"DeptID", 7}, {"DeptName", "SALES"}}});
        }),
        9729);
    EXPECT_EQ(ostest::EngineErrorCodeOf([] {
                  AppendRows(kFixtureSession, kFixtureDatabase, "Employee",
                             {{{"EmpID", 7}, {"LastName", "ADAMS"}, {"FirstName", "ann"}}});
              }),
              0);
}

}  // namespace
}  // namespace holvane::recordstest
