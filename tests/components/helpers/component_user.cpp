// Another user of a database folder, as a separate process, for tests of the
// components between processes. One command per line on standard input, one
// reply line each: "ok", "ok <value>" or "fail <engine code>".
//   open <directory>    names <table>  (the Name of every row, in key order, joined by ",")
#include <memory>
#include <string>

#include "components/support/row_names.h"
#include "cursor/support/cursor_fixture.h"
#include "storage/support/command_loop.h"

namespace {

using namespace zeltra;

class ComponentUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            database_ = std::make_unique<cursortest::TDatabase>(argument);
            return "ok";
        }
        if (command == "names") return "ok " + Names(argument);
        return "fail unknown command";
    }

private:
    std::string Names(const std::string& table) const {
        std::unique_ptr<TDataCursor> cursor = database_->NewCursor(table);
        cursor->OpenCursor();
        return componenttest::RowNames(*cursor);
    }

    std::unique_ptr<cursortest::TDatabase> database_;
};

}  // namespace

int main() {
    ComponentUser user;
    return zeltra::fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
