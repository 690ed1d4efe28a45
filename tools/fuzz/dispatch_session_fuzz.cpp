// The requests that manage the connection itself, on a logged-in connection
// (served_session.h): connect, reconnect and login again, session
// parameters, a callback answer outside any wait, ping and logout.
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

constexpr std::array kCodes = {REQUEST_CONNECTPARAMS, REQUEST_RECONNECT,        REQUEST_LOGIN,
                               REQUEST_SESSIONPARAMS, REQUEST_CALLBACKRESPONSE, REQUEST_PING,
                               REQUEST_LOGOUT};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_session) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
