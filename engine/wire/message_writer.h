#pragma once
// Builds one message: the parameters first, then Finish frames them
// (compression, header, zero filler, encryption) for the peer at hand. The
// client builds its requests and the server its replies and callbacks with
// it, so both sides frame alike byte for byte.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/wire/wire_format.h"
#include "platform/rtl/endian.h"

namespace zeltra {

class TDataEngine;
class TWireCipher;

struct TFramingOptions {
    // The sender's level: the client's RemoteCompression, or the level the
    // server's peer asked for.
    uint8_t Level = 0;
    // The peer's version; 0 while not yet known.
    int64_t PeerVersion = 0;
    // Null: the message goes in clear.
    TWireCipher* Cipher = nullptr;
};

class TMessageWriter {
public:
    explicit TMessageWriter(TDataEngine& engine) : engine_(&engine) {}

    // Starts a message with no parameters.
    void Begin(uint16_t code);
    void SetCode(uint16_t code) { code_ = code; }
    uint16_t Code() const { return code_; }

    // One parameter: an int32 length and the bytes.
    void WriteParam(std::span<const uint8_t> bytes);
    void WriteParam(const void* data, std::size_t length) {
        WriteParam({static_cast<const uint8_t*>(data), length});
    }
    // Integers in their own width, little-endian.
    template <rtl::EndianValue T>
    void WriteValue(T value) {
        uint8_t bytes[sizeof(T)];
        rtl::StoreLE<T>(bytes, value);
        WriteParam(bytes, sizeof bytes);
    }
    void WriteBool(bool value) { WriteValue<uint8_t>(value ? 1 : 0); }
    // Texts as their bytes, the parameter's length being the text's.
    void WriteText(std::string_view text) { WriteParam(text.data(), text.size()); }

    std::size_t PayloadLength() const { return writePosition_ - wire_header::kSize; }

    // The whole message as it goes on the wire; raises 15001 when
    // compression fails.
    std::span<const uint8_t> Finish(const TFramingOptions& options);
    // The message Finish made, for sending it again.
    std::span<const uint8_t> Message() const { return {buffer_.data(), total_}; }
    // The header of that message as written (before encryption).
    const TWireHeader& Header() const { return header_; }

    void Shrink();

private:
    TDataEngine* engine_;
    std::vector<uint8_t> buffer_;
    std::size_t writePosition_ = wire_header::kSize;
    std::size_t total_ = 0;
    uint16_t code_ = 0;
    TWireHeader header_;
};

}  // namespace zeltra
