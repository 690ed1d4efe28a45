#pragma once
// A reason's name as the messages and lists of its dependants show it.
#include <cstdint>
#include <optional>
#include <string>

namespace holvane {

// The name of the reason with that key; none when it has no row.
std::optional<std::string> ReasonNameOf(int32_t reasonID);
// The name, or "<Reason Not Found>" when the reason has no row.
std::string ReasonNameOrMissing(int32_t reasonID);

}  // namespace holvane
