/*
 * Prepares the settings and folders from which a main data module can start on test data. The
 * environment is redirected before any setting is written, the data is made next, and the engine
 * is stopped last. The seeded variant only supplies the step that makes the data.
 */
#include "records/support/seeded_program_folders.h"

#include <stdexcept>

#include "engine/components/engine_component.h"
#include "platform/desktop/program_settings.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {

namespace {

void StoreFolder(std::string_view name, const std::string& folder) {
    if (!desktop::WriteProgramSetting("Folders", name, folder))
        throw std::runtime_error("cannot store the setting " + std::string(name));
}

}  // namespace

TDataFolderPlaces LocalProgramPlaces(const std::string& programFolder) {
    return {programFolder, [](std::string_view) { return true; }};
}

TMainDataOptions PrepareProgram(ostest::ScopedEnvironment& environment, const ostest::TempFolder& settings,
                                const ostest::TempFolder& data, const ostest::TempFolder& privateFolder,
                                const std::function<void(const std::string& folder)>& makeData) {
    // Must precede StoreFolder, or the folders would be written to the settings of whoever runs
    // the tests.
    environment.Set("XDG_CONFIG_HOME", settings / "user");
    environment.Set("XDG_CONFIG_DIRS", settings / "machine");
    environment.Set("XDG_DATA_DIRS", settings / "shared");
    makeData(data.Path());
    StoreFolder("HolvaneDataDir", data.Path() + "/");
    StoreFolder("TempDataDir", privateFolder.Path());
    // Comes after makeData, because seeding works through a session of its own and needs the
    // engine.
    zeltra::GlobalEngine->SetActive(false);
    TMainDataOptions options;
    options.Places = LocalProgramPlaces(settings.Path());
    return options;
}

TMainDataOptions PrepareSeededProgram(ostest::ScopedEnvironment& environment,
                                      const ostest::TempFolder& settings, const ostest::TempFolder& data,
                                      const ostest::TempFolder& privateFolder,
                                      const std::function<void(const std::string& folder)>& addRows) {
    // Capturing by reference is enough: PrepareProgram calls this before it returns.
    return PrepareProgram(environment, settings, data, privateFolder, [&addRows](const std::string& folder) {
        MakeSeededFolder(folder);
        // The default argument is an empty function, and calling one would throw
        // std::bad_function_call.
        if (addRows) addRows(folder);
    });
}

}  // namespace holvane::recordstest
