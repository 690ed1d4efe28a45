/*
 * Turns raw fuzzer bytes into the shapes the wire code expects. ReceivedMessage dresses them as a
 * received message and ReadEveryParameter drains a reader built on such a message, while
 * WriteFuzzParams fills a writer, whose payload FinishedParams then hands to a reader. WireEngine
 * is the shared state: the digest stamped here matches only while callers decode with that same
 * engine.
 */
#include "support/fuzz_wire.h"

#include <algorithm>

#include "engine/wire/wire_format.h"
#include "platform/rtl/endian.h"

namespace zeltra::fuzz {

TDataEngine& WireEngine() {
    static TDataEngine engine;
    return engine;
}

std::vector<uint8_t> ReceivedMessage(std::span<const uint8_t> bytes, bool keepTotal) {
    std::vector<uint8_t> message(bytes.begin(), bytes.end());
    if (message.size() < wire_header::kSize) return {};
    const TMD5Digest& digest = WireEngine().SignatureDigest();
    std::copy(digest.begin(), digest.end(), message.begin());
    if (!keepTotal)
        rtl::StoreLE<int32_t>(message.data() + wire_header::kTotal, static_cast<int32_t>(message.size()));
    const int32_t total = rtl::LoadLE<int32_t>(message.data() + wire_header::kTotal);
    // The total decides the final size: a kept one below the byte count cuts the message, a larger
    // one pads it with zeros.
    if (!IsAcceptableTotal(total, kFuzzMessageCap)) return {};
    message.resize(static_cast<std::size_t>(total));
    return message;
}

void ReadEveryParameter(TMessageReader& reader, uint8_t order) {
    for (unsigned step = 0; !reader.AtEnd(); ++step) {
        // As 3 and 7 share no factor, seven steps in a row use seven different readers: order 0
        // gives 0, 3, 6, 2, 5, 1, 4.
        switch ((order + step * 3) % 7) {
            case 0:
                (void)reader.ReadParam();
                break;
            case 1:
                (void)reader.ReadShortString();
                break;
            case 2:
                (void)reader.ReadText();
                break;
            case 3:
                (void)reader.ReadValue<int32_t>();
                break;
            case 4:
                (void)reader.ReadValue<int64_t>();
                break;
            case 5:
                (void)reader.ReadBool();
                break;
            default:
                (void)reader.ReadValue<double>();
                break;
        }
    }
}

void WriteFuzzParams(TMessageWriter& writer, TFuzzInput& input, std::span<const uint32_t> handles) {
    constexpr uint8_t kLongLength = 0xEF;
    constexpr uint8_t kFirstHandle = 0xF0;
    while (!input.Empty()) {
        const uint8_t first = input.TakeByte();
        // With five handles 0xF4 names handles[4], but 0xF5 is a plain length of 245.
        if (first >= kFirstHandle && first - kFirstHandle < static_cast<int>(handles.size())) {
            writer.WriteValue<uint32_t>(handles[first - kFirstHandle]);
            continue;
        }
        const std::size_t length = first == kLongLength ? input.TakeLength() : first;
        writer.WriteParam(input.Take(length));
    }
}

TMessageReader FinishedParams(TMessageWriter& writer) {
    const std::span<const uint8_t> message = writer.Finish({});
    return TMessageReader(message.subspan(wire_header::kSize, writer.PayloadLength()));
}

}  // namespace zeltra::fuzz
