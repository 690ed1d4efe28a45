// The admin server's requests on a connection logged in as the built-in
// administrator (admin_session.h): users, databases, procedures, events and
// settings, the log, the main listener, the main server's sessions, and the
// connection's own requests.
#include <cstdint>

#include "support/admin_session.h"
#include "support/fuzz_target.h"

ZELTRA_FUZZ_TARGET(admin_dispatch) {
    return zeltra::fuzz::FuzzAdminRequest(data, size);
}
