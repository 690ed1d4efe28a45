/*
 * Converts by table: the source and target types select a cell, and the cell names how the value
 * is computed and stored. ConvertConstantValue clears the flag, finds the cell, checks both
 * buffers and only then reads the source. Each branch has its result complete before it stores,
 * which is why both spans may be one buffer. Only the clamping branch can set the flag.
 */
#include "engine/expr/evaluate/constant_conversion.h"

#include <algorithm>
#include <iterator>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/values/numeric.h"
#include "engine/foundation/values/stored_values.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/endian.h"
#include "platform/rtl/rounding.h"

namespace zeltra {

namespace {

enum class Cell : uint8_t {
    None,      // no conversion: the target stays as it was
    ZeroOne,   // a boolean as 0 or 1
    Clamped,   // the whole value (a float or BCD truncated toward zero), clamped to the target
    SameBits,  // the 16 bits of a small integer read as a word
    NonZero,   // 1 when the value is not 0
    Float,     // the value as a double
    Fixed,     // the value x 10,000 as fixed point, a float rounded
    DayOf,     // the day of the timestamp rounded to a whole millisecond
    Midnight,  // the date's day number x 86,400,000
};

// The order fixes the meaning of the columns in kConversions: entry i here is from[i] in each row.
// A type added or moved here needs the same change in the rows, since a row left too short is
// filled with None without a compile error.
constexpr uint8_t kSources[] = {fieldtype::Boolean, fieldtype::SmallInt, fieldtype::Integer,
                                fieldtype::Word,    fieldtype::LargeInt, fieldtype::Float,
                                fieldtype::BCD,     fieldtype::Date,     fieldtype::Timestamp};
constexpr std::size_t kSourceCount = std::size(kSources);

struct TargetRow {
    uint8_t target;
    Cell from[kSourceCount];  // in the order of kSources
};

using enum Cell;
// clang-format off
constexpr TargetRow kConversions[] = {
    //                      bool     small     int      word     large    float    BCD      date      stamp
    {fieldtype::Date,      {None,    None,     None,    None,    None,    None,    None,    None,     DayOf}},
    {fieldtype::Boolean,   {None,    NonZero,  NonZero, NonZero, NonZero, None,    None,    None,     None}},
    {fieldtype::SmallInt,  {ZeroOne, None,     Clamped, Clamped, Clamped, Clamped, Clamped, None,     None}},
    {fieldtype::Integer,   {ZeroOne, Clamped,  None,    Clamped, Clamped, Clamped, Clamped, None,     None}},
    {fieldtype::Float,     {None,    Float,    Float,   Float,   Float,   None,    Float,   None,     None}},
    {fieldtype::BCD,       {None,    Fixed,    Fixed,   Fixed,   Fixed,   Fixed,   None,    None,     None}},
    {fieldtype::Timestamp, {None,    None,     None,    None,    None,    None,    None,    Midnight, None}},
    {fieldtype::Word,      {ZeroOne, SameBits, Clamped, None,    Clamped, Clamped, Clamped, None,     None}},
    {fieldtype::LargeInt,  {ZeroOne, Clamped,  Clamped, Clamped, None,    Clamped, Clamped, None,     None}},
};
// clang-format on

Cell FindCell(uint8_t source, uint8_t target) {
    // Integer to Word finds the Word row and its third cell, Clamped. A type absent from the rows
    // or from kSources gives None, just like a pair the table marks so.
    for (const TargetRow& row : kConversions) {
        if (row.target != target) continue;
        for (std::size_t i = 0; i < kSourceCount; ++i)
            if (kSources[i] == source) return row.from[i];
    }
    return None;
}

struct Limits {
    int64_t lowest;
    int64_t highest;
};

// The default serves LargeInt: an int64_t cannot lie outside these limits, so that target never
// sets the flag.
Limits LimitsOf(uint8_t wholeType) {
    switch (wholeType) {
        case fieldtype::SmallInt:
            return {INT16_MIN, INT16_MAX};
        case fieldtype::Integer:
            return {INT32_MIN, INT32_MAX};
        case fieldtype::Word:
            return {0, UINT16_MAX};
        default:
            return {INT64_MIN, INT64_MAX};
    }
}

// A float is range-checked before it becomes an integer; a BCD truncates its raw value.
int64_t WholeOf(uint8_t type, std::span<const uint8_t> value) {
    if (type == fieldtype::Float) return rtl::TruncToInt64(rtl::LoadLE<double>(value.data()));
    // Integer division drops the fraction toward zero: -1.9999 has the raw value -19,999 and gives
    // -1.
    if (type == fieldtype::BCD) return StoredBcdToCurrency(value.data()).raw / rtl::Currency::kScale;
    return StoredWholeValue(type, value.data());
}

// Narrows without a check of its own, so the caller must pass a value that fits the target; the
// clamping branch sees to that before it calls.
void StoreWhole(uint8_t type, std::span<uint8_t> target, int64_t value) {
    switch (type) {
        case fieldtype::SmallInt:
            return rtl::StoreLE<int16_t>(target.data(), static_cast<int16_t>(value));
        case fieldtype::Integer:
            return rtl::StoreLE<int32_t>(target.data(), static_cast<int32_t>(value));
        case fieldtype::LargeInt:
            return rtl::StoreLE<int64_t>(target.data(), value);
        default:  // words and booleans
            return rtl::StoreLE<uint16_t>(target.data(), static_cast<uint16_t>(value));
    }
}

rtl::Currency FixedPointOf(uint8_t type, std::span<const uint8_t> value) {
    if (type == fieldtype::Float)
        return rtl::Currency::FromRaw(rtl::RoundToInt64(
            static_cast<long double>(rtl::LoadLE<double>(value.data())) * rtl::Currency::kScale));
    // The product is formed in 128 bits because a LargeInt above 922,337,203,685,477 times 10,000
    // no longer fits 64 bits, and CheckedRaw has to see the true product to judge it.
    return rtl::Currency::FromRaw(
        CheckedRaw(static_cast<__int128>(StoredWholeValue(type, value.data())) * rtl::Currency::kScale));
}

// A BCD keeps its fraction here, unlike in WholeOf: raw 15,000 gives 1.5. A LargeInt beyond 2^53
// may lose its last digits, as 9,007,199,254,740,993 becomes 9,007,199,254,740,992.
double FloatOf(uint8_t type, std::span<const uint8_t> value) {
    if (type == fieldtype::BCD)
        return ToDouble(static_cast<long double>(StoredBcdToCurrency(value.data()).raw) /
                        rtl::Currency::kScale);
    return static_cast<double>(StoredWholeValue(type, value.data()));
}

}  // namespace

void ConvertConstantValue(uint8_t SourceType, std::span<const uint8_t> Source, uint8_t TargetType,
                          bool& RangeFlag, std::span<uint8_t> Target, uint8_t TargetScale) {
    RangeFlag = false;
    Cell cell = FindCell(SourceType, TargetType);
    // Leaves before the size checks, so a pair without a conversion may come with buffers of any
    // size.
    if (cell == None) return;
    RequireBufferSize(Source, MaxValueSize(SourceType, 0));
    RequireBufferSize(Target, MaxValueSize(TargetType, 0));
    switch (cell) {
        case ZeroOne:
            return StoreWhole(TargetType, Target, rtl::LoadLE<uint16_t>(Source.data()) != 0 ? 1 : 0);
        case Clamped: {
            // The fraction is gone before the range test: 32,767.9 to SmallInt gives 32,767 with
            // the flag clear, while 40,000.75 gives 32,767 with the flag set.
            int64_t value = WholeOf(SourceType, Source);
            Limits limits = LimitsOf(TargetType);
            RangeFlag = value < limits.lowest || value > limits.highest;
            return StoreWhole(TargetType, Target, std::clamp(value, limits.lowest, limits.highest));
        }
        // Nothing is clamped or flagged here: the small integer -1 becomes the word 65,535, where
        // clamping would give 0.
        case SameBits:
            return StoreWhole(TargetType, Target, rtl::LoadLE<uint16_t>(Source.data()));
        // Tested at the source's full width, since narrowing first would turn 65,536 into 0 and so
        // into FALSE.
        case NonZero:
            return StoreWhole(TargetType, Target, StoredWholeValue(SourceType, Source.data()) != 0 ? 1 : 0);
        case Float:
            return rtl::StoreLE<double>(Target.data(), FloatOf(SourceType, Source));
        case Fixed:
            return CurrencyToStoredBcd(TargetScale, Target.data(), FixedPointOf(SourceType, Source));
        case DayOf:
            return rtl::StoreLE<int32_t>(Target.data(),
                                         rtl::MSecsToTimeStamp(rtl::LoadLE<double>(Source.data())).Date);
        // The day number becomes a double before it is multiplied, because from day 25 on the
        // milliseconds exceed a 32-bit integer; day 2 gives 172,800,000.
        case Midnight:
            return rtl::StoreLE<double>(
                Target.data(), static_cast<double>(rtl::LoadLE<int32_t>(Source.data())) * rtl::kMSecsPerDay);
        case None:
            return;
    }
}

}  // namespace zeltra
