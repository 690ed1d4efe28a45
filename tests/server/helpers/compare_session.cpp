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
// Cursor operations, on one cursor of the open database; each prints the
// results it saw and then the cursor's position ("recno slot count bof eof
// bookmark"), records as a digest of their bytes:
//
//   opencursor <table>   closecursor    readsize <records per next or prior request>
//   begin   end   refresh   recno <n>   index <name>   textparams
//   next <steps>         prior <steps>
//   block first|last|next|prior <count>   block abs <recno> <count>
//   block mark <name> <offset> <count> <restore 0|1>
//   mark <name>          goto <name> <keepcrack 0|1>
//   otherappend <folder> <table> <name> <days>   (another process, local to the folder)
//
// Errors print as "error <code> database=<name> table=<name> user=<name>";
// the database is its last path part (a local database is known by its
// folder, a served one by its name), and the server's name is left out.
#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/path_names.h"
#include "engine/storage/backup/backup_file.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/remote_connection.h"
#include "server/support/remote_client.h"
#include "support/helper_process.h"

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

std::string Hex(std::span<const uint8_t> bytes) {
    std::ostringstream out;
    for (uint8_t byte : bytes) out << std::hex << std::setw(2) << std::setfill('0') << int{byte};
    return out.str();
}

// FNV-1a over a record image: equal images print alike.
std::string Digest(std::span<const uint8_t> bytes) {
    uint64_t hash = 1469598103934665603ULL;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ULL;
    std::ostringstream out;
    out << std::hex << std::setw(16) << std::setfill('0') << hash;
    return out.str();
}

std::string HelperFolder;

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
        cursor_.reset();
        if (database_ != nullptr) session_.CloseDataDirectory(database_);
        // The server's session goes with the client: nothing stays open there.
        if (session_.Remote()) session_.RemoteConnection()->Logout();
        GetDataEngine().FreeSession(&session_);
    }

    std::string Run(const std::string& op, std::istringstream& args) {
        if (cursor_ != nullptr || op == "opencursor" || op == "otherappend") {
            const std::string seen = RunCursor(op, args);
            if (!seen.empty()) return seen;
        }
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
    std::string Position() const {
        const TDataCursor& c = *cursor_;
        return std::to_string(c.GetRecordNumber()) + " " + std::to_string(c.GetCurrentRecordNo()) + " " +
               std::to_string(c.GetRecordCount()) + " " + std::to_string(c.Bof()) + " " +
               std::to_string(c.Eof()) + " " + Hex(c.GetBookmark());
    }

    // The records of a block with their bookmarks, in order.
    std::string Block(uint16_t result, int32_t count, const std::vector<uint8_t>& records,
                      const std::vector<uint8_t>& bookmarks) const {
        const std::size_t size = cursor_->RecordSize();
        const std::size_t key = static_cast<std::size_t>(cursor_->GetKeyLength());
        std::string seen = std::to_string(result) + " " + std::to_string(count) + " ";
        uint64_t all = 0;
        for (int32_t n = 0; n < count; ++n) {
            const std::string one = Digest(std::span(records).subspan(n * size, size)) +
                                    Hex(std::span(bookmarks).subspan(n * key, key));
            all = all * 31 + std::hash<std::string>{}(one);
        }
        return seen + std::to_string(all);
    }

    // Cursor operations; "" when Op is none of them.
    std::string RunCursor(const std::string& op, std::istringstream& args) {
        if (op == "opencursor") {
            std::string table;
            args >> table;
            auto cursor = std::make_unique<TDataCursor>(*database_);
            cursor->SetTableName(table);
            cursor->OpenCursor();
            cursor_ = std::move(cursor);
            return "opened " + Position();
        }
        if (op == "otherappend") {
            std::string folder, table, name, days;
            args >> folder >> table >> name >> days;
            ostest::HelperProcess other(HelperFolder + "/cursor_user");
            // Each step only after the one before it worked: a helper gone would end this process too.
            std::string seen;
            for (const std::string& step :
                 {"open " + folder, "opencursor " + table, "append " + name + " " + days}) {
                const std::string answer = other.Ask(step);
                seen += (seen.empty() ? "" : ",") + answer;
                if (answer != "ok") break;
            }
            return "otherappend " + seen;
        }
        TDataCursor& c = *cursor_;
        std::vector<uint8_t> record(c.RecordSize());
        if (op == "closecursor") {
            cursor_.reset();
            return "ok";
        }
        if (op == "readsize") {
            args >> c.RecordBlockSize;
            return "ok";
        }
        if (op == "begin") c.SetToBegin();
        if (op == "end") c.SetToEnd();
        if (op == "refresh") c.Refresh();
        if (op == "begin" || op == "end" || op == "refresh") return op + " " + Position();
        if (op == "recno") {
            int32_t recNo = 0;
            args >> recNo;
            return "recno " + std::to_string(c.SetToRecordNumber(recNo)) + " " + Position();
        }
        if (op == "index") {
            std::string name;
            args >> name;
            c.SetIndexName(name == "-" ? "" : name);
            return "index " + Position();
        }
        if (op == "textparams") {
            const auto text = [](const std::string& chars) {
                return Hex(std::span(reinterpret_cast<const uint8_t*>(chars.data()), chars.size()));
            };
            return "textparams " + std::to_string(c.GetTextIndexStopWords().Count()) + " " +
                   text(CharSetToText(c.GetTextIndexSpaceChars())) + " " +
                   text(CharSetToText(c.GetTextIndexIncludeChars()));
        }
        if (op == "next" || op == "prior") {
            int32_t steps = 0;
            args >> steps;
            std::string seen = op;
            for (int32_t n = 0; n < steps; ++n) {
                const uint16_t result =
                    op == "next" ? c.GetNextRecord(record.data()) : c.GetPriorRecord(record.data());
                seen += " " + std::to_string(result) + ":" + Digest(record) + "@" + Position();
            }
            return seen;
        }
        if (op == "mark") {
            std::string name;
            args >> name;
            marks_[name] = c.GetBookmark();
            return "mark " + Hex(marks_[name]);
        }
        if (op == "goto") {
            std::string name;
            int keepCrack = 0;
            args >> name >> keepCrack;
            return "goto " + std::to_string(c.SetToBookmark(marks_.at(name).data(), keepCrack != 0, false)) +
                   " " + Position();
        }
        if (op == "block") return RunBlock(args);
        return "";
    }

    std::string RunBlock(std::istringstream& args) {
        TDataCursor& c = *cursor_;
        std::string kind;
        args >> kind;
        int32_t recNo = 0, offset = 0, restore = 0, count = 0;
        std::string mark;
        if (kind == "abs") args >> recNo;
        if (kind == "mark") args >> mark >> offset;
        args >> count;
        if (kind == "mark") args >> restore;
        std::vector<uint8_t> records(static_cast<std::size_t>(count) * c.RecordSize());
        std::vector<uint8_t> bookmarks(static_cast<std::size_t>(count) *
                                       static_cast<std::size_t>(c.GetKeyLength()));
        uint16_t result = 0;
        if (kind == "first") result = c.ReadFirstRecordBlock(count, records.data(), bookmarks.data());
        if (kind == "last") result = c.ReadLastRecordBlock(count, records.data(), bookmarks.data());
        if (kind == "next") result = c.ReadNextRecordBlock(count, records.data(), bookmarks.data());
        if (kind == "prior") result = c.ReadPriorRecordBlock(count, records.data(), bookmarks.data());
        if (kind == "abs") result = c.ReadAbsoluteRecordBlock(recNo, count, records.data(), bookmarks.data());
        if (kind == "mark")
            result = c.ReadBookmarkRecordBlock(offset, marks_.at(mark).data(), records.data(),
                                               bookmarks.data(), count, restore != 0);
        return "block " + Block(result, count, records, bookmarks) + " | " + Position();
    }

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
    std::unique_ptr<TDataCursor> cursor_;
    std::map<std::string, std::vector<uint8_t>> marks_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: compare_session --local=<root> | --server=<port>\n";
        return 2;
    }
    try {
        // The other processes a table of operations starts live beside this one.
        HelperFolder = std::filesystem::path(argv[0]).parent_path().string();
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
