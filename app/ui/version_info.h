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

}  // namespace holvane
