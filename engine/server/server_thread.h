#pragma once
// The main server's connection thread: it decides for every request whether
// it may run (a session, a logged-in user), holds the session's lock while it
// runs, and serves the requests that manage the connection itself: connect,
// ping, reconnect, login, logout and session parameters.
//
// Invariants:
// - Connect and reconnect on a connection that has a session, and login on
//   a logged-in session, are refused with 11308 and change nothing.
// - A user's connection is counted once, by the login or the reconnect that
//   took it, and released once, by the logout or the end of the connection.
// - The third refused login ends the connection.
#include <cstdint>
#include <string_view>

#include "engine/server/base_thread.h"

namespace zeltra {

class TDataServer;

class TServerThread : public TBaseThread {
public:
    TServerThread(TDataServer& server, TWireSocket socket);
    ~TServerThread() override;

protected:
    void DispatchRequest(uint16_t code, bool inCallback) override;
    void DoneConnection() override;

private:
    void Connect();
    void Reconnect();
    void Login();
    void Logout();
    void SessionParams();
    // The checks connect and reconnect share; false after refusing.
    bool PassesConnectChecks(std::string_view what);

    TDataServer& server_;
    int refusedLogins_ = 0;
};

}  // namespace zeltra
