#pragma once
// The program's two data modules started on the seeded data folder, as the
// records find them while the program runs (HolvaneDataMod set), with the
// user "ann" (employee Adams, department 1) and the date and hour formats
// "mm/dd/yyyy" and "#,##0.0". Helpers read and write rows directly, past
// the records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/records/data/deleted_data_module.h"
#include "app/records/base/item_sinks.h"
#include "platform/dataset/values/variant.h"
#include "platform/rtl/date_time.h"
#include "records/support/data_module_fixture.h"

namespace zeltra {
class TZELTRATable;
}

namespace holvane::recordstest {

inline constexpr const char* kAnn = "ann";

rtl::TDateTime July(int day);

class RunningProgramTest : public DataModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    zeltra::TZELTRATable& Live(const std::string& component) const;
    zeltra::TZELTRATable& Twin(const std::string& component) const;
    // The rows of the table in primary-key order, each as its fields' texts
    // joined by "|" (null fields empty).
    std::vector<std::string> Rows(const std::string& component, const std::vector<std::string>& fields) const;
    std::vector<std::string> TwinRows(const std::string& component,
                                      const std::vector<std::string>& fields) const;
    // Appends a row to a live table.
    void AppendRow(const std::string& component,
                   const std::vector<std::pair<std::string, dataset::Variant>>& values) const;
    // Either database has a transaction open.
    bool AnyTransaction() const;

    std::unique_ptr<TDeletedDataMod> deleted_;
};

// A list box or combo box: its items as "text=data".
class ListRecorder : public IListSink {
public:
    void Clear() override { items.clear(); }
    void Add(const std::string& text, int32_t itemData) override {
        items.push_back(text + "=" + std::to_string(itemData));
    }
    std::vector<std::string> items;
};

// A grid: its rows with the cells joined by "|".
class GridRecorder : public IGridSink {
public:
    void Clear() override { rows.clear(); }
    void AddRow(const TRow& cells) override;
    std::vector<std::string> rows;
};

}  // namespace holvane::recordstest
