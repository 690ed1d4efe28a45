/*
 * Turns a type set into the expected part of a type error by walking a fixed table of names and
 * adding those the set holds. One type code can have several rows told apart by subtype, so a set
 * of Integer with subtypes 0 and AutoInc yields both names. An empty set yields "NULL expression".
 */
#include "engine/expr/verify/type_sets.h"

#include <optional>
#include <string_view>

namespace zeltra {

namespace {

struct TMemberName {
    uint8_t Type;
    std::optional<uint8_t> SubType;  // none: the type alone decides
    std::string_view Name;
};

// In the order type errors list them.
constexpr TMemberName kMemberNames[] = {
    {fieldtype::String, fieldsubtype::FixedChar, "FixedChar"},
    {fieldtype::String, fieldsubtype::GUID, "GUID"},
    {fieldtype::String, 0, "String"},
    {fieldtype::Bytes, {}, "Bytes"},
    {fieldtype::VarBytes, {}, "VarBytes"},
    {fieldtype::Boolean, {}, "Boolean"},
    {fieldtype::SmallInt, {}, "SmallInt"},
    {fieldtype::Word, {}, "Word"},
    {fieldtype::Integer, fieldsubtype::AutoInc, "AutoInc"},
    {fieldtype::Integer, 0, "Integer"},
    {fieldtype::LargeInt, {}, "LargeInt"},
    {fieldtype::Float, fieldsubtype::Money, "Currency"},
    {fieldtype::Float, 0, "Float"},
    {fieldtype::BCD, {}, "BCD"},
    {fieldtype::Date, {}, "Date"},
    {fieldtype::Time, {}, "Time"},
    {fieldtype::Timestamp, {}, "Timestamp"},
    {fieldtype::Blob, fieldsubtype::Memo, "Memo"},
    {fieldtype::Blob, fieldsubtype::Graphic, "Graphic"},
    {fieldtype::Blob, 0, "BLOB"},
};

}  // namespace

std::string TypeSetText(const TTypeSet& set) {
    std::string text = "NULL";
    int names = 0;
    for (const TMemberName& member : kMemberNames) {
        const bool allowed =
            member.SubType ? set.Contains(member.Type, *member.SubType) : set.HasType(member.Type);
        if (!allowed) continue;
        text += ", ";
        text += member.Name;
        ++names;
    }
    // The last space stands just before the last name because no name in the table contains one;
    // Date, Time and Timestamp become "NULL, Date, Time, or Timestamp expression".
    if (names > 1) text.replace(text.rfind(' '), 1, " or ");
    return text + " expression";
}

}  // namespace zeltra
