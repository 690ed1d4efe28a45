/*
 * Runs the main data module and the one for deleted records together on a seeded folder and
 * publishes both, with the current user, through the globals. Rows and Everything turn tables into
 * text, so a test can compare the data before and after a step, and ExpectNothingLeftOpen checks
 * that the step left the tables as idle as it found them.
 */
#include "records/support/program_records.h"

#include "app/records/data/database_schema.h"
#include "app/records/data/main_data_module.h"
#include "app/records/table_state_guards.h"
#include "app/ui/application_globals.h"
#include "engine/components/database_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane::recordstest {

void ProgramRecordsTest::SetUp() {
    DataModuleTest::SetUp();
    Start();
    // The deleted module below needs this module's private folder, so a failed start ends SetUp
    // here and prints the messages that tell why.
    ASSERT_FALSE(StartupFailed) << ::testing::PrintToString(notices_.Take());
    deleted_ = std::make_unique<TDeletedDataMod>(module_->PrivateFolder());
    ASSERT_FALSE(StartupFailed) << ::testing::PrintToString(notices_.Take());
    HolvaneDataMod = module_.get();
    DeletedDataMod = deleted_.get();
    CurrentUser = kRunUser;
    // Messages from the start are dropped, so a test sees only its own.
    notices_.Take();
}

void ProgramRecordsTest::TearDown() {
    // The globals are cleared first, so none of them points at a destroyed module. The deleted
    // module then goes before the main one, in reverse order of creation.
    HolvaneDataMod = nullptr;
    DeletedDataMod = nullptr;
    CurrentUser.clear();
    deleted_.reset();
    DataModuleTest::TearDown();
}

zeltra::TZELTRATable& ProgramRecordsTest::Component(const std::string& name) const {
    zeltra::TZELTRATable* table = module_->Table(name);
    if (table == nullptr) table = deleted_->Table(name);
    // A misspelt name ends the test with a message instead of a null dereference.
    if (table == nullptr) throw std::invalid_argument("no component " + name);
    return *table;
}

std::string ProgramRecordsTest::Rows(const std::string& component) const {
    zeltra::TZELTRATable& table = Component(component);
    // The guard must be taken before the filter and the index are changed, as it holds on to the
    // view the test had.
    TTableViewGuard view(table);
    table.SetFiltered(false);
    table.SetIndexName("");
    table.Refresh();
    std::string rows;
    for (table.First(); !table.Eof(); table.Next()) {
        std::string row;
        // Null is written out as the word, so a row such as "EmpID=1|LastName=null" differs from
        // one with an empty name, "EmpID=1|LastName=".
        for (dataset::TField* field : table.Fields())
            row += (row.empty() ? "" : "|") + field->FieldName() + "=" +
                   (field->IsNull() ? "null" : field->AsString());
        rows += row + "\n";
    }
    return rows;
}

std::string ProgramRecordsTest::Everything() const {
    std::string all;
    for (const TTableSchema& shared : SharedTables()) {
        all += shared.Component + ":\n" + Rows(shared.Component);
        // Only tables with a twin have a "Delete" component; asking for another would make
        // Component throw.
        if (!shared.TwinName.empty())
            all += shared.Component + "Delete:\n" + Rows(shared.Component + "Delete");
    }
    return all;
}

void ProgramRecordsTest::ExpectNothingLeftOpen() const {
    EXPECT_FALSE(module_->HolvaneDB().InTransaction());
    // The deleted records have a database of their own, reached here through one of its tables, so
    // its transaction is checked separately.
    EXPECT_FALSE(Component("tblReasonsDelete").Database()->InTransaction());
    for (const TTableSchema& shared : SharedTables()) {
        const zeltra::TZELTRATable& table = Component(shared.Component);
        EXPECT_FALSE(table.Filtered()) << shared.Component;
        EXPECT_FALSE(table.Exclusive()) << shared.Component;
        EXPECT_TRUE(table.Active()) << shared.Component;
        // Browse state means that no edit or append was left unposted.
        EXPECT_EQ(table.State(), dataset::TDataSetState::dsBrowse) << shared.Component;
    }
}

}  // namespace holvane::recordstest
