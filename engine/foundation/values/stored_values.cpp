/*
 * Small helpers that carry zero-terminated text and floating-point values across a caller's
 * buffer; they keep no state, and a misfit is either trimmed or raised.
 */
#include "engine/foundation/values/stored_values.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/rtl/exceptions.h"

namespace zeltra {

void RequireBufferSize(std::span<const uint8_t> Buffer, std::size_t Size) {
    if (Buffer.size() < Size)
        throw std::invalid_argument("conversion buffer of " + std::to_string(Buffer.size()) + " bytes, " +
                                    std::to_string(Size) + " needed");
}

rtl::ShortString ReadBufferText(std::span<const uint8_t> Buffer) {
    std::size_t limit = std::min(Buffer.size(), rtl::ShortString::kMaxLength);
    const auto* begin = reinterpret_cast<const char*>(Buffer.data());
    // With no zero in range, find returns begin + limit, so the whole range is the text.
    return std::string_view(begin, static_cast<std::size_t>(std::find(begin, begin + limit, '\0') - begin));
}

void WriteBufferText(std::span<uint8_t> Buffer, std::string_view Text) {
    if (Buffer.empty()) return;
    // One byte is kept for the terminator: a 4-byte buffer takes "abcde" as "abc" and a zero.
    std::size_t length = std::min(Text.size(), Buffer.size() - 1);
    // An empty view may point nowhere, so nothing is copied from it.
    std::copy_n(Text.begin(), length, Buffer.begin());
    Buffer[length] = 0;
}

double ToDouble(long double Value) {
    auto result = static_cast<double>(Value);
    // An infinity passed in comes back unchanged; just a finite value that turned infinite raises.
    if (std::isinf(result) && !std::isinf(Value)) throw rtl::EOverflow("Floating point overflow");
    return result;
}

}  // namespace zeltra
