// Tables of an older release brought up to the present structure, each
// missing item once, and left alone when they are up to date.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/records/data/database_schema.h"
#include "app/records/data/sample_data.h"
#include "app/records/data/table_fix.h"
#include "app/ui/application_globals.h"
#include "engine/components/definitions.h"
#include "engine/components/engine_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/data_module_fixture.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {
namespace {

// The shared table as an older release made it: without the named fields
// and indexes, with fields resized.
TTableSchema OlderTable(const std::string& name, std::vector<std::string> droppedFields,
                      std::vector<std::string> droppedIndexes,
                      std::vector<std::pair<std::string, int32_t>> sizes = {}) {
    // This is a copy of the shared schema, so dropping and resizing below leave the present
    // structure that the fix works towards unchanged.
    TTableSchema schema = *FindSharedTable(name);
    std::erase_if(schema.Fields, [&](const TFieldSchema& field) {
        return std::ranges::find(droppedFields, field.Name) != droppedFields.end();
    });
    // Dropping a field does not drop the indexes built on it. A caller that removes an indexed
    // field has to name those indexes too, as the test without FirstName does with EmpName.
    std::erase_if(schema.Indexes, [&](const TIndexSchema& index) {
        return std::ranges::find(droppedIndexes, index.Name) != droppedIndexes.end();
    });
    for (auto& [field, size] : sizes)
        for (TFieldSchema& each : schema.Fields)
            if (each.Name == field) each.Size = size;
    return schema;
}

// Replaces the folder's tables with the older ones, keeping their seeded rows.
void MakeOlder(FixtureConnection& data, const std::vector<TTableSchema>& older) {
    // Each table is deleted and created again under its own name, so it starts out empty.
    for (const TTableSchema& schema : older) {
        auto table = data.Table(schema.TableName);
        table->DeleteTable();
        CreateTableOf(kFixtureSession, kFixtureDatabase, schema);
    }
    // Each list passed in this file includes Employee, so that table is empty here and key 1 is
    // free. The row gives the tests data that has to survive a restructuring.
    AppendRows(kFixtureSession, kFixtureDatabase, "Employee", {{{"EmpID", 1}, {"LastName", "Adams"}}});
}

const std::vector<TTableSchema>& OldRelease() {
    // Built on the first call and then shared by the tests, which only read it.
    static const std::vector<TTableSchema> tables = {
        OlderTable("BenefitPolicy", {"RateIncrease"}, {"PolicyName"}),
        OlderTable("Employee", {}, {"EmpName", "EmpCode"}, {{"LastName", 25}, {"FirstName", 25}}),
        OlderTable("Dept", {}, {"DeptName"}),
        OlderTable("Users", {}, {"UserName"}),
    };
    return tables;
}

class TableFixTest : public SharedDataTest {
protected:
    int32_t Fix(const std::string& table) { return FixTable(kFixtureSession, kFixtureDatabase, table); }
    zeltra::TZELTRAFieldDef& FieldDef(const std::string& table, const std::string& field) {
        // The definition returned belongs to the table component, so the component is kept in
        // tables_ to keep the reference valid. Each call makes a new component and therefore reads
        // the structure as it is after the latest fix.
        tables_.push_back(data_->Table(table));
        tables_.back()->FieldDefs().Update();
        return tables_.back()->FieldDefs().Find(field);
    }

    NoticeRecorder notices_;
    std::vector<std::unique_ptr<zeltra::TZELTRATable>> tables_;
};

// The counts follow from OldRelease. BenefitPolicy lacks a field and an index, which makes 2.
// Employee lacks two indexes and has two name fields of the wrong size, yet the total is 3,
// because both fields are resized in one restructuring. Reason and Prefer were not aged and need
// 0.
TEST_F(TableFixTest, EachMissingItemIsAddedOnceAndASecondFixChangesNothing) {
    MakeOlder(*data_, OldRelease());
    struct Case {
        const char* table;
        int32_t restructurings;
    } cases[] = {{"BenefitPolicy", 2}, {"Employee", 3}, {"Dept", 1},
                 {"Users", 1},         {"Reason", 0},   {"Prefer", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Fix(c.table), c.restructurings) << c.table;
        EXPECT_EQ(Fix(c.table), 0) << c.table;
    }
    const zeltra::TZELTRAFieldDef& rate = FieldDef("BenefitPolicy", "RateIncrease");
    EXPECT_EQ(rate.FieldNo(), 8);
    EXPECT_EQ(rate.Size(), 1);
    EXPECT_EQ(FieldDef("Employee", "LastName").Size(), 30);
    // The first name shrinks from 25 to 20 in the same step that widens the last name from 25 to
    // 30.
    EXPECT_EQ(FieldDef("Employee", "FirstName").Size(), 20);
    auto employees = data_->OpenTable("Employee");
    EXPECT_EQ(employees->FieldByName("LastName").AsString(), "Adams");
    employees->SetIndexName("EmpName");
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

// The size of LastName alone decides whether the name fields are resized. Here it is already 30,
// so FirstName stays at 25, although the test above brings it from 25 down to 20.
TEST_F(TableFixTest, ALastNameOfThirtyIsLeftAloneWhateverTheFirstName) {
    MakeOlder(*data_, {OlderTable("Employee", {}, {}, {{"FirstName", 25}})});
    EXPECT_EQ(Fix("Employee"), 0);
    EXPECT_EQ(FieldDef("Employee", "FirstName").Size(), 25);
}

TEST_F(TableFixTest, AnEmployeeTableWithoutANameFieldIsToldAndTheFixGoesOn) {
    MakeOlder(*data_, {OlderTable("Employee", {"FirstName"}, {"EmpName"})});
    // The name index it goes on to add needs the field: the opening loop gets that error.
    EXPECT_THROW(Fix("Employee"), rtl::EDatabaseError);
    EXPECT_EQ(notices_.Take(), std::vector<std::string>{" | Failed to fix Employee name fields. | 4 | 0"});
}

TEST_F(DataModuleTest, OneStartFixesAnOlderReleasesTables) {
    {
        // The inner block ends this connection before the data module starts on the same folder.
        FixtureConnection data(data_.Path());
        MakeOlder(data, OldRelease());
    }
    zeltra::GlobalEngine->SetActive(false);
    Start();
    EXPECT_FALSE(StartupFailed);
    EXPECT_EQ(notices_.TakeInstructions(), "");
    // The module goes first, then the engine is shut down, so the check below reads the tables
    // through a new connection.
    module_.reset();
    zeltra::GlobalEngine->SetActive(false);
    FixtureConnection data(data_.Path());
    // Zero for each shared table shows that the start left nothing to fix, in the aged tables as
    // well as the others.
    for (const TTableSchema& schema : SharedTables())
        EXPECT_EQ(FixTable(kFixtureSession, kFixtureDatabase, schema.TableName), 0) << schema.TableName;
}

}  // namespace
}  // namespace holvane::recordstest
