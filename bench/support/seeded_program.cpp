#include "support/seeded_program.h"

#include <cstdlib>

#include "engine/components/engine_component.h"
#include "platform/desktop/program_settings.h"
#include "records/support/shared_data.h"

namespace benchsupport {

SeededProgram::SeededProgram(const std::function<void(const std::string& folder)>& addRows) {
    setenv("XDG_CONFIG_HOME", (settings_ / "user").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (settings_ / "machine").c_str(), 1);
    holvane::recordstest::MakeSeededFolder(data_.Path());
    addRows(data_.Path());
    desktop::WriteProgramSetting("Folders", "HolvaneDataDir", data_.Path() + "/");
    desktop::WriteProgramSetting("Folders", "TempDataDir", private_.Path());
    zeltra::GlobalEngine->SetActive(false);
    holvane::TMainDataOptions options;
    options.Places = {settings_.Path(), [](std::string_view) { return true; }};
    module_ = std::make_unique<holvane::THolvaneDataMod>(options);
    holvane::HolvaneDataMod = module_.get();
}

SeededProgram::~SeededProgram() {
    holvane::HolvaneDataMod = nullptr;
}

void AppendSeededRows(std::string_view table, const std::vector<holvane::TSampleRow>& rows) {
    holvane::AppendRows(holvane::recordstest::kFixtureSession, holvane::recordstest::kFixtureDatabase, table,
                        rows);
}

holvane::TSampleRow StaffMember(int32_t emp) {
    return {{"EmpID", emp},
            {"LastName", "Staff" + std::to_string(emp)},
            {"FirstName", "Member"},
            {"DeptID", 1 + emp % 2}};
}

}  // namespace benchsupport
