#pragma once
// The program's own settings by section ("Folders", "Initialization"), as
// the data folder and the preference store keep them. One order serves every
// reader: what this user stored wins over what the machine holds for
// everybody, and writes go to this user.
#include <string>
#include <string_view>

namespace desktop {

// The key every setting of the program lives under.
inline constexpr std::string_view kProgramKey = "\\Software\\Brantel\\Holvane 2";

// The value as this user stored it; where that is missing or empty, as the
// machine holds it; else empty. ERegistryException when the value found is
// not a string.
std::string ReadProgramSetting(std::string_view section, std::string_view name);

// Stores the value for this user; false when it could not be written.
bool WriteProgramSetting(std::string_view section, std::string_view name, std::string_view value);

// Removes this user's value; false when it could not be written.
bool DeleteProgramSetting(std::string_view section, std::string_view name);

}  // namespace desktop
