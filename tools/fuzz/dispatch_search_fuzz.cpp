// The search requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

constexpr std::array kCodes = {REQUEST_FIND,       REQUEST_LOCATE,         REQUEST_SETRANGE,
                               REQUEST_RESETRANGE, REQUEST_ADDEXPRFILTER,  REQUEST_ADDCALLBACKFILTER,
                               REQUEST_DROPFILTER, REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_search) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
