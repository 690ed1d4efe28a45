// zeltra-server: the database server as a program. Prints the ports it is
// bound to and every log entry, one line each, and stops cleanly at SIGTERM
// or SIGINT.
//
//   zeltra-server --settings=server.ini [--main-port=0] [--main-address=127.0.0.1] ...
#include <string>
#include <vector>

#include "engine/server/server_log.h"
#include "tools/zeltra-server/server_run.h"

namespace {

std::string TextAt(const zeltra::TServerLogRecord& record, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), record[offset]);
}

void PrintLogRecord(zeltra::TZELTRAEngine&, const zeltra::TServerLogRecord& record) {
    namespace lr = zeltra::log_record;
    static const char* const kinds[] = {"info", "warning", "error"};
    const uint8_t kind = record[lr::kKind];
    zeltra::PrintLine(std::string("log ") + (kind < 3 ? kinds[kind] : "?") + " " +
                      std::to_string(record[lr::kCategory]) + " " + TextAt(record, lr::kMessage));
}

}  // namespace

int main(int argc, char** argv) {
    return zeltra::RunServerProgram(
        std::vector<std::string>(argv + 1, argv + argc),
        [](zeltra::TZELTRAEngine& engine) { engine.OnServerLogEvent = PrintLogRecord; });
}
