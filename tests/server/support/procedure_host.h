#pragma once
// The server program with server procedures (helpers/procedure_host.cpp),
// configured in a folder of the test: bob (password "pw", two connections)
// may run Double and Hold; "Hidden" exists, but bob may not run it. bob may
// read database "Data", the folder's "data" subfolder; result tables go to
// the folder's "temp" subfolder, away from other servers'.
#include <filesystem>
#include <string>

#include "server/support/server_program.h"

namespace zeltra::testing {

// Started on the loopback; throws when it does not start.
inline TStartedProgram StartProcedureHost(const std::string& folder) {
    std::filesystem::create_directories(folder + "/temp");
    WriteServerProgramFiles(folder, [&](TConfiguration& configuration) {
        configuration.SetSettings(TConfigSettings{.TempDirectory = folder + "/temp"});
        configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 2});
        configuration.AddProcedure("Double", "");
        configuration.AddProcedureUser("Double", "bob", prExecute);
        configuration.AddProcedure("Hold", "");
        configuration.AddProcedureUser("Hold", "bob", prExecute);
        configuration.AddProcedure("Hidden", "");
        configuration.AddDatabase("Data", "", folder + "/data");
        configuration.AddDatabaseUser("Data", "bob", drRead);
    });
    return StartServerProgram(folder, std::string(HOLVANE_TEST_HELPER_DIR) + "/procedure_host", {folder});
}

}  // namespace zeltra::testing
