// Reads table files through the engine as a separate process. One command per
// line on standard input, one reply line each: "ok <size> <MD5 digest in hex>"
// or "fail <engine code>".
//   digest <path>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "storage/support/command_loop.h"
#include "storage/support/table_rows.h"

namespace {

using namespace zeltra;

std::string Digest(const std::string& path) {
    TEngineFile file;
    file.Name = path;
    file.OpenFile();
    std::vector<uint8_t> bytes(static_cast<std::size_t>(file.GetSize()));
    file.Seek(0, 0);
    file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    return "ok " + std::to_string(bytes.size()) + " " +
           fixtures::MD5Hex({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    return fixtures::RunCommandLoop([](const std::string& command, const std::string& argument) {
        return command == "digest" ? Digest(argument) : "fail 0";
    });
}
