#pragma once
// The shell's special folders, found where the XDG base-directory and
// user-directory settings put them on a Linux desktop.
#include <cstdint>
#include <optional>
#include <string>

namespace desktop {

// The shell's numbers of the folders the program asks for.
enum TSpecialFolder : int32_t {
    CSIDL_PERSONAL = 5,         // the user's documents: XDG_DOCUMENTS_DIR
    CSIDL_LOCAL_APPDATA = 28,   // this user's application data: XDG_DATA_HOME
    CSIDL_COMMON_APPDATA = 35,  // data every user shares: the first of XDG_DATA_DIRS
};

// The native path of the folder, created when missing; the root folder "/"
// when the folder is unknown or cannot be created, as the system drive's root
// stands in for it on the shell.
std::string GetSpecialFolder(int32_t csidl);

// The native path of the folder as it is, not created; none for a folder
// the desktop does not know.
std::optional<std::string> FindSpecialFolder(int32_t csidl);

}  // namespace desktop
