#pragma once
// The path of one of the shell's folders, by its number (desktop::TSpecialFolder).
#include <cstdint>
#include <string>

namespace holvane {

// Sets Path to the folder; leaves it as it was for a folder the desktop
// does not know.
void GetShellFolderPath(int32_t csidl, std::string& path);

}  // namespace holvane
