#pragma once
// The texts the windows and helpers of the program show, word for word.
#include <string>
#include <string_view>

namespace holvane {

// A typed date that could not be read, naming the format it should follow.
std::string InvalidDateMessage(std::string_view text, std::string_view format);

// A value outside the range a number edit allows; the bounds as "%g" writes them.
std::string RangeMessage(std::string_view min, std::string_view max);

// A typed text that does not read as a number.
std::string NotAFloatMessage(std::string_view text);

// A network user name on the command line that is not the login name.
inline constexpr char kInvalidUserNameInstruction[] = "Invalid user name";
std::string InvalidUserNameMessage(std::string_view given, std::string_view loginName);

// Shown in place of a tip when the tips of the day could not be loaded.
inline constexpr char kTipsLoadFailure[] = "Failed to load the tip of the day file (Holvane.tip).";

// An entry of a time-off list that another user deleted meanwhile.
inline constexpr char kMissingEntryInstruction[] = "Missing Time Off entry";
inline constexpr char kMissingEntryText[] =
    "This Time Off entry has been deleted by another user and is no longer available.";
inline constexpr char kMissingGlobalEntryText[] =
    "This Global Time Off entry has been deleted by another user and is no longer available.";

}  // namespace holvane
