// The requests that manage the connection itself, on a logged-in connection
// (served_session.h): connect, reconnect and login again, session
// parameters, a callback answer outside any wait, ping and logout.
#include <cstdint>

#include "support/dispatch_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

ZELTRA_FUZZ_TARGET(dispatch_session) {
    return zeltra::fuzz::FuzzRequest(zeltra::fuzz::kSessionCodes, data, size,
                                     zeltra::fuzz::TSessionSetup::DatabaseOnly);
}
