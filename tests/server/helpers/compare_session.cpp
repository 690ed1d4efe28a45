// Runs operations against one session and prints what it saw, so a test can
// run the same table of operations on a local folder and through a server
// and compare. One operation per line on standard input, one line out each:
//
//   compare_session --local=<root>   databases are the folders <root>/<name>
//   compare_session --server=<port>  the server on 127.0.0.1; "login" first
//
//   login <user> <password>      open <database>        close
//   tables                       exists <table>
//   start [<t1,t2,...>]          commit <flush 0|1> <end 0|1>
//   rollback                     transaction  (in transaction, restricted)
//   addpassword <text>           removepassword <text>  clearpasswords
//   backup <file> <t1,t2,...>    info <file>            restore <file> <t1,t2,...>
//
// Errors print as "error <code> database=<name> table=<name> user=<name>";
// the database is its last path part (a local database is known by its
// folder, a served one by its name), and the server's name is left out.
#include <algorithm>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/backup/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/remote_connection.h"
#include "server/support/remote_client.h"

namespace {

using namespace zeltra;

std::vector<rtl::ShortString> SplitNames(const std::string& text) {
    std::vector<rtl::ShortString> names;
    std::stringstream in(text);
    for (std::string name; std::getline(in, name, ',');)
        if (!name.empty()) names.emplace_back(name);
    return names;
}

std::string JoinSorted(std::vector<rtl::ShortString> names) {
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.str() < b.str(); });
    std::string joined;
    for (const rtl::ShortString& name : names) joined += (joined.empty() ? "" : ",") + name.str();
    return joined;
}

std::string LastPart(const std::string& name) {
    return ExtractFileName(RemoveTrailingDelimiter(NormalizePathDelimiters(rtl::ShortString(name)))).str();
}

class SessionUser {
public:
    SessionUser(const std::string& mode) : session_(*cursortest::StartedEngine().CreateSession()) {
        if (mode.starts_with("--local=")) {
            root_ = mode.substr(8);
        } else if (mode.starts_with("--server=")) {
            session_.RemotePort = std::stoi(mode.substr(9));
            session_.RemoteEncryptionPassword = testing::kWirePassword;
            session_.RemoteEncryption = true;
        } else {
            throw std::invalid_argument("usage: compare_session --local=<root> | --server=<port>");
        }
    }
    ~SessionUser() {
        if (database_ != nullptr) session_.CloseDataDirectory(database_);
        // The server's session goes with the client: nothing stays open there.
        if (session_.Remote()) session_.RemoteConnection()->Logout();
        GetDataEngine().FreeSession(&session_);
    }

    std::string Run(const std::string& op, std::istringstream& args) {
        std::string a;
        std::string b;
        args >> a >> b;
        if (op == "login") return Login(a, b);
        if (op == "open") {
            if (database_ != nullptr) session_.CloseDataDirectory(database_);
            database_ = nullptr;
            const bool memory = IsInMemoryDirectory(a);
            database_ = &session_.OpenDataDirectory(a, memory || session_.Remote() ? "" : root_ + "/" + a,
                                                    false, false);
            return "ok";
        }
        if (op == "close") {
            session_.CloseDataDirectory(database_);
            database_ = nullptr;
            return "ok";
        }
        if (op == "addpassword") session_.AddPassword(a);
        if (op == "removepassword") session_.RemovePassword(a);
        if (op == "clearpasswords") session_.RemoveAllPasswords();
        if (database_ == nullptr) return "ok";
        TDataDirectory& database = *database_;
        if (op == "tables") {
            std::vector<rtl::ShortString> names;
            database.GetTableNames(names);
            return "tables " + JoinSorted(names);
        }
        if (op == "exists")
            return std::string("exists ") + (database.TableExists(a, false, false) ? "1" : "0");
        if (op == "start") database.StartTransaction(SplitNames(a));
        if (op == "commit") database.CommitTransaction(a == "1", b == "1");
        if (op == "rollback") database.RollbackTransaction();
        if (op == "transaction")
            return "transaction " + std::to_string(database.InTransaction()) + " " +
                   std::to_string(database.RestrictedTransaction());
        // A served session names a file in the database's folder; the local
        // run puts it there too.
        if (!session_.Remote() && (op == "backup" || op == "restore" || op == "info"))
            a = database.Directory().str() + a;
        if (op == "backup" || op == "restore") {
            log_.clear();
            database.SetMessageCallback(
                {.Code = [this](void*, const std::string& text) { log_.push_back(text); }});
            const bool done = op == "backup" ? database.Backup(a, "compared", SplitNames(b), 6)
                                             : database.Restore(a, SplitNames(b));
            database.SetMessageCallback({});
            return op + " " + std::to_string(done) + LoggedError();
        }
        if (op == "info") {
            TBackupHeader info;
            const bool done = database.GetBackupInfo(a, info);
            return "info " + std::to_string(done) + " " + info.Description.str() + " " +
                   JoinSorted(info.Tables);
        }
        return "ok";
    }

private:
    std::string Login(const std::string& user, const std::string& password) {
        if (root_.size() > 0) return "ok";
        session_.RemoteUser = user;
        session_.RemotePassword = password;
        session_.SetRemote(true);
        session_.RemoteLogin(nullptr);
        return "ok";
    }
    // The engine code of a failure the log reported, if any.
    std::string LoggedError() const {
        static const std::regex code("Error # ([0-9]+)");
        for (const std::string& line : log_) {
            std::smatch found;
            if (line.starts_with("Error during") && std::regex_search(line, found, code))
                return " " + found[1].str();
        }
        return "";
    }

    TDataSession& session_;
    std::string root_;
    TDataDirectory* database_ = nullptr;
    std::vector<std::string> log_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: compare_session --local=<root> | --server=<port>\n";
        return 2;
    }
    try {
        SessionUser user(argv[1]);
        for (std::string line; std::getline(std::cin, line);) {
            std::istringstream args(line);
            std::string op;
            args >> op;
            std::string seen;
            try {
                seen = user.Run(op, args);
            } catch (const EZELTRAEngineError& e) {
                seen = "error " + std::to_string(e.ErrorCode) + " database=" + LastPart(e.DatabaseName) +
                       " table=" + e.TableName + " user=" + e.UserName;
            }
            std::cout << seen << std::endl;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "compare_session: " << e.what() << "\n";
        return 1;
    }
}
