/*
 * Builds each text that quotes a name as a string of its own, so the name passed in need not
 * outlive the call, while the sub-query text quotes nothing and stays a constant view that its
 * user copies into the error.
 */
#pragma once
// The texts of the evaluator's engine errors, in one place.
#include <string>
#include <string_view>

namespace zeltra::evalmsg {

inline std::string ColumnSpecifiedIllegally(std::string_view column) {
    return "Internal error: Column \"" + std::string(column) + "\" specified illegally";
}
inline std::string IncompleteNode(std::string_view node) {
    return "Internal error: Expression \"" + std::string(node) + "\" is incomplete";
}
inline std::string TextTooLong(std::string_view function) {
    return "The result of " + std::string(function) + " is longer than the largest text value";
}
inline std::string ArgumentsTooLarge(std::string_view function) {
    return "The arguments of the function " + std::string(function) + " take 65536 bytes or more";
}
inline constexpr std::string_view SubQueryWithoutStatement = "Internal error: Sub-query outside a statement";

}  // namespace zeltra::evalmsg
