/*
 * Builds real tables for dataset tests and opens datasets on them without the table component.
 * CreateTable works straight on a core cursor, and CreateAbsenceTable then fills its table through
 * TTestTable, which hands its own cursor to the dataset base. The fixtures stack up from component
 * to database to table, and each is taken down in the reverse order, because a TTestTable keeps a
 * reference to its database.
 */
#include "components/support/dataset_table.h"

#include "cursor/support/cursor_fixture.h"
#include "engine/components/database_component.h"
#include "engine/cursor/maintenance/table_design.h"
#include "platform/dataset/fields/field.h"

namespace zeltra::componenttest {

TTestTable::TTestTable(TZELTRADatabase& database, std::string table)
    : TZELTRADataSet(nullptr), database_(database), table_(std::move(table)) {}

// Closed here, while this class is still whole: once the base destructor runs, virtual calls no
// longer reach the overrides of this class.
TTestTable::~TTestTable() {
    Destroying();
    Close();
}

// Opening the database component first makes sure that there is a core database to build the
// cursor on.
std::unique_ptr<TDataCursor> TTestTable::CreateCursor() {
    database_.Open();
    auto cursor = std::make_unique<TDataCursor>(*database_.CoreDatabase());
    cursor->SetTableName(table_);
    return cursor;
}

// The database must already be open, since its core database is used directly.
void CreateTable(TZELTRADatabase& database, const std::string& table, std::vector<TFieldDefinition> fields,
                 std::vector<TIndexDescriptor> secondary, std::vector<int16_t> primaryFields) {
    TDataCursor cursor(*database.CoreDatabase());
    cursor.SetTableName(table);
    cursor.Exclusive = true;
    TTableDesign design;
    design.Fields = std::move(fields);
    // Key positions count from 1: primaryFields {1, 3} puts field 1 in position 1 and field 3 in
    // position 2.
    TIndexDescriptor primary = cursortest::Index("", {}, true);
    for (std::size_t k = 0; k < primaryFields.size(); ++k)
        primary.SetKeyFieldNo(static_cast<int32_t>(k + 1), primaryFields[k]);
    design.Indexes[kPrimaryIndexSlot] = primary;
    // The count goes up before it is used, so each secondary index lands in the slot after the
    // last one counted.
    for (const TIndexDescriptor& index : secondary) design.Indexes[++design.IndexCount] = index;
    cursor.CreateTable(design, false);
}

void CreateAbsenceTable(TZELTRADatabase& database) {
    using cursortest::Field;
    TIndexDescriptor byName = cursortest::Index("EmpName", {2});
    byName.SetCaseInsensitive(true);
    CreateTable(
        database, "Absence",
        {Field(1, "EmpID", fieldtype::Integer), Field(2, "Name", fieldtype::String, 20),
         Field(3, "DeletedBy", fieldtype::String, 30), Field(4, "EligibleFlag", fieldtype::Boolean),
         Field(5, "Days", fieldtype::Integer), Field(6, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)},
        {byName});
    struct Row {
        int32_t id;
        const char* name;
        const char* deletedBy;
        bool eligible;
        int32_t days;
    };
    // Tests rely on these numbers: Days below 4 matches rows 2, 4 and 5, for instance.
    const Row rows[] = {{1, "Adams", "E12", true, 5},
                        {2, "Brown", nullptr, false, 3},
                        {3, "Clark", "E12", true, 7},
                        {4, "Davis", nullptr, true, 3},
                        {5, "Evans", "E7", false, 1}};
    TTestTable table(database, "Absence");
    table.Open();
    for (const Row& row : rows) {
        table.Append();
        table.FieldByName("EmpID").SetAsInteger(row.id);
        table.FieldByName("Name").SetAsString(row.name);
        // A field that is never set stays NULL, which differs from an empty string.
        if (row.deletedBy != nullptr) table.FieldByName("DeletedBy").SetAsString(row.deletedBy);
        table.FieldByName("EligibleFlag").SetAsBoolean(row.eligible);
        table.FieldByName("Days").SetAsInteger(row.days);
        table.Post();
    }
}

// Each end of the range is filled in like a record and posted; neither limits the rows until
// ApplyRange.
void ApplyIntegerRange(TZELTRATable& table, const std::string& field, int32_t from, int32_t to) {
    table.SetRangeStart();
    table.FieldByName(field).SetAsInteger(from);
    table.Post();
    table.SetRangeEnd();
    table.FieldByName(field).SetAsInteger(to);
    table.Post();
    table.ApplyRange();
}

std::string EmpIDs(TZELTRADataSet& dataSet) {
    std::string ids;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        ids += (ids.empty() ? "" : ",") + dataSet.FieldByName("EmpID").AsString();
    return ids;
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

void AbsenceTest::SetUp() {
    DatasetTest::SetUp();
    CreateAbsenceTable(*database_);
    table_ = std::make_unique<TTestTable>(*database_, "Absence");
    table_->Open();
}

void AbsenceTest::TearDown() {
    // The table must go before the database it refers to.
    table_.reset();
    DatasetTest::TearDown();
}

int32_t AbsenceTest::EmpID() const {
    return table_->FieldByName("EmpID").AsInteger();
}

}  // namespace zeltra::componenttest
