#pragma once
// Reads the parameters of a decoded message in the order they were written.
// Every reader knows the size it fills: a fixed-size value of another
// length, a short string over 255 characters or a parameter that runs past
// the end of the parameters raises 15002, so a peer can never make a reader
// overrun its destination. Parameters left unread are ignored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/rtl/endian.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

// 15002: what the peer sent cannot be what it claims to be.
[[noreturn]] void RaiseMalformedReply();
// Copies a parameter that must be exactly size bytes long (15002 otherwise).
void CopyExact(std::span<const uint8_t> param, std::size_t size, uint8_t* dest);

class TMessageReader {
public:
    TMessageReader() = default;
    // The bytes from the end of the header to the end of the parameters.
    explicit TMessageReader(std::span<const uint8_t> params) : params_(params) {}

    // The next parameter's bytes, whatever their length.
    std::span<const uint8_t> ReadParam();
    // A parameter of exactly Dest's size, copied into it.
    void ReadExact(std::span<uint8_t> dest);
    template <rtl::EndianValue T>
    T ReadValue() {
        uint8_t bytes[sizeof(T)];
        ReadExact(bytes);
        return rtl::LoadLE<T>(bytes);
    }
    bool ReadBool() { return ReadValue<uint8_t>() != 0; }
    rtl::ShortString ReadShortString();
    std::string ReadText();

    bool AtEnd() const { return position_ >= params_.size(); }
    // The parameters not read yet.
    std::span<const uint8_t> Remaining() const {
        return params_.subspan(std::min(position_, params_.size()));
    }

private:
    std::span<const uint8_t> params_;
    std::size_t position_ = 0;
};

}  // namespace zeltra
