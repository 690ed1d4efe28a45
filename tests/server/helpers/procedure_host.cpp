// A database server hosted as the program hosts one: the process's engine
// with its engine component, whose OnServerProcedure handler runs the
// server procedures. "Double" reports "half" at 50 percent to its caller,
// then doubles every integer parameter, or sets it to -1 when the caller
// answered the progress with Abort. "Hold" (n) holds its reply back until
// the file "release-n" appears in the folder, which the test makes. bob (password
// "pw") may run Double and Hold; "Hidden" exists, but bob may not run it.
// bob may read database "Data", the folder's "data" subfolder; result tables
// go to the folder's "temp" subfolder.
//
//   procedure_host <folder> <wire password>
//
// Prints "main port <n>" once it listens; runs until it is killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/server/data_server.h"

int main(int argc, char** argv) {
    using namespace zeltra;
    if (argc != 3) {
        std::fprintf(stderr, "usage: procedure_host <folder> <wire password>\n");
        return 2;
    }
    try {
        TZELTRAEngine::Create();
        TDataEngine& engine = GetDataEngine();
        // Each database keeps its lock file of this name in its own folder.
        engine.Startup("zeltra.lck");
        // As the server program runs it: the server object here, not the engine's own.
        engine.IsServer = true;
        const std::string folder = argv[1];
        GlobalEngine->OnServerProcedure = [folder](TZELTRAEngine&, TZELTRASession& session,
                                                   const std::string& name) {
            if (name == "Hold") {
                const std::string release =
                    folder + "/release-" + std::to_string(session.RemoteParams()[0].AsInteger());
                while (!std::filesystem::exists(release))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return;
            }
            if (name != "Double") return;
            bool abort = false;
            session.CoreSession()->DoProcedureProgress("half", 50, abort);
            TZELTRAParams& params = session.RemoteParams();
            for (int32_t i = 0; i < params.Count(); ++i)
                params[i].SetAsInteger(abort ? -1 : 2 * params[i].AsInteger());
        };
        TDataServerSettings settings;
        settings.MainAddress = "127.0.0.1";
        settings.MainPort = 0;
        settings.AdminAddress = "127.0.0.1";
        settings.AdminPort = 0;
        settings.ConfigFileName = std::string(argv[1]) + "/server";
        settings.ConfigPassword = "config secret";
        settings.EncryptionPassword = argv[2];
        settings.Administrator.Password = "admin secret";
        TDataServer server(engine, settings);
        TConfiguration& configuration = server.Configuration();
        // Result tables of its clients' statements stay in the folder, away from other servers'.
        std::filesystem::create_directories(folder + "/temp");
        configuration.SetSettings(TConfigSettings{.TempDirectory = folder + "/temp"});
        configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 2});
        configuration.AddProcedure("Double", "");
        configuration.AddProcedureUser("Double", "bob", prExecute);
        configuration.AddProcedure("Hold", "");
        configuration.AddProcedureUser("Hold", "bob", prExecute);
        configuration.AddProcedure("Hidden", "");
        configuration.AddDatabase("Data", "", std::string(argv[1]) + "/data");
        configuration.AddDatabaseUser("Data", "bob", drRead);
        server.StartServer();
        std::printf("main port %u\n", static_cast<unsigned>(server.BoundMainPort()));
        std::fflush(stdout);
        for (;;) ::pause();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "procedure_host: %s\n", error.what());
        return 1;
    }
}
