/*
 * Keeps in-memory twins of the shared tables for rows deleted during the run. Construction starts
 * a separate session, sets up and registers one component for each twin, creates the tables and
 * then opens them. Destruction runs the other way: each component is unregistered, closed and its
 * table deleted before the session goes. Other code reaches a twin through the registry or by
 * component name.
 */
#include "app/records/data/deleted_data_module.h"

#include "app/records/data/database_schema.h"
#include "app/records/record_messages.h"
#include "app/records/data/table_registry.h"
#include "app/records/user_notices.h"
#include "app/ui/application_globals.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"

namespace holvane {

namespace {

constexpr const char* kDeletedSessionName = "DelSession";
constexpr const char* kMemoryDatabase = "Memory";

// The twins' components in the module's order, by the live tables they hold.
constexpr const char* kComponentOrder[] = {
    "Holvane",  "Dept",       "Field",    "Reason",     "BenefitPolicy", "BenefitDetail",
    "Employee", "EmpAccrual", "EmpField", "EmpBenefit", "Users",
};

}  // namespace

TDeletedDataMod::TDeletedDataMod(const std::string& privateDir) {
    session_ = std::make_unique<zeltra::TZELTRASession>(nullptr);
    session_->SetSessionName(kDeletedSessionName);
    // The protocol is set before the session becomes active, as are its name and private folder.
    session_->SetLockProtocol(zeltra::lpOptimistic);
    session_->SetPrivateDir(privateDir);
    session_->SetActive(true);
    for (const char* shared : kComponentOrder) {
        // Only the component and table names are taken from the schema here; the fields and
        // indexes are applied when CreateDeletedTables makes the table.
        const TTableSchema twin = TwinOf(*FindSharedTable(shared));
        auto table = std::make_unique<zeltra::TZELTRATable>(nullptr);
        table->SetName(twin.Component);
        table->SetSessionName(kDeletedSessionName);
        table->SetDatabaseName(kMemoryDatabase);
        table->SetTableName(twin.TableName);
        // The registry gets a plain pointer while this module keeps ownership, so the entry has to
        // be cleared before the component is destroyed.
        RegisterTableComponent(twin.Component, table.get());
        tables_.push_back(std::move(table));
    }
    // The components have their names but are still closed. The tables must exist before the loop
    // below opens them.
    CreateDeletedTables();
    for (const auto& table : tables_) {
        try {
            // Exclusive and read-only are set while the table is closed, so that they apply to the
            // open that follows.
            table->SetExclusive(true);
            table->SetReadOnly(false);
            table->Open();
        } catch (const zeltra::EZELTRAEngineError& error) {
            ShowNotice(
                std::string(msg::kDeletedFileError),
                "Unsuccessful attempt to create the " + table->TableName() +
                    " table to be used for holding deleted records.  Please contact Brantel Computing and "
                    "inform them of the following error:" +
                    std::string(msg::kParagraph) + error.what(),
                TNoticeKind::Error);
            StartupFailed = true;
            RecordsUi().RequestTerminate();
        }
    }
}

TDeletedDataMod::~TDeletedDataMod() {
    for (const auto& table : tables_) {
        // Unregistered first, so that a lookup by name no longer finds a component that is being
        // taken down.
        RegisterTableComponent(table->Name(), nullptr);
        try {
            table->Close();
            // The table is closed before it is deleted, and one that was never created is skipped.
            if (table->Exists()) table->DeleteTable();
        } catch (const zeltra::EZELTRAEngineError&) {
            // What is left of the in-memory twins goes with the process.
        }
    }
    // The components go before the session whose name they use.
    tables_.clear();
    session_.reset();
}

// The module keeps ownership of the result, which is valid only as long as the module exists.
zeltra::TZELTRATable* TDeletedDataMod::Table(const std::string& componentName) const {
    for (const auto& table : tables_)
        if (table->Name() == componentName) return table.get();
    return nullptr;
}

void TDeletedDataMod::CreateDeletedTables() {
    zeltra::TZELTRATable scratch(nullptr);
    scratch.SetDatabaseName(kMemoryDatabase);
    // One component serves for all the twins in turn, which works because applying a schema clears
    // the definitions of the previous one.
    for (const TTableSchema& twin : TwinTables()) {
        scratch.SetTableName(twin.TableName);
        scratch.SetExclusive(true);
        if (!scratch.Exists()) CreateTableFromSchema(scratch, twin);
    }
}

}  // namespace holvane
