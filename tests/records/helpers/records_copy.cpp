// Another running copy of the program on the same data folder, as a
// separate process: its user slot and its hold on preference rows. One
// command per line, one reply line each ("ok ...", "fail ..."):
//   open <folder>        the folder's Employee and Prefer components
//   slot                 takes the first free user slot: "ok <slot>"
//   release <slot>       lets it go: "ok"
//   count                the slots that refuse to lock: "ok <count>"
//   hold|let <name> <user>   locks or unlocks the Prefer row for User: "ok <0|1>"
#include <memory>
#include <sstream>
#include <string>

#include "app/records/preferences/preference_record.h"
#include "app/records/data/user_slots.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"
#include "storage/support/command_loop.h"

namespace {

using namespace holvane;

class RecordsCopy {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            data_ = std::make_unique<recordstest::FixtureConnection>(argument);
            employees_ = &data_->LiveComponent("tblEmps");
            data_->LiveComponent("tblPreferences");
            return "ok";
        }
        if (command == "slot") return "ok " + std::to_string(AcquireUserSlot(*employees_));
        if (command == "release") {
            ReleaseUserSlot(*employees_, std::stoi(argument));
            return "ok";
        }
        if (command == "count") return "ok " + std::to_string(CountOtherUsers(*employees_));
        if (command == "hold" || command == "let") {
            std::istringstream in(argument);
            std::string name, user;
            in >> name >> user;
            TPreferenceRecClass preference;
            preference.SetName(name);
            preference.SetStorage(psTable);
            const bool done = command == "hold" ? preference.Lock(user) : preference.Unlock(user);
            notices_.Take();
            return std::string("ok ") + (done ? "1" : "0");
        }
        return "fail unknown command";
    }

private:
    recordstest::NoticeRecorder notices_;
    std::unique_ptr<recordstest::FixtureConnection> data_;
    zeltra::TZELTRATable* employees_ = nullptr;
};

}  // namespace

int main() {
    RecordsCopy copy;
    return zeltra::fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return copy.Run(command, argument); });
}
