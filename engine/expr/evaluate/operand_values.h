#pragma once
// How the operators, EXTRACT and CAST read and write the values of expression
// nodes. A value lives in its node's buffer in the record form of the node's
// data type. A node without a buffer reads as zero bytes and the empty text,
// and a write into it is dropped, so whatever sizes a caller left on a node,
// no routine reads or writes past a buffer.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/expr/expression_tree.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/numeric.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/endian.h"

namespace zeltra {

// What a data type is to the operators.
enum class ValueKind : uint8_t {
    None,
    Text,
    Whole,
    Float,
    Bcd,
    Date,
    Time,
    Timestamp,
    Boolean,
    Bytes,
    Other
};

// Looked up for every operand of every row a condition tests, so one read of a table.
extern const std::array<ValueKind, 256> kValueKinds;
inline ValueKind KindOfType(uint8_t dataType) {
    return kValueKinds[dataType];
}
inline ValueKind KindOf(const TExpToken& token) {
    return KindOfType(token.DataType);
}

// A set of kinds, for the rule tables that pair operand kinds.
using KindSet = uint16_t;
constexpr KindSet Kinds(ValueKind kind) {
    return static_cast<KindSet>(1u << static_cast<unsigned>(kind));
}
constexpr KindSet operator|(ValueKind a, ValueKind b) {
    return static_cast<KindSet>(Kinds(a) | Kinds(b));
}
constexpr KindSet operator|(KindSet set, ValueKind kind) {
    return static_cast<KindSet>(set | Kinds(kind));
}
constexpr bool Holds(KindSet set, ValueKind kind) {
    return (set & Kinds(kind)) != 0;
}

template <rtl::EndianValue T>
T ReadValue(const TExpToken& token) {
    if (token.Value() == nullptr || token.BufferCapacity() < sizeof(T)) return T{};
    return rtl::LoadLE<T>(token.Value());
}

template <rtl::EndianValue T>
void WriteValue(TExpToken& token, T value) {
    if (token.Value() == nullptr || token.BufferCapacity() < sizeof(T)) return;
    rtl::StoreLE<T>(token.Value(), value);
}

// The characters before the first zero within the value's data size.
std::string_view TextValue(const TExpToken& token);
// Whole numbers widened to 64 bits: small integers with their sign, words
// without; 0 for other types and a missing value.
int64_t StoredWholeValue(uint8_t dataType, const uint8_t* value);
inline int64_t WholeValue(const TExpToken& token) {
    return StoredWholeValue(token.DataType, token.Value());
}
// Dates and times as stored, whole numbers as their low 32 bits.
int32_t Stored32Value(const TExpToken& token);
// Numbers as themselves; dates, times and timestamps as milliseconds, a date
// at its midnight. Exact for every whole number.
long double ExtendedValue(const TExpToken& token);
// The fixed-point value of a BCD node.
rtl::Currency BcdValue(const TExpToken& token);
// The value's bytes at least as wide as its type, as the routines above read
// them: from the buffer whatever the data size, zero where the buffer ends.
std::vector<uint8_t> FullWidthValue(const TExpToken& token);
// Bytes of a value of the node's type into its buffer, as far as the buffer reaches.
void StoreFullWidthValue(TExpToken& token, std::span<const uint8_t> bytes);

// The result forms. A float is checked on its way into a double: an invalid
// operation (a NaN result) raises EInvalidOp and a value beyond the double
// range EOverflow, as the floating-point unit would have trapped.
void WriteDouble(TExpToken& token, long double value);
void WriteBcd(TExpToken& token, rtl::Currency value, uint8_t scale);
// Every writer of a truth value writes all bits for TRUE; the node is normalised once it is done.
// Inline, as the next one: every comparison a condition makes for a row writes its truth.
inline void WriteTruth(TExpToken& token, bool value) {
    WriteValue<uint16_t>(token, value ? 0xFFFF : 0);
}
// A boolean node's value becomes 0 or 1; other nodes are left as written.
inline void NormalizeBooleanResult(TExpToken& token) {
    if (token.DataType == fieldtype::Boolean)
        WriteValue<uint16_t>(token, NormalizeBoolean(ReadValue<uint16_t>(token)));
}
// Zero bytes over the node's data size.
void ZeroValue(TExpToken& token);
// The first data-size bytes of the buffer, for writers of texts and raw bytes.
std::span<uint8_t> WritableBytes(TExpToken& token);

}  // namespace zeltra
