#pragma once
// The sets of data types and subtypes that the verifier's checks accept, and
// the text naming a set in type errors. A value belongs to a set when both its
// type and its subtype do; a value without a type (a NULL constant, a
// parameter) belongs to none and passes only where the check allows NULL.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "engine/foundation/values/field_type_codes.h"

namespace zeltra {

// The data type and subtype of a value.
struct TValueType {
    uint8_t Type = 0;
    uint8_t SubType = 0;
};

struct TTypeSet {
    uint32_t Types = 0;     // one bit per data type code
    uint64_t SubTypes = 0;  // one bit per subtype code; codes from 64 on belong to no set

    constexpr TTypeSet() = default;
    constexpr TTypeSet(std::initializer_list<uint8_t> types, std::initializer_list<uint8_t> subTypes) {
        for (uint8_t type : types) Types |= uint32_t{1} << type;
        for (uint8_t subType : subTypes) SubTypes |= uint64_t{1} << subType;
    }

    // The types with every subtype.
    static constexpr TTypeSet OfTypes(std::initializer_list<uint8_t> types) {
        TTypeSet set(types, {});
        set.SubTypes = ~uint64_t{0};
        return set;
    }

    constexpr bool HasType(uint8_t type) const { return type < 32 && ((Types >> type) & 1) != 0; }
    constexpr bool HasSubType(uint8_t subType) const {
        return subType < 64 && ((SubTypes >> subType) & 1) != 0;
    }
    constexpr bool Contains(uint8_t type, uint8_t subType) const {
        return HasType(type) && HasSubType(subType);
    }
    constexpr bool Contains(TValueType value) const { return Contains(value.Type, value.SubType); }
    constexpr bool IsEmpty() const { return Types == 0; }
};

namespace typeset {

namespace t = fieldtype;
namespace st = fieldsubtype;

// Only a NULL constant or a parameter passes it, and only where NULL is allowed.
inline constexpr TTypeSet NullOnly{};
inline constexpr TTypeSet AnyValue{
    {t::String, t::Date, t::Blob, t::Boolean, t::SmallInt, t::Integer, t::Float, t::BCD, t::Bytes, t::Time,
     t::Timestamp, t::Word, t::VarBytes, t::LargeInt},
    {0, st::Money, st::Memo, st::Graphic, st::AutoInc, st::FixedChar, st::GUID}};
inline constexpr TTypeSet String{{t::String}, {0, st::FixedChar, st::GUID}};
inline constexpr TTypeSet StringOrBlobText{{t::String, t::Blob}, {0, st::Memo, st::FixedChar, st::GUID}};
inline constexpr TTypeSet Memo{{t::Blob}, {st::Memo}};
inline constexpr TTypeSet Blob{{t::Blob}, {0, st::Memo, st::Graphic}};
inline constexpr TTypeSet Numeric{{t::SmallInt, t::Integer, t::Float, t::BCD, t::Word, t::LargeInt},
                                  {0, st::Money, st::AutoInc}};
inline constexpr TTypeSet Integer{{t::SmallInt, t::Integer, t::Word, t::LargeInt}, {0, st::AutoInc}};
inline constexpr TTypeSet BooleanOrInteger{{t::Boolean, t::SmallInt, t::Integer, t::Word, t::LargeInt},
                                           {0, st::AutoInc}};
inline constexpr TTypeSet Boolean{{t::Boolean}, {0}};
inline constexpr TTypeSet DateOrTimestamp{{t::Date, t::Timestamp}, {0}};
inline constexpr TTypeSet DateTime{{t::Date, t::Time, t::Timestamp}, {0}};
inline constexpr TTypeSet Time{{t::Time}, {0}};
inline constexpr TTypeSet Bytes{{t::Bytes, t::VarBytes}, {0}};
inline constexpr TTypeSet Orderable{{t::String, t::Date, t::SmallInt, t::Integer, t::Float, t::BCD, t::Time,
                                     t::Timestamp, t::Word, t::LargeInt},
                                    {0, st::Money, st::AutoInc, st::FixedChar, st::GUID}};
inline constexpr TTypeSet NumericOrDateTime{
    {t::Date, t::SmallInt, t::Integer, t::Float, t::BCD, t::Time, t::Timestamp, t::Word, t::LargeInt},
    {0, st::Money, st::AutoInc}};

}  // namespace typeset

// "NULL" and the names of the set's members, the last after "or ", then
// " expression": the expected part of a type error.
std::string TypeSetText(const TTypeSet& set);

}  // namespace zeltra
