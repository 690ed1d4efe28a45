/*
 * Creates and seeds the shared tables in a folder and opens them through one named session and
 * database. Seeding uses a connection that is gone before the fixture opens its own under the same
 * names. Components opened by LiveComponent belong to the connection and stay registered until it
 * is destroyed.
 */
#include "records/support/shared_data.h"

#include <stdexcept>

#include "app/records/data/database_schema.h"
#include "app/records/data/sample_data.h"
#include "app/records/data/table_registry.h"

namespace holvane::recordstest {

FixtureConnection::FixtureConnection(const std::string& folder)
    : connection_(std::make_unique<TFolderConnection>(kFixtureSession, kFixtureDatabase, folder)) {}

FixtureConnection::~FixtureConnection() {
    // The registry holds plain pointers, so each name is cleared before its table is destroyed;
    // the tables then go before the connection they use.
    for (const auto& component : components_) RegisterTableComponent(component->Name(), nullptr);
    components_.clear();
}

std::unique_ptr<zeltra::TZELTRATable> FixtureConnection::Table(const std::string& tableName) const {
    auto table = std::make_unique<zeltra::TZELTRATable>(nullptr);
    table->SetSessionName(kFixtureSession);
    table->SetDatabaseName(kFixtureDatabase);
    table->SetTableName(tableName);
    return table;
}

std::unique_ptr<zeltra::TZELTRATable> FixtureConnection::OpenTable(const std::string& tableName) const {
    auto table = Table(tableName);
    table->Open();
    return table;
}

zeltra::TZELTRATable& FixtureConnection::LiveComponent(const std::string& componentName) {
    for (const TTableSchema& schema : SharedTables()) {
        if (schema.Component != componentName) continue;
        auto table = OpenTable(schema.TableName);
        table->SetName(componentName);
        RegisterTableComponent(componentName, table.get());
        components_.push_back(std::move(table));
        // The reference outlasts later calls: the vector may move its unique_ptrs, but the tables
        // stay where they are.
        return *components_.back();
    }
    throw std::invalid_argument("no component " + componentName);
}

void MakeSeededFolder(const std::string& folder) {
    FixtureConnection connection(folder);
    CreateSharedTables(kFixtureSession, kFixtureDatabase);
    SeedSharedTables(kFixtureSession, kFixtureDatabase);
}

void SharedDataTest::SetUp() {
    MakeSeededFolder(folder_.Path());
    data_ = std::make_unique<FixtureConnection>(folder_.Path());
}

void SharedDataTest::TearDown() {
    // Closes the tables before the member folder_ is destroyed.
    data_.reset();
}

}  // namespace holvane::recordstest
