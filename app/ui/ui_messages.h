#pragma once
// The texts the windows and helpers of the program show, word for word.
#include <string>
#include <string_view>

namespace holvane {

// A typed date that could not be read, naming the format it should follow.
std::string InvalidDateMessage(std::string_view text, std::string_view format);

}  // namespace holvane
