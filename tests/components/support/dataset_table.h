#pragma once
// A dataset over one table of a database component, as dataset tests need
// one before the table component exists, and the making of such tables.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "components/support/component_fixture.h"
#include "engine/components/table_component.h"
#include "engine/components/zeltra_dataset.h"
#include "engine/cursor/data_cursor.h"
#include "support/temp_folder.h"

namespace zeltra::componenttest {

class TTestTable : public TZELTRADataSet {
public:
    TTestTable(TZELTRADatabase& database, std::string table);
    ~TTestTable() override;

    using TZELTRADataSet::ActiveBuffer;
    using TZELTRADataSet::DeactivateFilters;

protected:
    std::unique_ptr<TDataCursor> CreateCursor() override;

private:
    TZELTRADatabase& database_;
    std::string table_;
};

// Makes Table with the fields, the unique primary index on the fields of
// PrimaryFields, and the secondary indexes.
void CreateTable(TZELTRADatabase& database, const std::string& table, std::vector<TFieldDefinition> fields,
                 std::vector<TIndexDescriptor> secondary = {}, std::vector<int16_t> primaryFields = {1});

// Absence, the rows the filter texts of the program are tried on:
//   EmpID  Name   DeletedBy  EligibleFlag  Days   (Notes: a memo, empty)
//   1      Adams  E12        True          5
//   2      Brown  NULL       False         3
//   3      Clark  E12        True          7
//   4      Davis  NULL       True          3
//   5      Evans  E7         False         1
// Primary index on EmpID; "EmpName" on Name, case-insensitive.
void CreateAbsenceTable(TZELTRADatabase& database);
// Restricts Table to the rows whose first index field lies from From to To.
void ApplyIntegerRange(TZELTRATable& table, const std::string& field, int32_t from, int32_t to);
// The EmpID of every row the dataset shows, from its first, joined by ",";
// the dataset ends on its last row.
std::string EmpIDs(TZELTRADataSet& dataSet);

// A component test with a database component open on a fresh folder.
class DatasetTest : public ComponentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ostest::TempFolder folder_;
    std::unique_ptr<TZELTRADatabase> database_;
};

// A dataset test on the table Absence, open in table_.
class AbsenceTest : public DatasetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    int32_t EmpID() const;

    std::unique_ptr<TTestTable> table_;
};

}  // namespace zeltra::componenttest
