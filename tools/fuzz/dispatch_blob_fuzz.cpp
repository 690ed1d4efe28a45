// The blob requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

constexpr std::array kCodes = {REQUEST_OPENBLOB, REQUEST_FREEBLOB,     REQUEST_FREEALLBLOBS, REQUEST_GETBLOB,
                               REQUEST_PUTBLOB,  REQUEST_TRUNCATEBLOB, REQUEST_GETBLOBSIZE};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_blob) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
