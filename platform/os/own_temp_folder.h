#pragma once
// The folder of this user's own within the temporary path, for files no
// other user of the machine may see, replace or plant: the temporary path
// itself is shared by every user on this platform.
#include <string_view>

#include "platform/os/os_errors.h"
#include "platform/rtl/short_string.h"

namespace os {

// GetTempDir + "zeltra-<user id>\", in engine form; nothing is made.
rtl::ShortString OwnTempFolder();
// True when the folder (engine name, with or without its trailing
// delimiter) is OwnTempFolder of some user, this one's or another's.
bool IsOwnTempFolderOfAnyUser(std::string_view folder);
// Makes the folder (engine name) with access for this user alone when it is
// missing; AccessDenied unless it then is a real folder, not a symbolic
// link, that this user owns and no one else may write.
TOSStatus MakeOwnFolder(std::string_view folder);

}  // namespace os
