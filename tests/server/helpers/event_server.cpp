// The server program with every server event of the engine component shown:
// one line per event, "event <name>" and its arguments. A connection's user
// data is a number given at its connect ("#1", "#2", ...; "none" for no
// data), dropped at its logout; a log entry asked for shows whether it came
// empty. The host keeps three log entries of its own
// for an administrator to read, entry N with the message "entry N".
//
//   event_server <the server program's arguments>
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine/server/server_log.h"
#include "tools/zeltra-server/server_run.h"

namespace {

using namespace zeltra;

std::atomic<int> connections{0};

std::string Shown(TServerUserData userData) {
    return userData == nullptr ? "none" : "#" + std::to_string(*static_cast<int*>(userData));
}

std::string TextAt(const TServerLogRecord& record, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(record.data() + offset + 1), record[offset]);
}

void Show(const std::string& event, const std::string& arguments = "") {
    PrintLine("event " + event + (arguments.empty() ? "" : " " + arguments));
}

void SetEvents(TZELTRAEngine& engine) {
    engine.OnServerStart = [](TZELTRAEngine&) { Show("OnServerStart"); };
    engine.OnServerStop = [](TZELTRAEngine&) { Show("OnServerStop"); };
    engine.OnServerLogEvent = [](TZELTRAEngine&, const TServerLogRecord& record) {
        namespace lr = log_record;
        Show("OnServerLogEvent",
             std::to_string(record[lr::kKind]) + " " + std::to_string(record[lr::kCategory]) + " " +
                 TextAt(record, lr::kMessage) + " " + TextAt(record, lr::kUserName) + " " +
                 TextAt(record, lr::kAddress) + " " + std::to_string(record[lr::kIsEncrypted]));
    };
    engine.OnServerLogCount = [](TZELTRAEngine&, int32_t& logCount) {
        Show("OnServerLogCount", std::to_string(logCount));
        logCount = 3;
    };
    engine.OnServerLogRecord = [](TZELTRAEngine&, int32_t number, TServerLogRecord& record) {
        const bool empty = std::all_of(record.begin(), record.end(), [](uint8_t byte) { return byte == 0; });
        Show("OnServerLogRecord", std::to_string(number) + (empty ? " empty" : " filled"));
        const std::string message = "entry " + std::to_string(number);
        record = MakeLogRecord({.Category = TLogCategory::Configuration, .Message = message}, "");
    };
    engine.OnServerConnect = [](TZELTRAEngine&, bool isEncrypted, const std::string& address,
                                TServerUserData& userData) {
        Show("OnServerConnect", std::to_string(isEncrypted) + " " + address + " " + Shown(userData));
        userData = new int(++connections);
    };
    engine.OnServerReconnect = [](TZELTRAEngine&, bool isEncrypted, const std::string& address,
                                  TServerUserData userData) {
        Show("OnServerReconnect", std::to_string(isEncrypted) + " " + address + " " + Shown(userData));
    };
    engine.OnServerLogin = [](TZELTRAEngine&, const std::string& userName, TServerUserData userData) {
        Show("OnServerLogin", userName + " " + Shown(userData));
    };
    engine.OnServerLogout = [](TZELTRAEngine&, TServerUserData& userData) {
        Show("OnServerLogout", Shown(userData));
        delete static_cast<int*>(userData);
        userData = nullptr;
    };
    engine.OnServerDisconnect = [](TZELTRAEngine&, TServerUserData userData, const std::string& lastAddress) {
        Show("OnServerDisconnect", Shown(userData) + " " + lastAddress);
    };
}

}  // namespace

int main(int argc, char** argv) {
    return RunServerProgram(std::vector<std::string>(argv + 1, argv + argc), SetEvents);
}
