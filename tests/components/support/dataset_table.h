#pragma once
// A dataset over one table of a database component, as dataset tests need
// one before the table component exists, and the making of such tables.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "components/support/component_fixture.h"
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

// Makes Table with the fields, the first one its unique primary index, and
// the secondary indexes.
void CreateTable(TZELTRADatabase& database, const std::string& table, std::vector<TFieldDefinition> fields,
                 std::vector<TIndexDescriptor> secondary = {});

// A component test with a database component open on a fresh folder.
class DatasetTest : public ComponentTest {
protected:
    void SetUp() override;
    void TearDown() override;

    ostest::TempFolder folder_;
    std::unique_ptr<TZELTRADatabase> database_;
};

}  // namespace zeltra::componenttest
