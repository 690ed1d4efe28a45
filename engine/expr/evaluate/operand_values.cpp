/*
 * Moves values between a node's raw bytes and the types the evaluator calculates in. Readers
 * choose the stored form by the node's DataType; writers expect the node to have its type and size
 * already. The full-width pair serves conversions, which need the whole width of a type even where
 * the node's declared size is smaller.
 */
#include "engine/expr/evaluate/operand_values.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/numeric.h"
#include "engine/foundation/values/stored_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {

namespace {

// Codes not listed become Other, so a new field type is in no known kind until it is added here.
constexpr ValueKind KindOfCode(uint8_t dataType) {
    switch (dataType) {
        case fieldtype::None:
            return ValueKind::None;
        case fieldtype::String:
        case fieldtype::Blob:
            return ValueKind::Text;
        case fieldtype::SmallInt:
        case fieldtype::Integer:
        case fieldtype::Word:
        case fieldtype::LargeInt:
            return ValueKind::Whole;
        case fieldtype::Float:
            return ValueKind::Float;
        case fieldtype::BCD:
            return ValueKind::Bcd;
        case fieldtype::Date:
            return ValueKind::Date;
        case fieldtype::Time:
            return ValueKind::Time;
        case fieldtype::Timestamp:
            return ValueKind::Timestamp;
        case fieldtype::Boolean:
            return ValueKind::Boolean;
        case fieldtype::Bytes:
        case fieldtype::VarBytes:
            return ValueKind::Bytes;
        default:
            return ValueKind::Other;
    }
}

constexpr std::array<ValueKind, 256> ValueKindTable() {
    std::array<ValueKind, 256> kinds{};
    for (std::size_t code = 0; code < kinds.size(); ++code)
        kinds[code] = KindOfCode(static_cast<uint8_t>(code));
    return kinds;
}

}  // namespace

// Has an entry for every uint8_t, so a type code can index it without a range check. It is
// computed at compile time and is ready before any dynamic initialisation runs.
constinit const std::array<ValueKind, 256> kValueKinds = ValueKindTable();

// Ends at the first zero byte, or at the value's size if there is none. The result is a view into
// the node and is valid only until its value is resized or rewritten.
std::string_view TextValue(const TExpToken& token) {
    std::span<const uint8_t> bytes = token.ValueBytes();
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    return {begin, static_cast<std::size_t>(std::find(begin, begin + bytes.size(), '\0') - begin)};
}

int64_t StoredWholeValue(uint8_t dataType, const uint8_t* value) {
    // A LargeInt is loaded directly as 64 bits to keep its upper half; a null value falls through
    // to the general conversion.
    if (dataType == fieldtype::LargeInt && value != nullptr) return rtl::LoadLE<int64_t>(value);
    return ExpressionValueAsInteger(dataType, value);
}

// Date and Time are read as their raw 32 bits; other types go through the integer conversion.
int32_t Stored32Value(const TExpToken& token) {
    if (token.DataType == fieldtype::Date || token.DataType == fieldtype::Time)
        return ReadValue<int32_t>(token);
    return ExpressionValueAsInteger(token.DataType, token.Value());
}

long double ExtendedValue(const TExpToken& token) {
    switch (token.DataType) {
        case fieldtype::Date:
            // A Date's day count is scaled to milliseconds while Time and Timestamp stay as
            // stored, which puts the three on one scale: day 2 becomes 172,800,000.
            return static_cast<long double>(ReadValue<int32_t>(token)) * rtl::kMSecsPerDay;
        case fieldtype::Time:
            return ReadValue<int32_t>(token);
        case fieldtype::Timestamp:
            return ReadValue<double>(token);
        default:
            return ExpressionValueAsFloat(token.DataType, token.Value());
    }
}

rtl::Currency BcdValue(const TExpToken& token) {
    if (token.Value() == nullptr) return {};
    return StoredBcdToCurrency(token.Value());
}

// Copies up to the buffer's capacity, not just DataSize, and leaves zeros where the buffer is
// shorter than the type's full width.
std::vector<uint8_t> FullWidthValue(const TExpToken& token) {
    std::vector<uint8_t> bytes(std::max<std::size_t>(token.DataSize(), MaxValueSize(token.DataType, 0)), 0);
    if (token.Value() != nullptr)
        std::copy_n(token.Value(), std::min<std::size_t>(bytes.size(), token.BufferCapacity()),
                    bytes.begin());
    return bytes;
}

// Bytes beyond the buffer's capacity are dropped, so the caller sizes the node first, as
// FoldConstantInto does.
void StoreFullWidthValue(TExpToken& token, std::span<const uint8_t> bytes) {
    if (token.Value() != nullptr)
        std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), token.BufferCapacity()),
                    token.Value());
}

void WriteDouble(TExpToken& token, long double value) {
    // Checked before the write, so the node keeps its old value when this raises.
    if (std::isnan(value)) throw rtl::EInvalidOp("Invalid floating point operation");
    WriteValue<double>(token, ToDouble(value));
}

void WriteBcd(TExpToken& token, rtl::Currency value, uint8_t scale) {
    if (token.Value() == nullptr) return;
    CurrencyToStoredBcd(scale, token.Value(), value);
}

void ZeroValue(TExpToken& token) {
    std::span<uint8_t> bytes = WritableBytes(token);
    std::fill(bytes.begin(), bytes.end(), uint8_t{0});
}

// The pointer is fetched again after SetDataSize, which may have changed the buffer. The span goes
// stale at the next resize, and a node without a value gives an empty one.
std::span<uint8_t> WritableBytes(TExpToken& token) {
    if (token.Value() == nullptr) return {};
    // A verified text longer than the usual room gets the rest when it is written.
    token.SetDataSize(token.DataSize());
    return {token.Value(), token.DataSize()};
}

}  // namespace zeltra
