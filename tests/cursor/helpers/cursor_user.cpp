// Opens a cursor on a table of a database as a separate process and works
// through it on request, for tests of cursors between processes. One command
// per line on standard input, one reply line each: "ok", "ok <value>" or
// "fail <engine code>".
//   open <directory>        opencursor <table>     definitions
//   start                   commit                 append <name> <days>
//   optimistic              edit <name>            post <days>
//   cancel                  retries <count>        days <name>
#include <memory>
#include <sstream>
#include <string>

#include "cursor/support/editing_fixture.h"
#include "engine/storage/data_session.h"
#include "storage/support/command_loop.h"

namespace {

using namespace zeltra;

class CursorUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            database_ = std::make_unique<cursortest::TDatabase>(argument);
            return "ok";
        }
        if (command == "opencursor") {
            cursor_ = database_->NewCursor(argument);
            cursor_->OpenCursor();
            return "ok";
        }
        if (command == "definitions") return "ok " + cursortest::DefinitionDigest(*cursor_);
        if (command == "start") database_->Database().StartTransaction({cursor_->TableName()});
        if (command == "commit") database_->Database().CommitTransaction(false, true);
        if (command == "append") {
            std::istringstream in(argument);
            std::string name;
            int32_t days = 0;
            in >> name >> days;
            cursortest::PostLeaveRow(*cursor_, name, days);
        }
        if (command == "optimistic") database_->Session().SetLockProtocol(lpOptimistic);
        if (command == "retries")
            database_->Session().SetLockRetryCount(static_cast<uint8_t>(std::stoi(argument)));
        if (command == "edit") {
            edited_ = std::make_unique<cursortest::TImage>(cursortest::PositionOn(*cursor_, argument));
            return Result(cursor_->GetCurrentRecord(edited_->data(), true));
        }
        if (command == "post") {
            edited_->SetInt("Days", std::stoi(argument));
            cursor_->ModifyRecord(edited_->data(), {});
        }
        if (command == "cancel") cursor_->CancelRecord();
        if (command == "days")
            return "ok " + std::to_string(cursortest::PositionOn(*cursor_, argument).Int("Days"));
        return "ok";
    }

private:
    static std::string Result(uint16_t code) { return code == 0 ? "ok" : "fail " + std::to_string(code); }

    std::unique_ptr<cursortest::TDatabase> database_;
    // Freed before its database, which would free a cursor still registered.
    std::unique_ptr<TDataCursor> cursor_;
    std::unique_ptr<cursortest::TImage> edited_;
};

}  // namespace

int main() {
    CursorUser user;
    return fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
