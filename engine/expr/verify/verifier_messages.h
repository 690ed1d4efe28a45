#pragma once
// The texts of the verifier's own errors. Each is followed by " in " and the
// owner's context phrase when raised.
#include <string_view>

namespace zeltra::verifiermessage {

inline constexpr std::string_view Expected = "Expected ";
inline constexpr std::string_view InsteadFound = " but instead found ";
inline constexpr std::string_view NoNonNullArgument1 = "At least one of the ";
inline constexpr std::string_view NoNonNullArgument2 = " expression arguments must be a non-NULL value";
inline constexpr std::string_view Length =
    "Length argument must be greater than 0 and less than or equal to 512";
inline constexpr std::string_view Scale =
    "Scale argument must be an integer less than or equal to 4 but greater than or equal to 0";
inline constexpr std::string_view ResultSize = "Result size must not exceed 2147483647 bytes";

}  // namespace zeltra::verifiermessage
