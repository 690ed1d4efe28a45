#pragma once
// Receives one message from a socket, for either side. Sizes are checked
// before anything is allocated: the digest must be the engine's, and the
// total must hold a header and stay within the cap. The buffer then grows
// only as bytes arrive, so a peer that announces a large total and sends
// little costs little.
//
// A wait that runs out answers TimedOut and keeps what arrived: the next
// Receive goes on with the same message (the client asks its time-out
// handler in between). With WholeWithinWait (the server), a message begun
// must be whole within one wait of its first byte, or the receive fails.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/wire/wire_format.h"

namespace zeltra {

class TDataEngine;
class TWireSocket;

enum class TReceiveResult : uint8_t { TimedOut = 0, Received = 1, Failed = 2 };

struct TReceiveRules {
    std::chrono::milliseconds Wait{300'000};
    bool WholeWithinWait = false;
    uint32_t MaxMessageSize = kDefaultMaxMessageSize;
    // Called with (0, 0) when a message starts, after each piece with the
    // bytes so far and the total, and once more when it is whole.
    std::function<void(std::size_t received, std::size_t total)> Progress;
};

class TMessageReceiver {
public:
    explicit TMessageReceiver(TDataEngine& engine) : engine_(&engine) {}

    TReceiveResult Receive(TWireSocket& socket, const TReceiveRules& rules);
    // The message received, as it came (still enciphered and compressed).
    std::vector<uint8_t>& Message() { return message_; }
    const std::vector<uint8_t>& Message() const { return message_; }
    // Forgets a message begun, e.g. after the connection was given up.
    void Reset();
    void Shrink();
    std::size_t Capacity() const { return message_.capacity(); }

private:
    // Fills the message up to size; TimedOut or Failed when it cannot.
    TReceiveResult ReadUpTo(TWireSocket& socket, const TReceiveRules& rules, std::size_t size);
    bool AcceptsDigest() const;
    bool AcceptsTotal(const TReceiveRules& rules);

    TDataEngine* engine_;
    std::vector<uint8_t> message_;
    std::size_t received_ = 0;
    std::size_t total_ = 0;  // 0 until the prefix is in
    std::chrono::steady_clock::time_point firstByte_;
};

}  // namespace zeltra
