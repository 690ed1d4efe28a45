// The cursor requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

// Passes the fuzzer's bytes to FuzzRequest together with a fixed table of request codes for
// cursors: creating, opening and freeing them, moving them, and reading single records or whole
// blocks. The table is constant and the target keeps no state of its own from one input to the
// next. The array's length is deduced from the list, so a code can be added or removed without a
// count to keep in step.
constexpr std::array kCodes = {REQUEST_CREATECURSOR,
                               REQUEST_OPENCURSOR,
                               REQUEST_CLOSECURSOR,
                               REQUEST_FREECURSOR,
                               REQUEST_SETINDEXNAME,
                               REQUEST_SETTOBEGIN,
                               REQUEST_SETTOEND,
                               REQUEST_SETTORECNO,
                               REQUEST_REFRESH,
                               REQUEST_SETTOCURSOR,
                               REQUEST_GETCURRECORD,
                               REQUEST_CLONECURRECORD,
                               REQUEST_GETNEXTRECORD,
                               REQUEST_GETPRIORRECORD,
                               REQUEST_SETTOBOOKMARK,
                               REQUEST_TEXTINDEXPARAMS,
                               REQUEST_READFIRSTRECORDBLOCK,
                               REQUEST_READNEXTRECORDBLOCK,
                               REQUEST_READPRIORRECORDBLOCK,
                               REQUEST_READLASTRECORDBLOCK,
                               REQUEST_READABSOLUTERECORDBLOCK,
                               REQUEST_READBOOKMARKRECORDBLOCK,
                               REQUEST_REFRESHRECORDBLOCK};

}  // namespace

// The table lies in an unnamed namespace, so other dispatch targets can use the name kCodes
// without a clash at link time.
ZELTRA_FUZZ_TARGET(dispatch_cursor) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
