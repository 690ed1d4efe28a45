// The database requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

// Gives FuzzRequest the fuzzer's bytes and a constant table of codes that work on a database or
// the server as a whole: transactions, backup and restore, table passwords, name lists and the
// server's clock.
constexpr std::array kCodes = {REQUEST_DELALLMEMTABLES, REQUEST_GETTABLENAMES, REQUEST_OPENDATADIR,
                               REQUEST_CLOSEDATADIR,    REQUEST_ADDPASSWORD,   REQUEST_DELPASSWORD,
                               REQUEST_DELALLPASSWORDS, REQUEST_STARTTRANS,    REQUEST_COMMITTRANS,
                               REQUEST_ROLLBACKTRANS,   REQUEST_BACKUP,        REQUEST_BACKUPINFO,
                               REQUEST_RESTORE,         REQUEST_TABLEEXISTS,   REQUEST_GETDBNAMES,
                               REQUEST_GETPROCNAMES,    REQUEST_GETDBUSER,     REQUEST_GETSERVERNAME,
                               REQUEST_GETSERVERDESC,   REQUEST_GETDATETIME,   REQUEST_GETUTCDATETIME};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_database) {
    // The names data and size come from the macro's expansion, and what FuzzRequest returns
    // becomes the target's own result.
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
