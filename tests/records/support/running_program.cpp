/*
 * Starts the main data module on the seeded folder, publishes it and the deleted-record module
 * through the program's globals, and sets the user and formats that the expected texts depend on.
 * The order matters: the twins open in the private folder that the started module names. Tests
 * then read rows of either module as joined texts, append rows past the records, and check for a
 * transaction left open.
 */
#include "records/support/running_program.h"

#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane::recordstest {

namespace {

// Works on the component itself without a guard: it is left in primary-key order at its end, and a
// filter that is on still limits the rows.
std::vector<std::string> RowsOf(zeltra::TZELTRATable& table, const std::vector<std::string>& fields) {
    std::vector<std::string> rows;
    table.SetIndexName("");
    table.Refresh();
    for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        for (const std::string& name : fields) {
            const dataset::TField& field = table.FieldByName(name);
            row += (row.empty() ? "" : "|") + (field.IsNull() ? std::string() : field.AsString());
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

rtl::TDateTime July(int day) {
    return rtl::EncodeDate(2026, 7, day);
}

void RunningProgramTest::SetUp() {
    DataModuleTest::SetUp();
    Start();
    // Stops here with the recorded messages as explanation, since the lines below use the started
    // module.
    ASSERT_FALSE(StartupFailed) << notices_.TakeInstructions();
    HolvaneDataMod = module_.get();
    deleted_ = std::make_unique<TDeletedDataMod>(module_->PrivateFolder());
    DeletedDataMod = deleted_.get();
    ASSERT_EQ(notices_.TakeInstructions(), "");
    CurrentUser = kAnn;
    UserEmpID = 1;
    UserDeptID = 1;
    UserRights = 3;
    ProgramDateFormat = "mm/dd/yyyy";
    PrefHourFormat = "#,##0.0";
}

void RunningProgramTest::TearDown() {
    // Each global is cleared before the object it points to goes, so nothing run during the
    // teardown can follow a dangling pointer.
    DeletedDataMod = nullptr;
    deleted_.reset();
    HolvaneDataMod = nullptr;
    CurrentUser.clear();
    DataModuleTest::TearDown();
}

zeltra::TZELTRATable& RunningProgramTest::Live(const std::string& component) const {
    return *module_->Table(component);
}

zeltra::TZELTRATable& RunningProgramTest::Twin(const std::string& component) const {
    return *deleted_->Table(component + "Delete");
}

std::vector<std::string> RunningProgramTest::Rows(const std::string& component,
                                                  const std::vector<std::string>& fields) const {
    return RowsOf(Live(component), fields);
}

std::vector<std::string> RunningProgramTest::TwinRows(const std::string& component,
                                                      const std::vector<std::string>& fields) const {
    return RowsOf(Twin(component), fields);
}

void RunningProgramTest::AppendRow(
    const std::string& component, const std::vector<std::pair<std::string, dataset::Variant>>& values) const {
    zeltra::TZELTRATable& table = Live(component);
    table.Append();
    // Only the named fields are assigned. The post goes through the module's own component, so an
    // AfterPost handler set on it runs here too.
    for (const auto& [name, value] : values) table.FieldByName(name).SetAsVariant(value);
    table.Post();
}

bool RunningProgramTest::AnyTransaction() const {
    // The deleted-record database is reached through one of its tables, the twin of tblHolvane.
    return module_->HolvaneDB().InTransaction() || Twin("tblHolvane").Database()->InTransaction();
}

void GridRecorder::AddRow(const TRow& cells) {
    std::string row;
    for (const std::string& cell : cells) row += (row.empty() ? "" : "|") + cell;
    rows.push_back(row);
}

}  // namespace holvane::recordstest
