// The deleted-record twins: made from the schema, opened exclusively, a
// twin that cannot be opened told and the others still opened, all gone when
// the module goes.
#include <gtest/gtest.h>

#include "app/records/data/database_schema.h"
#include "app/records/data/deleted_data_module.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {
namespace {

// Starts the module that makes the deleted-record twins and looks at the result from two sides:
// through the module's own components, and through tables of the fixture's session on the same
// in-memory database. That second view can occupy a twin before the module starts and can see
// whether the twins are gone after it ends. Notices go to a recorder, and the global StartupFailed
// is cleared around each test so that one failed start does not colour the next.
class DeletedDataModuleTest : public ::testing::Test {
protected:
    void SetUp() override { StartupFailed = false; }
    void TearDown() override { StartupFailed = false; }

    // A twin on the in-memory database as the fixture's session sees it.
    std::unique_ptr<zeltra::TZELTRATable> MemoryTable(const std::string& name) const {
        auto table = data_.Table(name);
        table->SetDatabaseName("Memory");
        return table;
    }

    // The order matters: data_ is built from folder_'s path, and being destroyed first it lets go
    // of the folder before that is removed.
    ostest::TempFolder folder_;
    FixtureConnection data_{folder_.Path()};
    NoticeRecorder notices_;
};

std::string Fields(zeltra::TZELTRATable& table) {
    std::string list;
    for (dataset::TField* field : table.Fields())
        list += field->FieldName() + ":" + std::to_string(field->Size()) + ",";
    return list;
}

// Here the schema's side writes 0 for fields that are not strings, while the table's side prints
// the size it reports.
std::string Fields(const TTableSchema& schema) {
    std::string list;
    for (const TFieldSchema& field : schema.Fields)
        list += field.Name + ":" + std::to_string(field.Type == dataset::ftString ? field.Size : 0) + ",";
    return list;
}

TEST_F(DeletedDataModuleTest, EveryTwinIsOpenExclusivelyWithTheFieldsOfTheSchema) {
    {
        TDeletedDataMod deleted(folder_.Path());
        EXPECT_EQ(notices_.TakeInstructions(), "");
        EXPECT_FALSE(StartupFailed);
        for (const TTableSchema& twin : TwinTables()) {
            SCOPED_TRACE(twin.TableName);
            zeltra::TZELTRATable* table = deleted.Table(twin.Component);
            ASSERT_NE(table, nullptr);
            EXPECT_TRUE(table->Active());
            EXPECT_TRUE(table->Exclusive());
            EXPECT_EQ(Fields(*table), Fields(twin));
        }
    }
    for (const TTableSchema& twin : TwinTables())
        EXPECT_FALSE(MemoryTable(twin.TableName)->Exists()) << twin.TableName;
}

TEST_F(DeletedDataModuleTest, ATwinThatCannotBeOpenedIsToldAndTheOthersStillOpen) {
    // Kept open until the test ends, so the module cannot have DeletedDept to itself.
    auto held = MemoryTable("DeletedDept");
    CreateTableFromSchema(*held, TwinOf(*FindSharedTable("Dept")));
    held->Open();
    TDeletedDataMod deleted(folder_.Path());
    const std::vector<std::string> shown = notices_.Take();
    ASSERT_EQ(shown.size(), 1u);
    // Only the text before the first blank line is compared; the engine's own error follows it.
    EXPECT_EQ(
        shown[0].substr(0, shown[0].find("\r\r")),
        "Deleted record file error | Unsuccessful attempt to create the DeletedDept table to be used for "
        "holding deleted records.  Please contact Brantel Computing and inform them of the following error:");
    EXPECT_EQ(shown[0].substr(shown[0].size() - 8), " | 1 | 0");
    EXPECT_TRUE(StartupFailed);
    EXPECT_EQ(notices_.terminateRequests, 1);
    int open = 0;
    for (const TTableSchema& twin : TwinTables()) open += deleted.Table(twin.Component)->Active() ? 1 : 0;
    // Eleven twins less the one held.
    EXPECT_EQ(open, 10);
}

}  // namespace
}  // namespace holvane::recordstest
