// Opens a cursor on a table of a database as a separate process and works
// through it on request, for tests of cursors between processes. One command
// per line on standard input, one reply line each: "ok", "ok <value>" or
// "fail <engine code>".
//   open <directory>        opencursor <table>     definitions
//   start                   commit                 append <name> <days>
#include <memory>
#include <sstream>
#include <string>

#include "cursor/support/cursor_fixture.h"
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
        return "ok";
    }

private:
    std::unique_ptr<cursortest::TDatabase> database_;
    // Freed before its database, which would free a cursor still registered.
    std::unique_ptr<TDataCursor> cursor_;
};

}  // namespace

int main() {
    CursorUser user;
    return fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
