// Opens the test table Notes as a separate process and changes its BLOB
// values on request. One command per line on standard input, one reply line
// each: "ok", "ok <value>" or "fail <engine code>".
//   open <data file path>      set <record number> <body>      body <record number>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/blob_fixture.h"
#include "storage/support/command_loop.h"

namespace {

using namespace zeltra;

class Writer {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            table_.Open(argument);
            return "ok";
        }
        const std::size_t space = argument.find(' ');
        const int32_t recordNo = std::stoi(argument.substr(0, space));
        if (command == "set") {
            cursor_.SetBody(recordNo, space == std::string::npos ? "" : argument.substr(space + 1));
            return "ok";
        }
        if (command == "body") return "ok " + cursor_.Body(recordNo);
        return "fail 0";
    }

private:
    fixtures::TNotesTable table_;
    fixtures::TNotesCursor cursor_{table_};
};

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    Writer writer;
    return fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return writer.Run(command, argument);
    });
}
