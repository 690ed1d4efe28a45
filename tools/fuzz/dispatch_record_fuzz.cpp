// The record requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

// Gives FuzzRequest the fuzzer's bytes and a constant table of codes that write or lock:
// appending, changing and deleting records singly or in blocks, flushing buffers, and taking and
// releasing table locks and semaphores, with a release for records as well.
constexpr std::array kCodes = {REQUEST_APPENDRECORD,      REQUEST_MODIFYRECORD,     REQUEST_DELETERECORD,
                               REQUEST_CANCELRECORD,      REQUEST_FLUSHBUFFERS,     REQUEST_FLUSHOSBUFFERS,
                               REQUEST_LOCKTABLE,         REQUEST_UNLOCKTABLE,      REQUEST_UNLOCKRECORD,
                               REQUEST_LOCKSEMAPHORE,     REQUEST_UNLOCKSEMAPHORE,  REQUEST_ADDRECORDBLOCK,
                               REQUEST_UPDATERECORDBLOCK, REQUEST_DELETERECORDBLOCK};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_record) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
