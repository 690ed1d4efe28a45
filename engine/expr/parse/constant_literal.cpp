/*
 * Writes a constant's stored value as expression text. The value's type picks the route:
 * ConstantLiteral sends strings and raw bytes through TextLiteral, which quotes the characters
 * itself, and sends numbers, booleans and dates through CanonicalText, which leaves the wording to
 * the engine's conversion to a string. Byte types are then wrapped in a CAST, and dates in quotes.
 * A NULL constant is settled before its type is looked at.
 */
#include "engine/expr/parse/constant_literal.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/field_types.h"
#include "engine/foundation/text/plan_words.h"
#include "engine/foundation/values/stored_values.h"
#include "engine/foundation/values/value_conversion.h"

namespace zeltra {

namespace {

namespace t = fieldtype;

// A line break cannot stand inside a quoted string; it is written as its character code.
bool NeedsCharacterCode(char c) {
    return c == '\r' || c == '\n';
}

// The characters up to the first zero byte, as quoted runs and character codes joined by +.
std::string TextLiteral(std::span<const uint8_t> bytes) {
    const auto end = std::ranges::find(bytes, 0);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), end - bytes.begin());
    if (text.empty()) return "#0";  // '' would read back as NULL
    std::vector<std::string> pieces;
    std::string quoted;
    // An empty run adds no piece, so CR directly followed by LF gives #13 + #10 with no '' between
    // them.
    const auto endQuoted = [&] {
        if (!quoted.empty()) pieces.push_back("'" + quoted + "'");
        quoted.clear();
    };
    for (char c : text) {
        if (NeedsCharacterCode(c)) {
            endQuoted();
            pieces.push_back("#" + std::to_string(static_cast<unsigned char>(c)));
        } else {
            quoted += c;
            if (c == '\'') quoted += c;
        }
    }
    endQuoted();
    if (pieces.size() == 1) return pieces.front();
    // The parentheses keep the + chain one operand wherever the literal is placed: a, CR, b
    // becomes ('a' + #13 + 'b').
    std::string joined = "(" + pieces.front();
    for (std::size_t i = 1; i < pieces.size(); ++i) joined += " + " + pieces[i];
    return joined + ")";
}

// The canonical text of a value of a type the conversions write as text.
std::string CanonicalText(const TExpToken& constant) {
    static const rtl::TFormatSettings pointSettings = [] {
        rtl::TFormatSettings settings;
        settings.DecimalSeparator = '.';
        return settings;
    }();
    const std::span<const uint8_t> value = constant.ValueBytes();
    // The conversion works in place, so the buffer must hold the larger of the stored value and
    // the longest string.
    std::vector<uint8_t> buffer(std::max<std::size_t>(MaxValueSize(t::String, 0), value.size()), 0);
    std::ranges::copy(value, buffer.begin());
    ConvertFieldData(constant.DataType, static_cast<uint16_t>(value.size()), constant.Scale, t::String,
                     MaxValueSize(t::String, 0), 0, buffer, pointSettings);
    return ReadBufferText(buffer).str();
}

}  // namespace

std::string ConstantLiteral(const TExpToken& constant) {
    if (constant.IsNull) return "NULL";
    switch (constant.DataType) {
        case t::String:
            return TextLiteral(constant.ValueBytes());
        case t::Blob:
        case t::Bytes:
        case t::VarBytes: {
            const std::string text = TextLiteral(constant.ValueBytes());
            // A memo's text stands as a plain literal; the other BLOB subtypes get the CAST.
            if (constant.DataType == t::Blob && constant.SubType == fieldsubtype::Memo) return text;
            // Capped, not just narrowed: 70000 becomes 65535, where a bare cast to 16 bits would
            // wrap to 4464.
            const auto size = static_cast<uint16_t>(std::min<uint32_t>(constant.DataSize(), UINT16_MAX));
            return "CAST(" + text + "," +
                   FieldTypeToSQLText(constant.DataType, constant.SubType, size, constant.Scale).str() + ")";
        }
        case t::Date:
        case t::Time:
        case t::Timestamp:
            return "'" + CanonicalText(constant) + "'";
        case t::Boolean:
        case t::SmallInt:
        case t::Integer:
        case t::Float:
        case t::BCD:
        case t::Word:
        case t::LargeInt:
            return CanonicalText(constant);
        default:
            return "NULL";
    }
}

}  // namespace zeltra
