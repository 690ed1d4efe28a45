#pragma once
// The version texts of the program file, which the build stamps into the
// program from its project version.
#include <string>
#include <string_view>

namespace holvane {

// One value of the program file's version information: "FileVersion"
// (major.minor.release.build), "ProductName" or "LegalCopyright". Empty for
// any other name and for any file but the running program.
std::string GetVersionInfoString(std::string_view fileName, std::string_view name);

// The running program's "FileVersion".
std::string ProgramFileVersion();

// The version as windows show it: "Version " + major + "." + minor, then
// "." + release when the release is above 0 ("2.8.6.41" gives "Version
// 2.8.6", "2.8.0.41" "Version 2.8"). Missing numbers read as 0.
std::string VersionLine(std::string_view fileVersion);

// The build: what follows the last ".", at most 15 characters.
std::string BuildText(std::string_view fileVersion);

}  // namespace holvane
