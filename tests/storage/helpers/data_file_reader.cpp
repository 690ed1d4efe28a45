// Opens the data file of the test table Leave as a separate process and reads
// its rows on request. One command per line on standard input, one reply line
// each: "ok", "ok <value>" or "fail <engine code>".
//   password <text>      open <path>      slots      row <record number>
#include <memory>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/command_loop.h"
#include "storage/support/data_file_fixture.h"

namespace {

using namespace zeltra;

class Reader {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "password") {
            table_.Session().AddPassword(argument);
            return "ok";
        }
        if (command == "open") {
            file_.EngineFile().Name = argument;
            file_.OpenFile();
            return "ok";
        }
        if (command == "slots") return "ok " + std::to_string(file_.GetUnitCount());
        if (command == "row") return "ok " + fixtures::ReadLeaveRow(file_, std::stoi(argument));
        return "fail 0";
    }

private:
    fixtures::TTestTable table_;
    TDataFile file_{table_};
};

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    Reader reader;
    return fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return reader.Run(command, argument);
    });
}
