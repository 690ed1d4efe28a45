// A client of a served table in a process of its own, speaking the wire by
// hand, so a test can kill it while the server still works for it. One
// command per line on standard input, one reply line each ("ok" or
// "fail <code>"):
//   connect <port>   bob logs in, opens Leave with one lock retry and reads its first record
//   lock             takes the lock of that record for an edit
//   append <hex>     sends the append of the record image without waiting for its reply
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "server/support/served_records.h"
#include "storage/support/command_loop.h"

namespace {

using namespace zeltra;
using namespace zeltra::servedtest;

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(n, 2), nullptr, 16)));
    return bytes;
}

std::string Outcome(uint16_t code) {
    return code == 0 ? "ok" : "fail " + std::to_string(code);
}

class ServedAppender {
public:
    std::string Run(const std::string& command, const std::string& argument) {
        if (command == "connect") {
            db_ = std::make_unique<TServedDatabase>(cursortest::StartedEngine(),
                                                    static_cast<uint16_t>(std::stoi(argument)), "bob", "pw");
            SetLockRetries(db_->remote, 1, 1);
            cursor_ = std::make_unique<TServedCursor>(*db_, db_->NewCursor());
            cursor_->Open("Leave");
            first_ = NextRecord(*cursor_).Image;
            return first_.empty() ? "fail 0" : "ok";
        }
        if (command == "lock") {
            TReply reply = CurrentRecordReply(*cursor_, first_, true);
            return Outcome(reply.Code == 0 ? ReadRecordReply(*cursor_, std::move(reply)).Result : reply.Code);
        }
        if (command == "append") {
            // The request goes out whole; its reply is never read.
            zeltra::testing::SendRequest(db_->remote.Client(), REQUEST_APPENDRECORD, [&](TMessageWriter& w) {
                w.WriteValue<uint32_t>(cursor_->Handle);
                cursor_->WritePosition(w);
                w.WriteParam(FromHex(argument));
                w.WriteBool(true);
                w.WriteValue<int32_t>(0);
            });
            return "ok";
        }
        return "fail unknown command";
    }

private:
    std::unique_ptr<TServedDatabase> db_;
    std::unique_ptr<TServedCursor> cursor_;
    std::vector<uint8_t> first_;
};

}  // namespace

int main() {
    ServedAppender appender;
    return zeltra::fixtures::RunCommandLoop([&](const std::string& command, const std::string& argument) {
        return appender.Run(command, argument);
    });
}
