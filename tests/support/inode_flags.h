#pragma once
// Inode flags (immutable, append-only) that refuse writes whatever the
// permissions say; even root cannot write such a file.
#include <string>

namespace ostest {

// False where the file system or the user cannot set the flag.
bool SetInodeFlag(const std::string& path, int flag, bool on);

}  // namespace ostest
