/*
 * Takes each request through fixed stages: connection requests, session check, request lock,
 * login, login check, then the server's own dispatch. An exception at any stage becomes an error
 * reply.
 */
#include "engine/server/connections/session_thread.h"

#include <exception>

#include "engine/foundation/core/request_codes.h"
#include "engine/server/connections/base_session.h"

namespace zeltra {

void TSessionThread::DispatchRequest(uint16_t code, bool inCallback) {
    try {
        switch (code) {
            case REQUEST_CONNECTPARAMS:
                Connect();
                return;
            case REQUEST_PING:
                return;
            case REQUEST_RECONNECT:
                Reconnect();
                return;
            case REQUEST_LOGOUT:
                Logout();
                return;
            default:
                break;
        }
        if (!CheckSession()) return;
        // Held until the request returns or throws; unwinding releases it before the catch block
        // sends the error reply.
        TSessionRequestLock lock(*Session(), !inCallback);
        if (code == REQUEST_LOGIN) {
            Login();
            return;
        }
        if (!CheckLoggedIn()) return;
        DispatchSessionRequest(code);
    } catch (const std::exception& e) {
        // A failed connect or reconnect also ends the connection; other requests leave the flag as
        // it was.
        if (code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT) CloseAfterReply = true;
        SendErrorReply(e);
    }
}

}  // namespace zeltra
