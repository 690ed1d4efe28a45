#pragma once
// The sizes an index page is made of, shared by the pages themselves, the
// index file and the limits on key lengths.
//
// A page is a 13-byte header and a payload of page size - 13 bytes. On disk
// an entry is its key and a 4-byte pointer, internal entries of an index
// with key statistics also a 4-byte key count, and compressed leaf entries
// one or two count bytes; in memory every entry takes key length + 10 bytes.
#include <cstdint>

namespace zeltra {

inline constexpr int32_t kPageHeaderSize = 13;
// Index page sizes a table is created with.
inline constexpr int32_t kMinIndexPageSize = 1024;
inline constexpr int32_t kMaxIndexPageSize = 16384;

namespace pagetype {
inline constexpr uint8_t RootWithChildren = 0;
inline constexpr uint8_t Internal = 1;
inline constexpr uint8_t Leaf = 2;
inline constexpr uint8_t RootLeaf = 3;
inline constexpr uint8_t TextParams = 4;  // a raw payload, never packed
}  // namespace pagetype

inline constexpr int32_t kEntryPointerSize = 4;
inline constexpr int32_t kEntryKeyCountSize = 4;
// Key, pointer, key count, duplicate-byte count and trailing-byte count.
inline constexpr int32_t kEntryStrideOverhead = 10;
// A duplicate or trailing count never exceeds this, however many bytes match.
inline constexpr int32_t kMaxCompressionCount = 254;

// The largest packed entry beside its key: an internal entry's pointer and
// key count, or, without key statistics, a compressed leaf entry's two count
// bytes and pointer.
constexpr int32_t LargestEntryOverhead(bool noKeyStatistics) {
    return noKeyStatistics ? kEntryPointerSize + 2 : kEntryPointerSize + kEntryKeyCountSize;
}

}  // namespace zeltra
