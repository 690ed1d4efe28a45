#pragma once
// The header words of a record image as a cursor holds it: the link word
// carries the slot the image was read from, and the RecordID follows it.
#include <cstdint>
#include <span>

#include "platform/rtl/endian.h"

namespace zeltra {

// The record image's link word: the slot a cursor read it from.
inline int32_t RecordLink(std::span<const uint8_t> record) {
    return rtl::LoadLE<int32_t>(record.data() + 1);
}

inline uint32_t RecordIDOf(std::span<const uint8_t> record) {
    return rtl::LoadLE<uint32_t>(record.data() + 5);
}

}  // namespace zeltra
