/*
 * Lays out a seeded program in SetUp but creates the data module only in Start, so a test can
 * still change folders or options in between.
 */
#include "records/support/data_module_fixture.h"

#include "app/ui/application_globals.h"
#include "engine/components/engine_component.h"
#include "platform/desktop/program_settings.h"
#include "records/support/seeded_program_folders.h"

namespace holvane::recordstest {

void DataModuleTest::SetUp() {
    options_ = PrepareSeededProgram(environment_, settings_, data_, private_);
    StartupFailed = false;
}

void DataModuleTest::TearDown() {
    // The module must be gone before the engine it runs on is stopped.
    module_.reset();
    zeltra::GlobalEngine->SetActive(false);
    StartupFailed = false;
}

void DataModuleTest::Start() {
    module_ = std::make_unique<THolvaneDataMod>(options_);
}

std::string DataModuleTest::Setting(std::string_view name) const {
    return desktop::ReadProgramSetting("Folders", name);
}

}  // namespace holvane::recordstest
