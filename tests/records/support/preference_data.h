#pragma once
// The preference store's places for one test: this user's and the machine's
// settings in fresh folders, and a data folder whose shared tables hold no
// rows, its Prefer table open as the data module's "tblPreferences".
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {

class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A setting as one scope holds it: this user's, or the machine's.
    std::string UserSetting(std::string_view section, std::string_view name) const;
    void PutSetting(bool machine, std::string_view section, std::string_view name, std::string_view value);
    // The Prefer row: "<value>|<LockedBy>", "none" without one; read anew.
    std::string PreferRow(const std::string& name) const;
    void PutPreferRow(const std::string& name, const std::string& value, const std::string& lockedBy = "");
    int PreferRows() const;

    ostest::ScopedEnvironment environment_;
    ostest::TempFolder settings_;
    ostest::TempFolder data_;
    NoticeRecorder notices_;
    std::unique_ptr<FixtureConnection> connection_;
    zeltra::TZELTRATable* preferences_ = nullptr;
};

// Makes the shared tables in Folder without their seed.
void MakeEmptyFolder(const std::string& folder);

}  // namespace holvane::recordstest
