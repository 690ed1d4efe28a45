#pragma once
// The fixture of table component tests. Header only: only the test programs,
// not the helper programs that share the support files, know where the
// helper programs are.
#include <memory>
#include <string>

#include "components/support/dataset_table.h"
#include "engine/components/table_component.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"

namespace zeltra::componenttest {

// A component test of table components in the database "Holvane", with
// another process as a second user of its folder.
class TableTest : public DatasetTest {
protected:
    void TearDown() override {
        other_.reset();
        DatasetTest::TearDown();
    }
    std::unique_ptr<TZELTRATable> NewTable(const std::string& name, const std::string& database = "Holvane") {
        auto table = std::make_unique<TZELTRATable>(nullptr);
        table->SetDatabaseName(database);
        table->SetTableName(name);
        return table;
    }
    // Started on first use, with the folder open.
    ostest::HelperProcess& Other() {
        if (!other_) {
            other_ = std::make_unique<ostest::HelperProcess>(fixtures::HelperPath("component_user"));
            EXPECT_EQ(other_->Ask("open " + folder_.Path()), "ok");
        }
        return *other_;
    }

    std::unique_ptr<ostest::HelperProcess> other_;
};

}  // namespace zeltra::componenttest
