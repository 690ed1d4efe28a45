#pragma once
// A data folder with the seeded shared tables (app/records/data/sample_data.h),
// reached through a session and a database component of the test's own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/records/data/folder_connection.h"
#include "engine/components/table_component.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {

inline constexpr const char* kFixtureSession = "FixtureSession";
inline constexpr const char* kFixtureDatabase = "FixtureDatabase";

// The components started, the fixture's session active and its database on
// Folder; the tables are the caller's to make.
class FixtureConnection {
public:
    explicit FixtureConnection(const std::string& folder);
    ~FixtureConnection();

    // A table component of the fixture's database, not yet open.
    std::unique_ptr<zeltra::TZELTRATable> Table(const std::string& tableName) const;
    // Opens it as well.
    std::unique_ptr<zeltra::TZELTRATable> OpenTable(const std::string& tableName) const;
    // The shared table of a data module component ("tblDepts"), open and
    // registered under that name until the connection goes.
    zeltra::TZELTRATable& LiveComponent(const std::string& componentName);
    zeltra::TZELTRADatabase& Database() const { return connection_->Database(); }

private:
    std::unique_ptr<TFolderConnection> connection_;
    std::vector<std::unique_ptr<zeltra::TZELTRATable>> components_;
};

// Makes and seeds every shared table in Folder.
void MakeSeededFolder(const std::string& folder);

class SharedDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ostest::TempFolder folder_;
    std::unique_ptr<FixtureConnection> data_;
};

}  // namespace holvane::recordstest
