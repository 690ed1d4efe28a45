#pragma once
// A request by hand whose callbacks the test sees: every callback's kind in
// order, the answered kinds answered as a client that goes on would.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "server/support/remote_client.h"

namespace zeltra::testing {

struct TCollected {
    TReply Reply;
    std::vector<uint16_t> Callbacks;
};

// How a client that goes on answers the callbacks that wait for an answer:
// the filter's verdict (kind 1, left unanswered where not given), whether
// it wants no more data-lost questions (kind 6), and the record-error
// action (kind 8).
struct TCallbackAnswers {
    std::optional<bool> Filter;
    bool StopAskingOfLostData = false;
    uint8_t RecordAction = 0;
};

// Receives the reply to the request the client sent, answering the
// callbacks before it; every callback's kind in order.
inline std::vector<uint16_t> ReceiveAnswering(TWireClient& client, const TCallbackAnswers& answers) {
    std::vector<uint16_t> callbacks;
    for (uint16_t kind = 0;;) {
        client.ReceiveReply(kind);
        if (client.ReplyCode() != ZELTRA_REMOTECALLBACK) return callbacks;
        callbacks.push_back(kind);
        if (kind == 1 && answers.Filter) {
            client.BeginCallbackAnswer().WriteBool(*answers.Filter);
            client.SendCallbackAnswer();
        } else if (kind == 3) {
            client.BeginCallbackAnswer().WriteBool(false);
            client.SendCallbackAnswer();
        } else if (kind == 6) {
            TMessageWriter& answer = client.BeginCallbackAnswer();
            answer.WriteBool(true);
            answer.WriteBool(answers.StopAskingOfLostData);
            client.SendCallbackAnswer();
        } else if (kind == 8) {
            client.BeginCallbackAnswer().WriteValue<uint8_t>(answers.RecordAction);
            client.SendCallbackAnswer();
        }
    }
}

// recordAction answers the record-error callback (kind 8).
inline TCollected ExchangeCollecting(TRemote& remote, uint16_t code,
                                     const std::function<void(TMessageWriter&)>& params,
                                     uint8_t recordAction = 0) {
    TWireClient& client = remote.Client();
    SendRequest(client, code, params);
    TCollected collected;
    collected.Callbacks = ReceiveAnswering(client, {.RecordAction = recordAction});
    collected.Reply = TReply{client.ReplyCode(), client.Reply()};
    return collected;
}

}  // namespace zeltra::testing
