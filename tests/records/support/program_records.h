#pragma once
// The program's two data modules on a seeded data folder, as the record
// classes meet them: the module globals set, the current user named, the
// messages recorded; and a way to see every row of both databases.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/records/data/deleted_data_module.h"
#include "app/records/base/item_sinks.h"
#include "records/support/data_module_fixture.h"

namespace zeltra {
class TZELTRATable;
}

namespace holvane::recordstest {

// The network user name of the test's run.
inline constexpr const char* kRunUser = "ann";

class ProgramRecordsTest : public DataModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A table component of either module by name ("tblBenefit", "tblBenefitDelete").
    zeltra::TZELTRATable& Component(const std::string& name) const;
    // Every row of the component's table in primary-key order, one line
    // each ("PolicyID=1|PolicyName=Standard|..."); the component's index and
    // filter are given back.
    std::string Rows(const std::string& component) const;
    // The rows of every shared table and every twin.
    std::string Everything() const;
    // No transaction, filter or exclusive use left behind by a record
    // operation, and the reasons open for the day list.
    void ExpectNothingLeftOpen() const;

    std::unique_ptr<TDeletedDataMod> deleted_;
};

// Stands in for a list or combo box: the items and their keys.
class RecordListRecorder : public IListSink {
public:
    explicit RecordListRecorder(bool comboBox = false) : comboBox_(comboBox) {}
    void Clear() override { items.clear(); }
    void Add(const std::string& text, int32_t key) override { items.emplace_back(text, key); }
    bool IsComboBox() const override { return comboBox_; }

    std::vector<std::pair<std::string, int32_t>> items;

private:
    bool comboBox_;
};

}  // namespace holvane::recordstest
