#pragma once
// A request by hand whose callbacks the test sees: every callback's kind in
// order, the answered kinds answered as a client that goes on would.
#include <cstdint>
#include <functional>
#include <vector>

#include "server/support/remote_client.h"

namespace zeltra::testing {

struct TCollected {
    TReply Reply;
    std::vector<uint16_t> Callbacks;
};

// recordAction answers the record-error callback (kind 8).
inline TCollected ExchangeCollecting(TRemote& remote, uint16_t code,
                                     const std::function<void(TMessageWriter&)>& params,
                                     uint8_t recordAction = 0) {
    TWireClient& client = remote.Client();
    client.ResetRequest(code);
    if (params) params(client.Request());
    client.FinishRequest();
    client.SendRequest();
    TCollected collected;
    for (uint16_t kind = 0;;) {
        client.ReceiveReply(kind);
        if (client.ReplyCode() != ZELTRA_REMOTECALLBACK) break;
        collected.Callbacks.push_back(kind);
        if (kind == 3) {
            client.BeginCallbackAnswer().WriteBool(false);
            client.SendCallbackAnswer();
        } else if (kind == 6) {
            TMessageWriter& answer = client.BeginCallbackAnswer();
            answer.WriteBool(true);
            answer.WriteBool(false);
            client.SendCallbackAnswer();
        } else if (kind == 8) {
            client.BeginCallbackAnswer().WriteValue<uint8_t>(recordAction);
            client.SendCallbackAnswer();
        }
    }
    collected.Reply = TReply{client.ReplyCode(), client.Reply()};
    return collected;
}

}  // namespace zeltra::testing
