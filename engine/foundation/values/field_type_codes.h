#pragma once
// Engine field type and subtype codes, as stored in field definitions, sent on
// the wire and carried by expression nodes.
#include <cstdint>

namespace zeltra {

// Codes 13, 14, 16, 17 and above 18 have no type of their own and are treated
// like bytes; 0 is no type.
namespace fieldtype {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t String = 1;
inline constexpr uint8_t Date = 2;
inline constexpr uint8_t Blob = 3;
inline constexpr uint8_t Boolean = 4;
inline constexpr uint8_t SmallInt = 5;
inline constexpr uint8_t Integer = 6;
inline constexpr uint8_t Float = 7;
inline constexpr uint8_t BCD = 8;
inline constexpr uint8_t Bytes = 9;
inline constexpr uint8_t Time = 10;
inline constexpr uint8_t Timestamp = 11;
inline constexpr uint8_t Word = 12;
inline constexpr uint8_t VarBytes = 15;
inline constexpr uint8_t LargeInt = 18;
}  // namespace fieldtype

namespace fieldsubtype {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Money = 21;
inline constexpr uint8_t Memo = 22;
inline constexpr uint8_t Graphic = 26;
inline constexpr uint8_t AutoInc = 29;
inline constexpr uint8_t FixedChar = 31;
inline constexpr uint8_t WideChar = 32;
inline constexpr uint8_t GUID = 50;
inline constexpr uint8_t RecordHash = 100;
}  // namespace fieldsubtype

}  // namespace zeltra
