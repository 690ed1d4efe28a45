#pragma once
// The server's callbacks a remote cursor and a remote statement serve alike.
#include <functional>
#include <string>

#include "engine/storage/storage_cursor.h"
#include "engine/wire/callback_kinds.h"

namespace zeltra {

class TMessageReader;
class TWireClient;

struct TSharedCallbackEvents {
    std::function<void(const std::string& step, int32_t percent)> SteppedProgress;
    std::function<void(const std::string& text)> LogMessage;
    // GoOn and StopAsking come as the server sent them and leave as the answer.
    std::function<void(TDataLoss cause, const std::string& text, bool& goOn, bool& stopAsking)> DataLost;
};

// Serves a stepped progress, a log line or a data loss (answering the
// server); false, reading nothing, for any other kind.
bool ServeSharedCallback(TWireClient& client, TCallbackKind kind, TMessageReader& fields,
                         const TSharedCallbackEvents& events);

}  // namespace zeltra
