// Reads table files through the engine as a separate process. One command per
// line on standard input, one reply line each: "ok <size> <MD5 digest in hex>"
// or "fail <engine code>".
//   digest <path>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/files/engine_file.h"
#include "storage/support/command_loop.h"

namespace {

using namespace zeltra;

std::string Digest(const std::string& path) {
    TEngineFile file;
    file.Name = path;
    file.OpenFile();
    std::vector<uint8_t> bytes(static_cast<std::size_t>(file.GetSize()));
    file.Seek(0, 0);
    file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), false);
    std::string reply = "ok " + std::to_string(bytes.size()) + " ";
    for (uint8_t byte : MD5DigestOfBuffer(bytes.data(), bytes.size())) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        reply += hex;
    }
    return reply;
}

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    return fixtures::RunCommandLoop([](const std::string& command, const std::string& argument) {
        return command == "digest" ? Digest(argument) : "fail 0";
    });
}
