/*
 * Takes length-prefixed parameters off a byte span one after another. The typed reads all go
 * through ReadParam, which checks the length and alone moves the position, and what does not fit
 * raises through RaiseMalformedReply.
 */
#include "engine/wire/message_reader.h"

#include <cstring>

#include "engine/foundation/core/raise_error.h"

namespace zeltra {

void RaiseMalformedReply() {
    RaiseEngineError(ZELTRA_UNCOMPRESS);
}

void CopyExact(std::span<const uint8_t> param, std::size_t size, uint8_t* dest) {
    if (param.size() != size) RaiseMalformedReply();
    // An empty span may carry a null pointer, which memcpy must not get even for zero bytes.
    if (size > 0) std::memcpy(dest, param.data(), size);
}

std::span<const uint8_t> TMessageReader::ReadParam() {
    const std::size_t left = params_.size() - position_;
    if (left < 4) RaiseMalformedReply();
    const int32_t length = rtl::LoadLE<int32_t>(params_.data() + position_);
    // A negative length is refused before the cast could make it huge. With 10 bytes left, a
    // length of 6 passes and 7 raises.
    if (length < 0 || static_cast<std::size_t>(length) > left - 4) RaiseMalformedReply();
    std::span<const uint8_t> bytes = params_.subspan(position_ + 4, static_cast<std::size_t>(length));
    position_ += 4 + static_cast<std::size_t>(length);
    return bytes;
}

void TMessageReader::ReadExact(std::span<uint8_t> dest) {
    CopyExact(ReadParam(), dest.size(), dest.data());
}

rtl::ShortString TMessageReader::ReadShortString() {
    std::span<const uint8_t> bytes = ReadParam();
    if (bytes.size() > 255) RaiseMalformedReply();
    return rtl::ShortString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TMessageReader::ReadText() {
    std::span<const uint8_t> bytes = ReadParam();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace zeltra
