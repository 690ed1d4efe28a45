#pragma once
// The server as the dispatcher targets meet it: a server object over the
// served fixture tables (served_tables.h) in a fresh folder, put back as
// made when requests have crowded it with tables, and a connection to it
// over a socket pair, served by a real connection thread of the server,
// which serves each next connection as a cached thread of its listener does. The connection is logged in as bob with every right on
// "Data", which it has open, with cursors on Leave and Absence and a
// statement; their handles, and the last 4-byte value a reply began with,
// are the handles a fuzzer's parameters may name (fuzz_wire.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/wire/message_writer.h"
#include "server/support/remote_client.h"
#include "support/temp_folder.h"

namespace zeltra {
class TBaseThread;
}

namespace zeltra::fuzz {

// What a fresh logged-in session holds besides its login.
enum class TSessionSetup {
    // "Data" open, cursors on Leave and Absence, and a statement.
    WithCursors,
    // "Data" open, nothing more: for the requests that name no cursor,
    // whose sessions end often and are made again as often.
    DatabaseOnly,
};

class TServedSession {
public:
    TServedSession();
    ~TServedSession();
    TServedSession(const TServedSession&) = delete;
    TServedSession& operator=(const TServedSession&) = delete;

    // A connection, connected but not logged in.
    testing::TRemote& NewConnection();
    // The logged-in connection with its handles, made again when the last
    // request ended it, and now and then anyway, so that what a session
    // gathers stays bounded.
    testing::TRemote& LoggedIn(TSessionSetup setup = TSessionSetup::WithCursors);
    std::span<const uint32_t> Handles() const { return handles_; }
    TDataEngine& ClientEngine() { return clientEngine_; }
    // After a login sent by Send: a session it logged in is logged out, so
    // that none is left behind.
    void LogOutIfAccepted();

    // A request on the current connection, callbacks answered with their
    // defaults; any reply will do. A lost connection is dropped.
    void Send(uint16_t code, const std::function<void(TMessageWriter&)>& params);

private:
    // Logs the connection out and waits until the server has ended it.
    void LogOut();
    // Waits until the server has ended the connection, then drops it.
    void AwaitEndAfterLogout();
    void Drop();
    std::string DataFolder() const;
    bool DataCrowded() const;
    // The data folder as the fixture made it, tables and all.
    void RestoreData();
    uint32_t Handle(uint16_t code, const std::function<void(TMessageWriter&)>& params);

    ostest::TempFolder folder_;
    TDataEngine serverEngine_;
    TDataEngine clientEngine_;
    std::unique_ptr<TDataServer> server_;
    std::unique_ptr<TBaseThread> thread_;
    std::unique_ptr<testing::TRemote> remote_;
    bool loggedIn_ = false;
    int requests_ = 0;
    uint32_t handles_[5] = {};
    uint16_t lastReplyCode_ = 0;
};

// The one served session of the process.
TServedSession& ServedSession();

// A dispatcher target's input: its first byte picks the request among the
// group's codes, the rest are the request's parameters.
int FuzzRequest(std::span<const uint16_t> codes, const uint8_t* data, std::size_t size,
                TSessionSetup setup = TSessionSetup::WithCursors);

}  // namespace zeltra::fuzz
