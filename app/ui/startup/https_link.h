#pragma once
// Addresses the program opens in the user's browser come from its settings
// and must be https: anything else (http, file, a program) is not opened, so
// a changed setting can neither send the user to an unprotected page nor
// start something on this computer.
#include <string>
#include <string_view>

namespace holvane {

// The section and name of the setting holding the download address of the
// network-settings utility.
inline constexpr char kLinksSection[] = "Links";
inline constexpr char kNetworkUtilityLink[] = "NetworkSettingsUtility";

// True when text is an https address with a host.
bool IsHttpsAddress(std::string_view text);

// Opens the address the setting holds through the desktop; false, opening
// nothing, when the setting is missing or not an https address.
bool OpenHttpsSetting(std::string_view section, std::string_view name);

}  // namespace holvane
