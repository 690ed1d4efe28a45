#include "records/support/data_module_fixture.h"

#include "app/ui/application_globals.h"
#include "engine/components/engine_component.h"
#include "platform/desktop/program_settings.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {

TDataFolderPlaces LocalProgramPlaces(const std::string& programFolder) {
    return {programFolder, [](std::string_view) { return true; }};
}

void DataModuleTest::SetUp() {
    environment_.Set("XDG_CONFIG_HOME", settings_ / "user");
    environment_.Set("XDG_CONFIG_DIRS", settings_ / "machine");
    environment_.Set("XDG_DATA_DIRS", settings_ / "shared");
    MakeSeededFolder(data_.Path());
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "HolvaneDataDir", data_.Path() + "/"));
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "TempDataDir", private_.Path()));
    options_.Places = LocalProgramPlaces(settings_.Path());
    zeltra::GlobalEngine->SetActive(false);
    StartupFailed = false;
}

void DataModuleTest::TearDown() {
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
