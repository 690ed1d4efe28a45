// A client process of the test server, speaking raw requests with this
// process's own client text and tag. One command per line on standard
// input, one reply line each:
//
//   connect <port>          -> "ok"               login <user> <password> -> "ok"
//   open <database>         -> "ok"               tables                  -> "tables a,b"
//   sql <statement>         -> "ok <rows>"        count <table>           -> "count <n>"
//   ident                   -> "ident <client text>"
//   deletememory <text>     -> "ok"
//
// A refused request prints "error <code>".
#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/remote_connection.h"
#include "server/support/remote_client.h"

namespace {

using namespace zeltra;
using testing::TRemote;
using testing::TReply;

// One connection and one database handle are kept between commands, so the commands build on each
// other: connect makes remote_, open fills database_, and tables, sql and count send that handle.
// Sql and Count each make a server object of their own and free it before they return their reply.
class ServedClient {
public:
    std::string Run(const std::string& op, const std::string& rest) {
        if (op == "connect") {
            remote_ = std::make_unique<TRemote>(engine_, static_cast<uint16_t>(std::stoi(rest)),
                                                RemoteClientTag(), RemoteClientText());
            return Result(remote_->Connect().Code);
        }
        // Answered ahead of the connection check, since the client text comes from this process
        // alone.
        if (op == "ident") return "ident " + RemoteClientText();
        // The commands below use remote_ without asking again, so this check has to stay above
        // them.
        if (remote_ == nullptr) return "error no connection";
        if (op == "login") {
            std::istringstream words(rest);
            std::string user;
            std::string password;
            words >> user >> password;
            return Result(remote_->Login(user, password));
        }
        if (op == "open") {
            TReply reply = remote_->Exchange(REQUEST_OPENDATADIR, [&](TMessageWriter& w) {
                w.WriteText(rest);
                w.WriteBool(false);
            });
            // Only a granted open carries a handle; after a refusal the handle of the last
            // successful open stays in use.
            if (reply.Code == 0) database_ = reply.Params.ReadValue<uint32_t>();
            return Result(reply.Code);
        }
        if (op == "tables") {
            TReply reply = remote_->Exchange(REQUEST_GETTABLENAMES,
                                             [&](TMessageWriter& w) { w.WriteValue<uint32_t>(database_); });
            if (reply.Code != 0) return Result(reply.Code);
            // The set sorts the names, so the reply does not depend on the order the server lists
            // them in: "b" then "a" prints "tables a,b".
            std::set<std::string> names;
            for (auto count = reply.Params.ReadValue<int32_t>(); count > 0; --count)
                names.insert(reply.Params.ReadText());
            std::string joined;
            for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
            return "tables " + joined;
        }
        if (op == "deletememory")
            return Result(
                remote_->Exchange(REQUEST_DELALLMEMTABLES, [&](TMessageWriter& w) { w.WriteText(rest); })
                    .Code);
        if (op == "sql") return Sql(rest);
        if (op == "count") return Count(rest);
        return "error unknown command";
    }

private:
    static std::string Result(uint16_t code) { return code == 0 ? "ok" : "error " + std::to_string(code); }

    // Creates, prepares, executes and frees a statement. The first refusal decides the reply, and
    // a statement once created is freed whether its prepare or its execute was refused.
    std::string Sql(const std::string& text) {
        TReply made = remote_->Exchange(REQUEST_CREATESTMT,
                                        [&](TMessageWriter& w) { w.WriteValue<uint32_t>(database_); });
        if (made.Code != 0) return Result(made.Code);
        const auto statement = made.Params.ReadValue<uint32_t>();
        TReply prepared = remote_->Exchange(REQUEST_PREPARESTMT, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(statement);
            // The text's length in bytes goes as a value of its own, ahead of the bytes.
            w.WriteValue<int32_t>(static_cast<int32_t>(text.size()));
            w.WriteParam({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
            w.WriteBool(false);
            w.WriteValue<int32_t>(-1);
            w.WriteValue<int32_t>(1);
            w.WriteValue<int32_t>(1);
        });
        std::string result = Result(prepared.Code);
        if (prepared.Code == 0) {
            TReply executed = remote_->Exchange(REQUEST_EXECUTESTMT, [&](TMessageWriter& w) {
                w.WriteValue<uint32_t>(statement);
                w.WriteValue<int16_t>(0);
                for (int flag = 0; flag < 4; ++flag) w.WriteBool(false);
            });
            result = Result(executed.Code);
            if (executed.Code == 0) {
                // The reply holds a double before the row count; it is read only to reach the
                // count.
                executed.Params.ReadValue<double>();
                result += " " + std::to_string(executed.Params.ReadValue<int32_t>());
            }
        }
        // The reply to the free is ignored, so the outcome of the statement itself is what gets
        // printed.
        remote_->Exchange(REQUEST_FREESTMT, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(statement); });
        return result;
    }

    // The records a cursor of this client sees in the table.
    std::string Count(const std::string& table) {
        // Making a cursor and opening a table on it are separate requests, so a refused open still
        // leaves a cursor to free below.
        TReply made = remote_->Exchange(REQUEST_CREATECURSOR,
                                        [&](TMessageWriter& w) { w.WriteValue<uint32_t>(database_); });
        if (made.Code != 0) return Result(made.Code);
        const auto cursor = made.Params.ReadValue<uint32_t>();
        std::string result;
        TReply opened = remote_->Exchange(REQUEST_OPENCURSOR, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(cursor);
            w.WriteText(table);
            w.WriteBool(false);
            w.WriteBool(true);
        });
        if (opened.Code != 0) {
            result = Result(opened.Code);
        } else {
            TReply first = remote_->Exchange(REQUEST_SETTOBEGIN,
                                             [&](TMessageWriter& w) { w.WriteValue<uint32_t>(cursor); });
            // The record count is the third number of the reply; the two before it are read to
            // step over them.
            first.Params.ReadValue<int32_t>();
            first.Params.ReadValue<int32_t>();
            result = first.Code != 0 ? Result(first.Code)
                                     : "count " + std::to_string(first.Params.ReadValue<int32_t>());
        }
        remote_->Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(cursor); });
        return result;
    }

    // Declared before remote_, so it is destroyed after it: the connection is built on this engine
    // and must not outlive it.
    TDataEngine engine_;
    std::unique_ptr<TRemote> remote_;
    uint32_t database_ = 0;
};

}  // namespace

int main() {
    ServedClient client;
    for (std::string line; std::getline(std::cin, line);) {
        const std::size_t space = line.find(' ');
        // Only the first space splits the line, so "sql SELECT 1" gives "sql" and "SELECT 1".
        // Without a space the whole line is the command.
        const std::string op = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::string reply;
        // An exception, such as the one std::stoi throws for a port that is no number, becomes the
        // reply of its line, and the loop goes on.
        try {
            reply = client.Run(op, rest);
        } catch (const std::exception& e) {
            reply = std::string("error ") + e.what();
        }
        // One line each, whatever the reply held.
        std::replace(reply.begin(), reply.end(), '\n', ' ');
        // std::endl flushes, so a test waiting on the pipe gets each reply before it sends the
        // next command.
        std::cout << reply << std::endl;
    }
    return 0;
}
