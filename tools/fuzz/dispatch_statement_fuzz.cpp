// The statement requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

constexpr std::array kCodes = {REQUEST_CREATESTMT, REQUEST_PREPARESTMT, REQUEST_EXECUTESTMT,
                               REQUEST_FREESTMT,   REQUEST_SAVERESULT,  REQUEST_PROCEDURE};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_statement) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
