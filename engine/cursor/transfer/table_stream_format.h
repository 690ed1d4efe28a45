#pragma once
// The layout of a table stream (all integers little-endian):
//   0   16  the engine signature digest
//   16  8   engine version, fixed point with four decimals
//   24  2   field count, at most 1024
//   26      one descriptor per field: type (1), storage size (2; 1 before
//           4.02), decimals (1), name (length byte and characters)
//   then    records to the end of the stream. A record with identity starts
//           with its number in its table (4; 0 for one not stored yet), its
//           RecordID (4), its RecordHash (16; from 4.18 on) and its status
//           (1; 1 = deleted). Then per field a flag byte (1 = a value
//           follows, anything else NULL) and the value: a BLOB's length (4)
//           and bytes, any other field's storage-size bytes as in a record.
#include <cstdint>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {

inline constexpr int64_t kStreamVersion = kEngineVersion;
// Streams older than this give each field's size in one byte.
inline constexpr int64_t kStreamWordSizeVersion = 40200;
// Streams older than this carry no RecordHash in a record's header.
inline constexpr int64_t kStreamRecordHashVersion = 41800;

inline constexpr uint8_t kStreamValueFollows = 1;
inline constexpr uint8_t kStreamRecordDeleted = 1;

}  // namespace zeltra
