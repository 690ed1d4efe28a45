#pragma once
// The 68-byte key of the full-text index: a null flag (always 1), the table
// field number big-endian, the word upper-cased in the table's locale and
// zero-padded, and the record's RecordID as a sortable integer. Keys of one
// word lie together, ordered by field and then by RecordID.
#include <cstdint>
#include <string_view>

#include "engine/storage/files/index_descriptor.h"

namespace zeltra {

inline constexpr int32_t kTextFieldNoOffset = 1;
inline constexpr int32_t kTextWordOffset = 3;
inline constexpr int32_t kTextWordLength = 61;
inline constexpr int32_t kTextSuffixOffset = kTextWordOffset + kTextWordLength;
static_assert(kTextSuffixOffset + kRecordIDSuffixSize == kTextIndexKeyLength);

// Writes the key of Word (at most 61 characters are taken) at Key.
void BuildTextIndexKey(int32_t locale, int16_t fieldNo, std::string_view word, uint32_t recordID,
                       uint8_t* key);

}  // namespace zeltra
