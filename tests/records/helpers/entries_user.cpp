// Another copy of the program on the same data folder, as a separate
// process, for the tests of time-off entries between programs. One command
// per line, one reply line each ("ok ...", "fail ..."):
//   open <folder>                      the Holvane and Reason components and the twins
//   lock <user> <empid> <day> <reason>   loads the entry of that day of July 2026 and
//                                       locks it: "ok <0|1> <first message's instruction>"
//   unlock <user> <empid> <day> <reason> the same with Unlock
//   change <user> <empid> <day> <reason> <hours> <comments>
//                                      the same, then gives the entry those hours and
//                                      comments and saves it (its first change locks it)
//   dropreason <reasonid>              deletes the reason's row: "ok"
#include <memory>
#include <sstream>
#include <string>

#include "app/records/data/deleted_data_module.h"
#include "app/records/data/table_registry.h"
#include "app/records/record_errors.h"
#include "app/records/time_off/holvane_record.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"
#include "storage/support/command_loop.h"

namespace {

using namespace holvane;

class EntriesUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        std::istringstream in(argument);
        if (command == "open") {
            data_ = std::make_unique<recordstest::FixtureConnection>(argument);
            data_->LiveComponent("tblHolvane");
            data_->LiveComponent("tblReasons");
            deleted_ = std::make_unique<TDeletedDataMod>(argument);
            return "ok";
        }
        if (command == "lock" || command == "unlock" || command == "change") {
            std::string user;
            int32_t empID = 0, day = 0, reasonID = 0;
            in >> user >> empID >> day >> reasonID;
            THolvaneRecClass entry;
            entry.EmpID = empID;
            entry.SetReasonID(reasonID);
            entry.SetWeekDate(rtl::EncodeDate(2026, 7, day));
            try {
                entry.Load();
            } catch (const ERecNotFoundError& error) {
                return std::string("fail ") + error.what();
            }
            bool done = false;
            if (command == "change") {
                CurrentUser = user;  // the first change locks the row for the run's user
                float hours = 0;
                std::string comments;
                in >> hours >> std::ws;
                std::getline(in, comments);
                entry.SetHours(hours);
                entry.SetComments(comments);
                done = entry.Save(user);
                FindTableComponent("tblHolvane")->FlushBuffers();  // as the program does after every change
            } else {
                done = command == "lock" ? entry.Lock(user) : entry.Unlock(user);
            }
            return "ok " + std::to_string(done ? 1 : 0) + " " + notices_.TakeInstructions();
        }
        if (command == "dropreason") {
            zeltra::TZELTRATable& reasons = *FindTableComponent("tblReasons");
            int32_t reasonID = 0;
            in >> reasonID;
            reasons.SetIndexName("");
            if (!reasons.FindKey({reasonID})) return "fail no row";
            reasons.Delete();
            reasons.FlushBuffers();  // as the program does after every change
            return "ok";
        }
        return "fail unknown command";
    }

private:
    recordstest::NoticeRecorder notices_;
    std::unique_ptr<recordstest::FixtureConnection> data_;
    std::unique_ptr<TDeletedDataMod> deleted_;
};

}  // namespace

int main() {
    EntriesUser user;
    return zeltra::fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
