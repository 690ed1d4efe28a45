#pragma once
// Text and values in the caller buffers of the in-place conversions: a
// zero-terminated text on the way in or out, stored forms in between.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/rtl/short_string.h"

namespace zeltra {

// Raises std::invalid_argument when a caller hands a buffer smaller than the
// conversion's contract; no conversion ever writes past the buffer.
void RequireBufferSize(std::span<const uint8_t> Buffer, std::size_t Size);
// The zero-terminated text at the start of the buffer; only the first 255 characters count.
rtl::ShortString ReadBufferText(std::span<const uint8_t> Buffer);
// The text and its terminator, cut to what the buffer holds.
void WriteBufferText(std::span<uint8_t> Buffer, std::string_view Text);
// An extended value as a double; EOverflow when it is beyond the double range.
double ToDouble(long double Value);

}  // namespace zeltra
