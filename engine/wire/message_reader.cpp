#include "engine/wire/message_reader.h"

#include <cstring>

#include "engine/foundation/core/raise_error.h"

namespace zeltra {
namespace {

[[noreturn]] void RaiseBadParameter() {
    RaiseEngineError(ZELTRA_UNCOMPRESS);
}

}  // namespace

std::span<const uint8_t> TMessageReader::ReadParam() {
    const std::size_t left = params_.size() - position_;
    if (left < 4) RaiseBadParameter();
    const int32_t length = rtl::LoadLE<int32_t>(params_.data() + position_);
    if (length < 0 || static_cast<std::size_t>(length) > left - 4) RaiseBadParameter();
    std::span<const uint8_t> bytes = params_.subspan(position_ + 4, static_cast<std::size_t>(length));
    position_ += 4 + static_cast<std::size_t>(length);
    return bytes;
}

void TMessageReader::ReadExact(std::span<uint8_t> dest) {
    std::span<const uint8_t> bytes = ReadParam();
    if (bytes.size() != dest.size()) RaiseBadParameter();
    if (!bytes.empty()) std::memcpy(dest.data(), bytes.data(), bytes.size());
}

rtl::ShortString TMessageReader::ReadShortString() {
    std::span<const uint8_t> bytes = ReadParam();
    if (bytes.size() > 255) RaiseBadParameter();
    return rtl::ShortString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TMessageReader::ReadText() {
    std::span<const uint8_t> bytes = ReadParam();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace zeltra
