#include "components/support/dataset_table.h"

#include "cursor/support/cursor_fixture.h"
#include "engine/components/database_component.h"
#include "engine/cursor/maintenance/table_design.h"

namespace zeltra::componenttest {

TTestTable::TTestTable(TZELTRADatabase& database, std::string table)
    : TZELTRADataSet(nullptr), database_(database), table_(std::move(table)) {}

TTestTable::~TTestTable() {
    Destroying();
    Close();
}

std::unique_ptr<TDataCursor> TTestTable::CreateCursor() {
    auto cursor = std::make_unique<TDataCursor>(*database_.CoreDatabase());
    cursor->SetTableName(table_);
    return cursor;
}

void CreateTable(TZELTRADatabase& database, const std::string& table, std::vector<TFieldDefinition> fields,
                 std::vector<TIndexDescriptor> secondary) {
    TDataCursor cursor(*database.CoreDatabase());
    cursor.SetTableName(table);
    cursor.Exclusive = true;
    TTableDesign design;
    design.Fields = std::move(fields);
    design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {1}, true);
    for (const TIndexDescriptor& index : secondary) design.Indexes[++design.IndexCount] = index;
    cursor.CreateTable(design, false);
}

void DatasetTest::SetUp() {
    ComponentTest::SetUp();
    database_ = std::make_unique<TZELTRADatabase>(nullptr);
    database_->SetDatabaseName("Holvane");
    database_->SetDirectory(folder_.Path());
    database_->Open();
}

void DatasetTest::TearDown() {
    database_.reset();
    ComponentTest::TearDown();
}

}  // namespace zeltra::componenttest
