#pragma once
// A connection thread of a server with sessions, main or administration:
// the connection requests first, then, under the session's request lock,
// the login and the requests of a logged-in session. Both servers answer
// in this one order; only what each does per request differs.
#include <cstdint>

#include "engine/server/connections/base_thread.h"

namespace zeltra {

class TSessionThread : public TBaseThread {
public:
    using TBaseThread::TBaseThread;

protected:
    void DispatchRequest(uint16_t code, bool inCallback) final;

    virtual void Connect() = 0;
    virtual void Reconnect() = 0;
    virtual void Login() = 0;
    virtual void Logout() = 0;
    // A request of a logged-in session, its request lock held.
    virtual void DispatchSessionRequest(uint16_t code) = 0;
};

}  // namespace zeltra
