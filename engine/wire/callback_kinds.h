#pragma once
// The kinds of a server's callback message, its first parameter: the server
// asks in the middle of a request, the client answers the kinds that have an
// answer and the server then goes on with the request.
#include <cstdint>

namespace zeltra {

enum class TCallbackKind : uint16_t {
    Password = 0,
    Filter = 1,
    Progress = 2,
    QueryProgress = 3,
    SteppedProgress = 4,
    LogMessage = 5,
    DataLost = 6,
    ProcedureProgress = 7,
    RecordError = 8,
};

}  // namespace zeltra
