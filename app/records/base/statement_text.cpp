/*
 * Builds SQL literals and filter texts from typed values, with the filters composed from the
 * literal builders.
 */
#include "app/records/base/statement_text.h"

#include <cstdio>

#include "app/records/data/database_schema.h"

namespace holvane {

std::string TCascadeTag::Text() const {
    // Kind Benefit with key 7 gives "B7".
    return static_cast<char>(Kind) + std::to_string(Key);
}

std::string SqlInteger(int32_t value) {
    return std::to_string(value);
}

std::string SqlDate(rtl::TDateTime date) {
    const rtl::TDateParts parts = rtl::DecodeDate(date);
    char text[24];
    // The quotes are part of the result and short numbers are zero-padded: 5 March 2024 gives
    // '2024-03-05'.
    std::snprintf(text, sizeof text, "'%04d-%02d-%02d'", parts.Year, parts.Month, parts.Day);
    return text;
}

std::string FilterColumnEquals(const std::string& column, int32_t value) {
    return column + " = " + SqlInteger(value);
}

std::string FilterDeletedBy(const TCascadeTag& tag) {
    return std::string(kDeletedByField) + " = '" + tag.Text() + "'";
}

std::string FilterDeletedByUser() {
    return std::string(kDeletedByField) + " is null";
}

}  // namespace holvane
