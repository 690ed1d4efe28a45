// Opens a table of a database as a separate process and works on it on
// request, for tests of tables and transactions between processes. One
// command per line on standard input, one reply line each: "ok",
// "ok <value>" or "fail <engine code>".
//   user <uid>              (drops to that user and its same-numbered group)
//   cd <directory>          (the process's working folder, for a relative open)
//   open <directory>        readonly
//   table <name>            (opens the table, or takes up one opened before;
//                            the other commands act on it)
//   retries <count> <ms>    (record, table and slot locks alike)
//   start [<name> ...]      (of the tables named, or of every table opened)
//   startall                commit | intermediate | rollback
//   append <name> <days>    note <title> <body length>      count
//   rows                    (the MD5 digest of TableRows)
//   lockrecord <n>          unlockrecord <n>      locktable      unlocktable
//   writelock               writeunlock
//   stopat <n>              (every write, flush or cut from the nth on fails,
//                            as when the process dies there)
//   stopped                 (1 when a write was stopped)
//   pauseat <n>             (just before the nth write from now on, answers
//                            "paused" and waits for a line)
// Errors that are not the engine's end a command with "error <message>".
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "faults/fault_file_system.h"
#include "storage/support/command_loop.h"
#include "storage/support/table_fixture.h"
#include "storage/support/table_rows.h"
#include "support/other_user.h"

namespace {

using namespace zeltra;

class TableUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "user")
            return ostest::BecomeUser(static_cast<uid_t>(std::stoul(argument))) ? "ok" : "fail 0";
        if (command == "cd") return ::chdir(argument.c_str()) == 0 ? "ok" : "fail 0";
        if (command == "open") {
            database_ = &session_.OpenDataDirectory("Holvane", argument, false, false);
            return "ok";
        }
        if (command == "table") {
            const auto opened = std::ranges::find_if(
                tables_, [&](const TDataTable* table) { return table->Name().str() == argument; });
            table_ = opened != tables_.end()
                         ? *opened
                         : tables_.emplace_back(&database_->OpenTable(argument, {.OpenName = argument}));
            return "ok";
        }
        if (command == "retries") {
            SetRetries(argument);
            return "ok";
        }
        if (command == "readonly") return "ok " + std::to_string(table_->ReadOnly() ? 1 : 0);
        if (command == "start") database_->StartTransaction(TablesOf(argument));
        if (command == "startall") database_->StartTransaction();
        if (command == "commit") database_->CommitTransaction(false, true);
        if (command == "intermediate") database_->CommitTransaction(false, false);
        if (command == "rollback") database_->RollbackTransaction();
        if (command == "count") return "ok " + std::to_string(fixtures::CountRows(*table_));
        if (command == "rows") return "ok " + fixtures::MD5Hex(fixtures::TableRows(*table_));
        if (command == "append") {
            std::istringstream in(argument);
            std::string name;
            int32_t days = 0;
            in >> name >> days;
            fixtures::AppendRow(*table_, name, days);
        }
        if (command == "note") {
            std::istringstream in(argument);
            std::string title;
            std::size_t length = 0;
            in >> title >> length;
            fixtures::AppendNote(*table_, title, std::string(length, 'n'));
        }
        if (command == "lockrecord") {
            // As a cursor does, the read lock taken with the record goes when the step ends.
            table_->LockRecord(std::stoi(argument));
            table_->ReadUnlock();
        }
        if (command == "unlockrecord") table_->UnlockRecord(std::stoi(argument));
        if (command == "locktable") table_->LockTable();
        if (command == "unlocktable") table_->UnlockTable();
        if (command == "writelock") table_->WriteLock();
        if (command == "writeunlock") table_->WriteUnlock();
        if (command == "stopat") stop_.Arm(kStop, static_cast<uint32_t>(std::stoul(argument)));
        if (command == "stopped") return "ok " + std::to_string(stop_.Fired() ? 1 : 0);
        if (command == "pauseat") {
            stop_.BeforeNth(faults::TFileOp::Write, static_cast<uint32_t>(std::stoul(argument)), [] {
                std::cout << "paused" << std::endl;
                std::string go;
                std::getline(std::cin, go);
            });
        }
        return "ok";
    }

private:
    std::vector<rtl::ShortString> TablesOf(const std::string& argument) const {
        std::vector<rtl::ShortString> tables;
        std::istringstream in(argument);
        for (std::string name; in >> name;) tables.emplace_back(name);
        if (tables.empty())
            for (const TDataTable* table : tables_) tables.push_back(table->Name());
        return tables;
    }
    void SetRetries(const std::string& argument) {
        std::istringstream in(argument);
        uint16_t count = 0, wait = 0;
        in >> count >> wait;
        session_.SetLockRetryCount(static_cast<uint8_t>(count));
        session_.SetLockWaitTime(wait);
        fixtures::SetSlotLockRetries(count, wait);
    }

    static constexpr faults::TFault kStop = {
        "stop", faults::TFileOp::Write | faults::TFileOp::Flush | faults::TFileOp::Truncate, false,
        os::TOSError::IOFailure, true};
    faults::TFaultFileSystem stop_;
    faults::TFileSystemScope stopScope_{stop_};
    TDataSession& session_ = *GetDataEngine().CreateSession();
    TDataDirectory* database_ = nullptr;
    std::vector<TDataTable*> tables_;
    TDataTable* table_ = nullptr;
};

}  // namespace

int main() {
    GetDataEngine().Startup("zeltra.lck");
    TableUser user;
    return fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
