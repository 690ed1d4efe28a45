#pragma once
// The folders of a main data module started on a seeded data folder, shared
// by the records' tests and the benchmarks: the program's settings in fresh
// folders, the data folder seeded and stored for this user, the private
// folder a fresh one, and the engine stopped so that the module makes its
// settings.
#include <functional>
#include <string>

#include "app/records/data/main_data_module.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace holvane::recordstest {

// The places of a program on a local disk in a folder without "Data".
TDataFolderPlaces LocalProgramPlaces(const std::string& programFolder);

// Points the settings at Settings (Environment restores them), fills Data
// with MakeData, stores the folders and stops the engine; answers the
// module's options. A setting that cannot be written raises.
TMainDataOptions PrepareProgram(ostest::ScopedEnvironment& environment, const ostest::TempFolder& settings,
                                const ostest::TempFolder& data, const ostest::TempFolder& privateFolder,
                                const std::function<void(const std::string& folder)>& makeData);

// Points the settings at Settings (Environment restores them), seeds Data,
// lets AddRows add to it, stores the folders and stops the engine; answers
// the module's options. A setting that cannot be written raises.
TMainDataOptions PrepareSeededProgram(ostest::ScopedEnvironment& environment,
                                      const ostest::TempFolder& settings, const ostest::TempFolder& data,
                                      const ostest::TempFolder& privateFolder,
                                      const std::function<void(const std::string& folder)>& addRows = {});

}  // namespace holvane::recordstest
