#pragma once
// Turns a received message into its plain form: deciphered, the payload
// inflated. Both sides decode alike; only what a failure means differs.
#include <cstdint>
#include <vector>

#include "engine/wire/message_reader.h"
#include "engine/wire/wire_format.h"

namespace zeltra {

class TDataEngine;
class TWireCipher;

struct TDecodedMessage {
    // As received but for the payload length, which is the plain one, and
    // the total, which is the end of the parameters (27 + that length).
    TWireHeader Header;
    TCompressionLevels Levels;
};

// In place. A payload length outside 0 .. total - 27 raises 11276; a
// payload that does not inflate, or inflates past maxMessageSize, raises 15002.
TDecodedMessage DecodeMessage(TDataEngine& engine, std::vector<uint8_t>& message, TWireCipher* cipher,
                              uint32_t maxMessageSize);

// A reader of the decoded message's parameters.
inline TMessageReader ParamsOf(const std::vector<uint8_t>& message, const TDecodedMessage& decoded) {
    return TMessageReader(std::span<const uint8_t>(message.data() + wire_header::kSize,
                                                   static_cast<std::size_t>(decoded.Header.PayloadLength)));
}

}  // namespace zeltra
