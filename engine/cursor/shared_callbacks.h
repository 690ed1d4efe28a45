#pragma once
// The server's callbacks a remote cursor and a remote statement serve alike.
#include <functional>
#include <string>

#include "engine/storage/storage_cursor.h"
#include "engine/wire/callback_kinds.h"

namespace zeltra {

class TMessageReader;
class TWireClient;

// GoOn and StopAsking come as the server sent them and leave as the answer.
using TDataLostHandler =
    std::function<void(TDataLoss cause, const std::string& text, bool& goOn, bool& stopAsking)>;

struct TSharedCallbackEvents {
    std::function<void(const std::string& step, int32_t percent)> SteppedProgress;
    std::function<void(const std::string& text)> LogMessage;
    TDataLostHandler DataLost;
};

// The owner's own stepped progress and log line, with its data-loss answer.
template <class Owner>
TSharedCallbackEvents SharedCallbackEventsOf(const Owner& owner, TDataLostHandler dataLost) {
    return {.SteppedProgress = [&owner](const std::string& step,
                                        int32_t percent) { owner.DoSteppedProgress(step, percent); },
            .LogMessage = [&owner](const std::string& text) { owner.DoLogMessage(text); },
            .DataLost = std::move(dataLost)};
}

// Serves a stepped progress, a log line or a data loss (answering the
// server); false, reading nothing, for any other kind.
bool ServeSharedCallback(TWireClient& client, TCallbackKind kind, TMessageReader& fields,
                         const TSharedCallbackEvents& events);

}  // namespace zeltra
