// The program's start as a process of its own, so that it can run as
// another user. Its environment names the settings folders. Commands, one
// reply line each:
//   user <uid>      becomes that user: "ok", or "fail 0" when it may not
//   start <folder>  the main data module on a program in Folder, on a local
//                   disk: "ok <StartupFailed 0|1> <instructions of the messages>"
#include <memory>
#include <string>

#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "records/support/data_module_fixture.h"
#include "records/support/notice_recorder.h"
#include "storage/support/command_loop.h"
#include "support/other_user.h"

namespace {

using namespace holvane;

class RecordsProgram {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "user")
            return ostest::BecomeUser(static_cast<uid_t>(std::stoul(argument))) ? "ok" : "fail 0";
        if (command == "start") {
            TMainDataOptions options;
            options.Places = recordstest::LocalProgramPlaces(argument);
            module_ = std::make_unique<THolvaneDataMod>(options);
            return "ok " + std::to_string(StartupFailed ? 1 : 0) + " " + notices_.TakeInstructions();
        }
        return "fail unknown command";
    }

private:
    recordstest::NoticeRecorder notices_;
    std::unique_ptr<THolvaneDataMod> module_;
};

}  // namespace

int main() {
    RecordsProgram program;
    return zeltra::fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return program.Run(command, argument);
    });
}
