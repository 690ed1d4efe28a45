#pragma once
// What the wire targets share: an engine, a message as a receiver hands it
// over, and parameters read the ways handlers read them.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/message_reader.h"
#include "engine/wire/message_writer.h"
#include "support/fuzz_input.h"

namespace zeltra::fuzz {

// Small enough that a payload inflating past it is found fast, and that a
// message padded out to its announced total costs little to send, receive
// and decipher; still two receive steps, so a message arrives in pieces.
inline constexpr uint32_t kFuzzMessageCap = 1u << 17;
inline constexpr const char* kFuzzWirePassword = "wire secret";

TDataEngine& WireEngine();

// The bytes as a receiver passes them on: the engine's digest (any other
// closes the connection) and, unless keepTotal, their own length as the
// total. Empty when the receiver would have closed the connection.
std::vector<uint8_t> ReceivedMessage(std::span<const uint8_t> bytes, bool keepTotal);

// Reads until the parameters end or a reader refuses (15002, raised), in
// an order the fuzzer picks, so each reader meets each damaged parameter.
void ReadEveryParameter(TMessageReader& reader, uint8_t order);

// Parameters from the fuzzer's bytes, framed as they travel: each is a
// length byte and that many bytes (0xEF: a two-byte length follows), or a
// byte 0xF0 + i for the 4-byte handle handles[i], which the fuzzer cannot guess.
void WriteFuzzParams(TMessageWriter& writer, TFuzzInput& input, std::span<const uint32_t> handles = {});

// A dispatcher target's input sent on a served connection: its first byte
// picks the request among the group's codes, the rest are its parameters,
// which may name the connection's own handles.
template <class TServed>
int SendFuzzRequest(TServed& served, std::span<const uint16_t> codes, const uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const uint16_t code = codes[input.Choose(codes.size())];
    served.Send(code, [&](TMessageWriter& w) { WriteFuzzParams(w, input, served.Handles()); });
    return 0;
}

// The parameters of a message the writer built, as a handler's reader sees them.
TMessageReader FinishedParams(TMessageWriter& writer);

}  // namespace zeltra::fuzz
