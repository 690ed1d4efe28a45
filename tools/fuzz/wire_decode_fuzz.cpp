// A request as the server receives it: the header checked as the receiver
// checks it, the message deciphered and inflated, its parameters read.
// The first byte chooses the cipher, whether the message keeps its own
// total, and the order of the reads; the rest is the message.
#include <cstdint>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/wire/message_decoder.h"
#include "engine/wire/wire_cipher.h"
#include "support/fuzz_input.h"
#include "support/fuzz_target.h"
#include "support/fuzz_wire.h"

ZELTRA_FUZZ_TARGET(wire_decode) {
    using namespace zeltra;
    fuzz::TFuzzInput input(data, size);
    const uint8_t mode = input.TakeByte();
    std::vector<uint8_t> message = fuzz::ReceivedMessage(input.Rest(), (mode & 2) != 0);
    if (message.empty()) return 0;
    // One key schedule, as a connection keeps one for all its messages.
    static TWireCipher cipher(fuzz::WireEngine(), WireKeyOf(fuzz::kFuzzWirePassword));
    try {
        const TDecodedMessage decoded =
            DecodeMessage(fuzz::WireEngine(), message, (mode & 1) ? &cipher : nullptr, fuzz::kFuzzMessageCap);
        TMessageReader reader = ParamsOf(message, decoded);
        fuzz::ReadEveryParameter(reader, static_cast<uint8_t>(mode >> 2));
    } catch (const EZELTRAEngineError&) {
    }
    return 0;
}
