// Holds files and locks for tests that need a second process. Reads one
// command per line from standard input and answers "ok" or "fail <engine
// code>" on standard output:
//   open <exclusive 0|1> <read-only 0|1> <name>   create <name>   close
//   lock <offset> <length>   unlock <offset> <length>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/os/os_errors.h"
#include "platform/os/os_files.h"

namespace {

bool Run(const std::string& line, os::TOSFileHandle& handle) {
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    if (command == "open") {
        int exclusive = 0, readOnly = 0;
        in >> exclusive >> readOnly;
        std::getline(in >> std::ws, name);
        handle = os::OpenOSFile(name, readOnly != 0, exclusive != 0, false, false);
        return handle >= 0;
    }
    if (command == "create") {
        std::getline(in >> std::ws, name);
        handle = os::CreateOSFile(name, false, false);
        return handle >= 0;
    }
    if (command == "close") return os::CloseOSFile(handle);
    int64_t offset = 0, length = 0;
    in >> offset >> length;
    if (command == "lock") return os::LockOSFile(handle, offset, length);
    if (command == "unlock") return os::UnlockOSFile(handle, offset, length);
    return false;
}

}  // namespace

int main() {
    os::TOSFileHandle handle = os::kInvalidOSFileHandle;
    std::string line;
    while (std::getline(std::cin, line)) {
        bool ok = Run(line, handle);
        std::cout << (ok ? std::string("ok") : "fail " + std::to_string(os::OSErrorToEngineError()))
                  << std::endl;
    }
    return 0;
}
