// Opens a database as a separate process and takes and releases its lock-file
// locks on request, for tests of locking between processes. One command per
// line on standard input, one reply line each: "ok", "ok <value>" or
// "fail <engine code>".
//   open <directory>            retries <count> <wait ms>
//   user <uid>                  (drops to that user and its same-numbered group)
//   slot <table>                readonly
//   readlock <table>            readunlock <table>
//   writelock <table>           writeunlock <table>
//   pausebeforeopen             (before any other command: just before the
//                                next file open, answers "paused" and waits
//                                for a line)
#include <iostream>
#include <sstream>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/lock_file.h"
#include "faults/fault_file_system.h"
#include "storage/support/command_loop.h"
#include "storage/support/table_fixture.h"
#include "support/other_user.h"

namespace {

using namespace zeltra;

faults::TFaultFileSystem* const pausingFileSystem = new faults::TFaultFileSystem;

class Holder {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "open") {
            database_ = &session_.OpenDataDirectory("Holder", argument, false, false);
            return "ok";
        }
        if (command == "user") {
            return ostest::BecomeUser(static_cast<uid_t>(std::stoul(argument))) ? "ok" : "fail 0";
        }
        if (command == "retries") {
            SetRetries(argument);
            return "ok";
        }
        if (command == "pausebeforeopen") {
            os::UseFileSystem(&fileSystem_);
            fileSystem_.BeforeNext(faults::TFileOp::Open, [] {
                std::cout << "paused" << std::endl;
                std::string go;
                std::getline(std::cin, go);
            });
            return "ok";
        }
        if (command == "readonly") return "ok " + std::to_string(database_->ReadOnly() ? 1 : 0);
        TDataTableLocks& table = database_->Locks().GetTableLocks(argument);
        if (command == "slot") return "ok " + std::to_string(table.Slot());
        if (command == "readlock") table.ReadLock();
        if (command == "readunlock") table.ReadUnlock();
        if (command == "writelock") table.WriteLock(false);
        if (command == "writeunlock") table.WriteUnlock(false);
        return "ok";
    }

private:
    static void SetRetries(const std::string& argument) {
        std::istringstream in(argument);
        uint16_t count = 0, wait = 0;
        in >> count >> wait;
        fixtures::SetSlotLockRetries(count, wait);
    }

    // Never destroyed: the engine closes its files through it at exit, after
    // the holder is gone.
    faults::TFaultFileSystem& fileSystem_ = *pausingFileSystem;
    TDataSession& session_ = *GetDataEngine().CreateSession();
    TDataDirectory* database_ = nullptr;
};

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    Holder holder;
    return fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return holder.Run(command, argument);
    });
}
