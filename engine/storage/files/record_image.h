#pragma once
// The header words of a record image as a cursor holds it: the link word
// carries the slot the image was read from, and the RecordID follows it.
#include <cstdint>
#include <span>

#include "engine/storage/files/record.h"
#include "platform/rtl/endian.h"

namespace zeltra {

// The record image's link word: the slot a cursor read it from.
inline int32_t RecordLink(std::span<const uint8_t> record) {
    return rtl::LoadLE<int32_t>(record.data() + 1);
}

// A cursor's copy of a live record names its slot in the link word, so BLOB
// and full-text work on the copy finds the stored record again. Only the
// copy: on disk a live record's link stays 0, and a deleted one keeps its
// place in the free-record chain.
inline void StampRecordLink(std::span<uint8_t> record, int32_t recordNo) {
    if (!TRecord::IsDeletedStatus(record[0])) rtl::StoreLE<int32_t>(record.data() + 1, recordNo);
}

inline uint32_t RecordIDOf(std::span<const uint8_t> record) {
    return rtl::LoadLE<uint32_t>(record.data() + 5);
}

}  // namespace zeltra
