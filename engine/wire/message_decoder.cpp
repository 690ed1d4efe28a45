/*
 * Decodes a message in place, in an order that matters: the header can be read only after
 * deciphering, and its payload length is checked before it bounds the data to inflate. The header
 * is written back last, to match the plain payload.
 */
#include "engine/wire/message_decoder.h"

#include <cstring>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/wire_buffer.h"
#include "engine/wire/wire_cipher.h"

namespace zeltra {

TDecodedMessage DecodeMessage(TDataEngine& engine, std::vector<uint8_t>& message, TWireCipher* cipher,
                              uint32_t maxMessageSize) {
    if (message.size() < wire_header::kSize) engine.RaiseError(ZELTRA_REMOTECOMMLOST);
    if (cipher != nullptr) cipher->Decrypt(message);
    TDecodedMessage decoded{.Header = ReadWireHeader(message)};
    TWireHeader& header = decoded.Header;
    // Signed 64-bit, so the comparison cannot wrap. A 40-byte message leaves room for 13 after the
    // 27-byte header, and a payload length of 14 raises.
    const int64_t room = static_cast<int64_t>(message.size()) - static_cast<int64_t>(wire_header::kSize);
    if (header.PayloadLength < 0 || header.PayloadLength > room) engine.RaiseError(ZELTRA_REMOTECOMMLOST);
    decoded.Levels = SplitCompressionByte(header.Compression);
    if (decoded.Levels.Payload != 0) {
        std::vector<uint8_t> plain =
            engine.DecompressBuffer(std::span<const uint8_t>(message.data() + wire_header::kSize,
                                                             static_cast<std::size_t>(header.PayloadLength)),
                                    maxMessageSize - wire_header::kSize);
        header.PayloadLength = static_cast<int32_t>(plain.size());
        GrowWireBuffer(message, wire_header::kSize + plain.size());
        if (!plain.empty()) std::memcpy(message.data() + wire_header::kSize, plain.data(), plain.size());
    }
    header.Total = static_cast<int32_t>(wire_header::kSize) + header.PayloadLength;
    // Bytes past the payload are cut off here. The header's compression byte keeps its received
    // value, so a decoded message must not be decoded again.
    message.resize(static_cast<std::size_t>(header.Total));
    WriteWireHeader(header, message);
    return decoded;
}

}  // namespace zeltra
