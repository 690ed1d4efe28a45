#include "platform/os/own_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/os/file_names.h"

namespace os {

rtl::ShortString OwnTempFolder() {
    return GetTempDir().str() + "zeltra-" + std::to_string(geteuid()) + "\\";
}

TOSStatus MakeOwnFolder(std::string_view folder) {
    std::string path = EngineToNativeName(folder);
    // With a trailing "/" the status would be that of a link's target.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return OSErrorFromErrno(errno);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return OSErrorFromErrno(errno);
    const bool own = S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!own) return TOSError::AccessDenied;
    return {};
}

}  // namespace os
