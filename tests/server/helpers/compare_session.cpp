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
// Table maintenance: each prints the callbacks it saw by kind, and those on
// the cursor (of opencursor or openexclusive <table>) its position too:
//
//   create <table>   alter <table> <name size> <days max|->   verify|repair|upgrade <table>
//   optimize <table> <index|->   rename <table> <new>   deletetable <table>   describe <table>
//   copy <database|-> <table> <indexes 0|1>   addindex <name> <field> <unique 0|1>
//   dropindex <name|->   dropindexes   empty   export|import <file>
//   save <mark> <mode>   load <mark> <mode>
//
// Records on a working image of the cursor (fields by name, "-" for NULL;
// a block takes one value per field, a BLOB as its size), locks and BLOBs
// (field 4 of the cursor's list):
//
//   init   set <field> <value>   current   edit   lock   append   post   delete   cancel   flush
//   keep <name>   addblock <values...>   updateblock <name> <values...>
//   appendmany <prefix> <count>   deleteblock <count> <missing>
//   locktable   unlocktable   unlock <recno>   semaphore lock|unlock <slot>   retries <count> <ms>
//   blobopen r|w   blobput <offset> <size>   blobget <offset> <length>   blobtrunc <length>   blobfree
//   clone   blobs                (the current record cloned; every BLOB value's size and digest)
//   other <operation>            (a second client of the same kind, one line at a time)
//
// Finds, ranges and filters on a table of a name and a days field ("-": no value):
//
//   find <name> <days> <fields> <nearest 0|1> <partial>   locate <name> <days> <nocase 0|1> <partial>
//   range <name> <days> <name> <days> <fields>            resetrange   rangeactive
//   rows <name>           rowsequal <name> <name>         (the visible records, kept and compared)
//   filter <expression>   callbackfilter <low> <high>     callbackwait <port> <low> <high>
//   activatefilters       deactivatefilters               dropfilters   callbackexit
//
// SQL on the open database, with integer parameters "1,2" or "-" for none:
//
//   sql <params> <statement>    kind, parameter count, rows affected, result rows
//   plan <params> <statement>   the plan, its lines joined by "|"
//
// A dataset over a table of the open database, its descriptions made its
// display labels or not; each field as "name=label@origin":
//
//   dataset <table> <autolabels 0|1>
//
// Errors print as "error <code> database=<name> table=<name> user=<name>";
// the database is its last path part (a local database is known by its
// folder, a served one by its name), and the server's name is left out.
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/path_names.h"
#include "engine/wire/remote_connection.h"
#include "server/support/compare_ops.h"
#include "server/support/remote_client.h"

namespace {

using namespace zeltra;
using namespace comparetest;

// Groups of operations, asked in order; the database group answers last.
constexpr TCompareOps kOperations[] = {RunCursorOp,    RunMaintenanceOp, RunRecordOp,  RunFindOp,
                                       RunStatementOp, RunDatasetOp,     RunDatabaseOp};

std::string LastPart(const std::string& name) {
    return ExtractFileName(RemoveTrailingDelimiter(NormalizePathDelimiters(rtl::ShortString(name)))).str();
}

class SessionUser {
public:
    SessionUser(const std::string& mode, std::string helperFolder)
        : state_{.Session = *cursortest::StartedEngine().CreateSession(),
                 .HelperFolder = std::move(helperFolder)} {
        if (mode.starts_with("--local=")) {
            state_.Root = mode.substr(8);
        } else if (mode.starts_with("--server=")) {
            state_.Session.RemotePort = std::stoi(mode.substr(9));
            state_.Session.RemoteEncryptionPassword = testing::kWirePassword;
            state_.Session.RemoteEncryption = true;
        } else {
            throw std::invalid_argument("usage: compare_session --local=<root> | --server=<port>");
        }
    }
    ~SessionUser() {
        state_.Cursor.reset();
        if (state_.Database != nullptr) state_.Session.CloseDataDirectory(state_.Database);
        // The server's session goes with the client: nothing stays open there.
        if (state_.Session.Remote()) state_.Session.RemoteConnection()->Logout();
        GetDataEngine().FreeSession(&state_.Session);
    }

    std::string Run(const std::string& op, std::istringstream& args) {
        if (op == "login") {
            std::string user, password;
            args >> user >> password;
            return Login(user, password);
        }
        for (TCompareOps ops : kOperations) {
            const std::string seen = ops(state_, op, args);
            if (!seen.empty()) return seen;
        }
        return "ok";
    }

private:
    std::string Login(const std::string& user, const std::string& password) {
        if (!state_.Root.empty()) return "ok";
        state_.Session.RemoteUser = user;
        state_.Session.RemotePassword = password;
        state_.Session.SetRemote(true);
        state_.Session.RemoteLogin(nullptr);
        return "ok";
    }

    TCompareSession state_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: compare_session --local=<root> | --server=<port>\n";
        return 2;
    }
    try {
        // The other processes a table of operations starts live beside this one.
        SessionUser user(argv[1], std::filesystem::path(argv[0]).parent_path().string());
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
