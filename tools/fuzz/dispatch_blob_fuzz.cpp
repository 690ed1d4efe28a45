// The blob requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <cstdint>

#include "support/dispatch_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

ZELTRA_FUZZ_TARGET(dispatch_blob) {
    return zeltra::fuzz::FuzzRequest(zeltra::fuzz::kBlobCodes, data, size);
}
