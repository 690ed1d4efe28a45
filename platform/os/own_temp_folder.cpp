/*
 * Names, recognizes and makes the folder under the temporary path that belongs to one effective
 * user id, comparing and creating by native name.
 */
#include "platform/os/own_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/os/file_names.h"

namespace os {

namespace {

constexpr std::string_view kOwnFolderPrefix = "zeltra-";

// The native name without its trailing "/"s: with them the status would be
// that of a link's target, and two spellings of a folder would differ.
std::string NativeFolderName(std::string_view folder) {
    // The loop below keeps the last character, so the root stays "/" instead of becoming empty.
    std::string path = EngineToNativeName(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

rtl::ShortString OwnTempFolder() {
    return GetTempDir().str() + std::string(kOwnFolderPrefix) + std::to_string(geteuid()) + "\\";
}

bool IsOwnTempFolderOfAnyUser(std::string_view folder) {
    const std::string prefix = EngineToNativeName(GetTempDir().view()) + std::string(kOwnFolderPrefix);
    const std::string name = NativeFolderName(folder);
    // The bare prefix needs its own test, because all_of is true for an empty range.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

TOSStatus MakeOwnFolder(std::string_view folder) {
    const std::string path = NativeFolderName(folder);
    // A folder that is already there is no failure yet; the checks below decide whether it will
    // do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return OSErrorFromErrno(errno);
    struct stat st;
    // lstat reports a symbolic link as itself, so S_ISDIR refuses one even when it leads to a
    // folder.
    if (lstat(path.c_str(), &st) != 0) return OSErrorFromErrno(errno);
    const bool own = S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!own) return TOSError::AccessDenied;
    return {};
}

}  // namespace os
