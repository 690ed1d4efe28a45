#pragma once
// Where users report problems with the program.
namespace holvane {

inline constexpr const char* kSupportEmail = "support@holvane.example";
inline constexpr const char* kSupportFax = "+1 555 0100";
inline constexpr const char* kSupportVoiceMail = "+1 555 0199";

}  // namespace holvane
