// The server program with server procedures, which the program itself does
// not have: its run, with the engine component's OnServerProcedure handler
// running them. "Double" reports "half" at 50 percent to its caller, then
// doubles every integer parameter, or sets it to -1 when the caller answered
// the progress with Abort. "Hold" (n) holds its reply back until the file
// "release-n" appears in the folder, which the test makes. Its configuration
// is the test's (server/support/procedure_host.h).
//
//   procedure_host <folder> <the server program's arguments>
//
// Prints "main port <n>" once it listens; runs until it is stopped or killed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/components/session_component.h"
#include "tools/zeltra-server/server_run.h"

int main(int argc, char** argv) {
    using namespace zeltra;
    if (argc < 2) {
        std::fprintf(stderr, "usage: procedure_host <folder> <the server program's arguments>\n");
        return 2;
    }
    const std::string folder = argv[1];
    return RunServerProgram(std::vector<std::string>(argv + 2, argv + argc), [folder](TZELTRAEngine& engine) {
        engine.OnServerProcedure = [folder](TZELTRAEngine&, TZELTRASession& session,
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
    });
}
