// Opens a cursor on a table of a database as a separate process and works
// through it on request, for tests of cursors between processes. One command
// per line on standard input, one reply line each: "ok", "ok <value>" or
// "fail <engine code>".
//   user <uid>              (drops to that user and its same-numbered group)
//   open <directory>        opencursor <table>     definitions
//                           (opencursor opens a cursor once per table; the
//                           commands after it work through that one)
//   tablelocksonce          (a table's read and write locks are tried once, not waited for)
//   start [<table> ...]     (a transaction of the tables named, or of the cursor's)
//   commit                  append <name> <days>
//   lockrecord <n>          unlockrecord <n>       locksemaphore <n>
//   retries <count> <wait>  staff <first> <last>   churn <rounds> <range>
//   optimistic              edit <name>            post <days>
//   cancel                  days <name>            delete <name>
//   postnotes <text>        (the edited row's memo Notes becomes text)
//   appendnotes <name> <n>  (a row of Absence's design, its memo n of name's initial)
//   postname <name>         (the edited row's key Name becomes name)
//   sqlresult <select>      (prepares the SELECT, keeping temporary tables in
//                           the database's folder; answers its result table's name)
//   count                   (the records the open cursor sees after a refresh)
//   commitstopat <n>        (commits, every write, flush or cut from the nth
//                           on failing; "ok 1" when it stopped, "ok 0" when
//                           it had fewer steps; nothing is rolled back)
//   optimizeheld <table> [rename|flush <n> [keep]]
//                           (optimises the table through an exclusive cursor of
//                           its own, keeping a backup with "keep"; just before
//                           its nth rename or flush of a file (by default, just
//                           before the first of its files changes name) it
//                           answers "held" and waits for a line, then answers
//                           as any command)
//   sql <statement>         (runs the statement; "ok <rows>" for one with a
//                           result, else "ok")
//   sqlheld <kind> <n> <statement>
//                           (runs the statement, held as optimizeheld is just
//                           before its nth call of a kind on a file: rename,
//                           delete, flush, create, write or truncate)
//   restoreheld rename|flush|delete|lock <n>|each <backup file> <table>
//                           (restores the table from the backup, held as
//                           optimizeheld is just before its nth rename, flush
//                           or delete of a file or lock of a range, or before
//                           each one, answering "held" each time; "fail 0"
//                           when it failed)
//   restorefails rename|flush|delete <n> <backup file> <table>
//                           (the same, its nth rename, flush or delete of a
//                           file failing instead)
//   tables                  (the database's table list, sorted, one space apart)
//   exists <table>          ("ok 1" when the database holds the table)
//   copyheld rename <n> <source> <target>
//                           (copies the source table onto the target through
//                           a cursor of its own, held as sqlheld is)
//   moveheld rename <n> <table> <directory> <new name>
//                           (moves the table into the directory's database
//                           under the new name, held as sqlheld is)
//   worktables data|<directory>
//                           (a rebuild's work tables go in the database's
//                           folder, or in the directory as the session's
//                           private one)
//   openheld <table> <kind> <n>
//                           (opens the table through a cursor of its own and
//                           closes it again, held as sqlheld is just before
//                           its nth call of a kind on a file)
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "cursor/support/staff_table.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_session.h"
#include "faults/fault_file_system.h"
#include "storage/support/command_loop.h"
#include "support/other_user.h"

namespace {

using namespace zeltra;

class CursorUser {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "user")
            return ostest::BecomeUser(static_cast<uid_t>(std::stoul(argument))) ? "ok" : "fail 0";
        if (command == "open") {
            cursor_ = nullptr;
            cursors_.clear();
            database_ = std::make_unique<cursortest::TDatabase>(argument);
            return "ok";
        }
        if (command == "opencursor") {
            std::unique_ptr<TDataCursor>& cursor = cursors_[argument];
            if (!cursor) {
                cursor = database_->NewCursor(argument);
                cursor->OpenCursor();
            }
            cursor_ = cursor.get();
            return "ok";
        }
        if (command == "tablelocksonce") {
            GetDataEngine().TableReadLockRetryCount = 0;
            GetDataEngine().TableWriteLockRetryCount = 0;
        }
        if (command == "definitions") return "ok " + cursortest::DefinitionDigest(*cursor_);
        if (command == "start") {
            std::vector<rtl::ShortString> tables;
            std::istringstream names(argument);
            for (std::string name; names >> name;) tables.emplace_back(name);
            if (tables.empty()) tables.push_back(cursor_->TableName());
            database_->Database().StartTransaction(tables);
        }
        if (command == "commit") database_->Database().CommitTransaction(false, true);
        if (command == "lockrecord") cursor_->LockRecord(std::stoi(argument));
        if (command == "unlockrecord") cursor_->UnlockRecord(std::stoi(argument));
        if (command == "locksemaphore") return cursor_->LockSemaphore(std::stoi(argument)) ? "ok 1" : "ok 0";
        if (command == "retries") {
            std::istringstream in(argument);
            int count = 0, wait = 0;
            in >> count >> wait;
            database_->Session().SetLockRetryCount(static_cast<uint8_t>(count));
            database_->Session().SetLockWaitTime(static_cast<uint16_t>(wait));
        }
        if (command == "staff") {
            std::istringstream in(argument);
            int32_t first = 0, last = 0;
            in >> first >> last;
            for (int32_t seq = first; seq <= last; ++seq) PostStaff(seq);
        }
        if (command == "churn") {
            std::istringstream in(argument);
            int32_t rounds = 0, range = 0;
            in >> rounds >> range;
            Churn(rounds, range);
        }
        if (command == "append") {
            std::istringstream in(argument);
            std::string name;
            int32_t days = 0;
            in >> name >> days;
            cursortest::PostLeaveRow(*cursor_, name, days);
        }
        if (command == "optimistic") database_->Session().SetLockProtocol(lpOptimistic);
        if (command == "edit") {
            edited_ = std::make_unique<cursortest::TImage>(cursortest::PositionOn(*cursor_, argument));
            return Result(cursor_->GetCurrentRecord(edited_->data(), true));
        }
        if (command == "post") {
            edited_->SetInt("Days", std::stoi(argument));
            cursor_->ModifyRecord(edited_->data(), {});
        }
        if (command == "postname") {
            edited_->SetText("Name", argument);
            cursor_->ModifyRecord(edited_->data(), {});
        }
        if (command == "postnotes") {
            const int16_t notes = 4;
            cursor_->OpenBlob(notes, edited_->bytes(), {.Mode = TBlobMode::ReadWrite});
            cursor_->PutBlob(notes, edited_->bytes(), true, 0,
                             {reinterpret_cast<const uint8_t*>(argument.data()), argument.size()});
            cursor_->ModifyRecord(edited_->data(), {});
        }
        if (command == "appendnotes") {
            std::istringstream in(argument);
            std::string name;
            std::size_t length = 0;
            in >> name >> length;
            cursortest::AppendWithNotes(*cursor_, name, std::string(length, name.front()));
        }
        if (command == "cancel") cursor_->CancelRecord();
        if (command == "delete") {
            cursortest::TImage row = cursortest::PositionOn(*cursor_, argument);
            cursor_->DeleteRecord(row.data(), true);
        }
        if (command == "sqlresult") {
            GetDataEngine().CreateTempTablesInDatabase = true;
            auto& statement =
                statements_.emplace_back(std::make_unique<TQueryStatement>(database_->Database()));
            statement->Prepare(argument, 1, 1);
            return "ok " + statement->Query()->ResultCursor->TableName().str();
        }
        if (command == "count") {
            cursor_->Refresh();
            return "ok " + std::to_string(cursor_->GetRecordCount());
        }
        if (command == "commitstopat") {
            faults::TFaultFileSystem files;
            faults::TFileSystemScope scope(files);
            files.Arm({"stop", faults::TFileOp::Write | faults::TFileOp::Flush | faults::TFileOp::Truncate,
                       false, os::TOSError::IOFailure, true},
                      static_cast<uint32_t>(std::stoul(argument)));
            try {
                database_->Database().CommitTransaction(false, true);
            } catch (const std::exception&) {
                // Stopped: the test kills this process with its commit where it stopped.
            }
            return files.Fired() ? "ok 1" : "ok 0";
        }
        if (command == "optimizeheld") {
            std::istringstream words(argument);
            std::string table;
            std::string kind = "rename";
            uint32_t nth = 1;
            std::string keep;
            words >> table >> kind >> nth >> keep;
            HeldBefore(kind, nth,
                       [&] { database_->NewCursor(table, true)->OptimizeTable("", keep != "keep", false); });
        }
        if (command == "sql") return RunStatement(argument);
        if (command == "sqlheld") {
            std::istringstream words(argument);
            std::string kind;
            uint32_t nth = 1;
            std::string sql;
            words >> kind >> nth;
            std::getline(words >> std::ws, sql);
            HeldBefore(kind, nth, [&] { RunStatement(sql); });
        }
        if (command == "restoreheld" || command == "restorefails") {
            std::istringstream words(argument);
            std::string kind;
            std::string at;
            std::string backup;
            std::string table;
            words >> kind >> at >> backup >> table;
            const uint32_t nth = at == "each" ? kEachCall : static_cast<uint32_t>(std::stoul(at));
            bool restored = false;
            const auto restore = [&] { restored = database_->Database().Restore(backup, {table}); };
            if (command == "restoreheld") {
                HeldBefore(kind, nth, restore);
            } else {
                FailingAt(kind, nth, restore);
            }
            return restored ? "ok" : "fail 0";
        }
        if (command == "tables") {
            std::vector<rtl::ShortString> names;
            database_->Database().GetTableNames(names);
            std::vector<std::string> sorted(names.begin(), names.end());
            std::sort(sorted.begin(), sorted.end());
            std::string reply = "ok";
            for (const std::string& name : sorted) reply += " " + name;
            return reply;
        }
        if (command == "exists")
            return database_->Database().TableExists(argument, false, false) ? "ok 1" : "ok 0";
        if (command == "copyheld") {
            std::istringstream words(argument);
            std::string kind;
            uint32_t nth = 1;
            std::string source;
            std::string target;
            words >> kind >> nth >> source >> target;
            HeldBefore(kind, nth, [&] {
                std::unique_ptr<TDataCursor> cursor = database_->NewCursor(source);
                cursor->OpenCursor();
                cursor->CopyTable("", target, true, false);
            });
        }
        if (command == "moveheld") {
            std::istringstream words(argument);
            std::string kind;
            uint32_t nth = 1;
            std::string table;
            std::string directory;
            std::string newName;
            words >> kind >> nth >> table >> directory >> newName;
            cursortest::TDatabase target(directory);
            HeldBefore(kind, nth,
                       [&] { database_->NewCursor(table)->MoveTableTo(target.Database(), newName); });
        }
        if (command == "worktables") {
            GetDataEngine().CreateTempTablesInDatabase = argument == "data";
            if (argument != "data") database_->Session().SetPrivateDirectory(argument + "/");
        }
        if (command == "openheld") {
            std::istringstream words(argument);
            std::string table;
            std::string kind;
            uint32_t nth = 1;
            words >> table >> kind >> nth;
            HeldBefore(kind, nth, [&] {
                std::unique_ptr<TDataCursor> cursor = database_->NewCursor(table);
                cursor->OpenCursor();
                cursor->CloseCursor();
            });
        }
        if (command == "days")
            return "ok " + std::to_string(cursortest::PositionOn(*cursor_, argument).Int("Days"));
        return "ok";
    }

private:
    static std::string Result(uint16_t code) { return code == 0 ? "ok" : "fail " + std::to_string(code); }

    // "ok <rows>" for a statement with a result, else "ok".
    std::string RunStatement(const std::string& sql) {
        TQueryStatement statement(database_->Database());
        statement.Prepare(sql, 1, 1);
        TDataCursor* result = nullptr;
        std::string plan;
        statement.Execute(result, {}, false, plan, false, false, false);
        return result == nullptr ? "ok" : "ok " + std::to_string(result->GetRecordCount());
    }

    // Does work, answering "held" and waiting for a line just before its
    // nth call of a kind ("rename", "flush", "delete", "open", "create",
    // "write", "truncate" or "lock"), or before each with kEachCall.
    static faults::TFileOp FileOpOf(const std::string& kind) {
        static const std::map<std::string, faults::TFileOp> kKinds = {
            {"rename", faults::TFileOp::Rename},     {"flush", faults::TFileOp::Flush},
            {"delete", faults::TFileOp::Delete},     {"open", faults::TFileOp::Open},
            {"create", faults::TFileOp::Create},     {"write", faults::TFileOp::Write},
            {"truncate", faults::TFileOp::Truncate}, {"lock", faults::TFileOp::Lock}};
        return kKinds.at(kind);
    }

    static constexpr uint32_t kEachCall = 0;

    template <typename Work>
    static void HeldBefore(const std::string& kind, uint32_t nth, Work&& work) {
        faults::TFaultFileSystem files;
        faults::TFileSystemScope scope(files);
        const auto hold = [] {
            std::cout << "held" << std::endl;
            std::string line;
            std::getline(std::cin, line);
        };
        if (nth == kEachCall) {
            files.BeforeEach(FileOpOf(kind), hold);
        } else {
            files.BeforeNth(FileOpOf(kind), nth, hold);
        }
        work();
    }

    // Does work, its nth call of a kind failing as a full disk or a lost
    // device makes it fail.
    template <typename Work>
    static void FailingAt(const std::string& kind, uint32_t nth, Work&& work) {
        faults::TFaultFileSystem files;
        faults::TFileSystemScope scope(files);
        files.Arm({"fail", static_cast<faults::TFileOps>(FileOpOf(kind))}, nth);
        work();
    }

    int32_t PostStaff(int32_t seq) {
        const int32_t recordNo = cursortest::PostStaffRow(
            *cursor_, {seq, "Name" + std::to_string(1000000 + seq) + std::string(40, 'y'), "Dept"});
        posted_.emplace_back(seq, recordNo);
        return recordNo;
    }
    // Rows come and go in rounds, each round an insert of a new row with an
    // odd seq below Range and the delete of a row this helper made,
    // splitting and merging pages; rows the helper did not make (even seqs)
    // are never touched.
    void Churn(int32_t rounds, int32_t range) {
        std::mt19937 random(3);
        for (int32_t n = 0; n < rounds; ++n) {
            int32_t seq = 0;
            do {
                seq = static_cast<int32_t>(random() % static_cast<uint32_t>(range / 2)) * 2 + 1;
            } while (!used_.insert(seq).second);
            PostStaff(seq);
            if (posted_.size() > 20) {
                const std::size_t victim = random() % posted_.size();
                cursortest::DeleteStaffRow(*cursor_, posted_[victim].second);
                used_.erase(posted_[victim].first);
                posted_.erase(posted_.begin() + static_cast<long>(victim));
            }
        }
    }

    std::vector<std::pair<int32_t, int32_t>> posted_;
    std::set<int32_t> used_;
    std::unique_ptr<cursortest::TDatabase> database_;
    // Freed before their database, which would free a cursor still registered.
    std::map<std::string, std::unique_ptr<TDataCursor>> cursors_;
    // The one the commands work through: the last one opencursor named.
    TDataCursor* cursor_ = nullptr;
    std::unique_ptr<cursortest::TImage> edited_;
    // Freed before the database too.
    std::vector<std::unique_ptr<TQueryStatement>> statements_;
};

}  // namespace

int main() {
    CursorUser user;
    return fixtures::RunCommandLoop(
        [&](const std::string& command, const std::string& argument) { return user.Run(command, argument); });
}
