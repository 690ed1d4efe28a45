// The maintenance requests of the main server, served in process on a logged-in
// connection (served_session.h).
#include <array>
#include <cstdint>

#include "engine/foundation/core/request_codes.h"
#include "support/fuzz_target.h"
#include "support/served_session.h"

namespace {

using namespace zeltra;

// Gives FuzzRequest the fuzzer's bytes and a constant table of codes that act on whole tables:
// creating, altering, repairing, copying, importing and deleting them, and adding or dropping
// their indexes. Opening and reading through a cursor belong to another target's table.
constexpr std::array kCodes = {
    REQUEST_GETDATAHEADER,     REQUEST_TABLESIZE,      REQUEST_CREATETABLE,     REQUEST_ALTERTABLE,
    REQUEST_REPAIRTABLE,       REQUEST_UPGRADETABLE,   REQUEST_EMPTYTABLE,      REQUEST_DELETETABLE,
    REQUEST_RENAMETABLE,       REQUEST_OPTIMIZETABLE,  REQUEST_COPYTABLE,       REQUEST_IMPORTTABLE,
    REQUEST_EXPORTTABLE,       REQUEST_LOADFROMSTREAM, REQUEST_SAVETOSTREAM,    REQUEST_ADDPRIMARYINDEX,
    REQUEST_ADDSECONDARYINDEX, REQUEST_DELETEINDEX,    REQUEST_DELETEALLINDEXES};

}  // namespace

ZELTRA_FUZZ_TARGET(dispatch_maintenance) {
    return zeltra::fuzz::FuzzRequest(kCodes, data, size);
}
