#pragma once
// A start of the main data module on a seeded data folder: the program's
// settings in fresh folders (the data folder stored for this user, the
// private folder a fresh one), the engine stopped so the module makes its
// settings, and the messages recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/records/data/main_data_module.h"
#include "records/support/notice_recorder.h"
#include "records/support/seeded_program_folders.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the module; the caller checks StartupFailed and the messages.
    void Start();
    std::string Setting(std::string_view name) const;

    ostest::ScopedEnvironment environment_;
    ostest::TempFolder settings_;
    ostest::TempFolder data_;
    ostest::TempFolder private_;
    NoticeRecorder notices_;
    TMainDataOptions options_;
    std::unique_ptr<THolvaneDataMod> module_;
};

}  // namespace holvane::recordstest
