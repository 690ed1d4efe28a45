// Holds files and locks for tests that need a second process. Reads one
// command per line from standard input and answers "ok" or "fail <error
// name>" on standard output:
//   open <exclusive 0|1> <read-only 0|1> <name>   create <name>   close
//   openattr <exclusive 0|1> <read-only 0|1> <name>   (the open that also tells the attribute)
//   lock <offset> <length>   unlock <offset> <length>
//   rename <old name> <new name>   delete <name>   (names without blanks)
//   user <uid>   (drops to that user and its same-numbered group)
#include <iostream>
#include <sstream>
#include <string>

#include "platform/os/os_files.h"
#include "support/other_user.h"

namespace {

os::TOSStatus Opened(const os::TOSResult<os::TOSFileHandle>& opened, os::TOSFileHandle& handle) {
    if (!opened) return opened.Error();
    handle = opened.Value();
    return {};
}

os::TOSStatus Run(const std::string& line, os::TOSFileHandle& handle) {
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    if (command == "open" || command == "openattr") {
        int exclusive = 0, readOnly = 0;
        in >> exclusive >> readOnly;
        std::getline(in >> std::ws, name);
        if (command == "open")
            return Opened(os::OpenOSFile(name, readOnly != 0, exclusive != 0, false, false), handle);
        const os::TOSResult<os::TOpenedFile> opened =
            os::OpenOSFileWithAttribute(name, readOnly != 0, exclusive != 0, false);
        if (!opened) return opened.Error();
        handle = opened.Value().Handle;
        return {};
    }
    if (command == "create") {
        std::getline(in >> std::ws, name);
        return Opened(os::CreateOSFile(name, os::TCreateMode::Replace, false), handle);
    }
    if (command == "close") return os::CloseOSFile(handle);
    if (command == "rename") {
        std::string newName;
        in >> name >> newName;
        return os::RenameOSFile(name, newName);
    }
    if (command == "delete") {
        in >> name;
        return os::DeleteOSFile(name);
    }
    if (command == "user") {
        std::getline(in >> std::ws, name);
        if (ostest::BecomeUser(static_cast<uid_t>(std::stoul(name)))) return {};
        return os::TOSError::AccessDenied;
    }
    int64_t offset = 0, length = 0;
    in >> offset >> length;
    if (command == "lock") return os::LockOSFile(handle, offset, length);
    if (command == "unlock") return os::UnlockOSFile(handle, offset, length);
    return os::TOSError::InvalidArgument;
}

}  // namespace

int main() {
    os::TOSFileHandle handle = os::kInvalidOSFileHandle;
    std::string line;
    while (std::getline(std::cin, line)) {
        os::TOSStatus done = Run(line, handle);
        std::cout << (done ? std::string("ok") : "fail " + std::string(os::OSErrorName(done.Error())))
                  << std::endl;
    }
    return 0;
}
