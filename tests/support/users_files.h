#pragma once
// What tests of several users of one machine, each a process of his own,
// share: the temporary path all of them use, folders handed to a user or
// opened to all, and each user's files as another's process sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace ostest {

// Hands the folder and everything in it to the user.
inline void GiveTo(const std::string& folder, uid_t user) {
    ASSERT_EQ(lchown(folder.c_str(), user, user), 0);
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), user, user), 0);
}

// A folder made by and for the test, which others may pass through or write as the mode says.
inline void OpenToAll(const std::string& folder, mode_t mode) {
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
}

// An entry as another process's write, move or delete of it would show:
// its inode, its change time and a digest of a file's bytes; empty for none.
inline std::string Seen(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "";
    std::string seen = std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) seen += " " + std::to_string(std::hash<std::string>{}(ReadText(path)));
    return seen;
}

// Each entry below the folder that the user owns, as Seen; none for a missing folder.
inline std::map<std::string, std::string> FilesOf(const std::string& folder, uid_t user) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder))) return files;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) == 0 && st.st_uid == user)
            files[entry.path().string()] = Seen(entry.path());
    }
    return files;
}

// The machine's temporary path as every process started while it lives sees
// it (TMPDIR): every user may make files there, and delete only his own.
class SharedTemporaryPath {
public:
    SharedTemporaryPath() {
        EXPECT_EQ(chmod(folder_.Path().c_str(), 01777), 0);
        environment_.Set("TMPDIR", folder_.Path());
    }

    const std::string& Path() const { return folder_.Path(); }
    // Where the engine's own folder of the user belongs.
    std::string OwnFolderOf(uid_t user) const { return folder_ / ("zeltra-" + std::to_string(user)); }

private:
    TempFolder folder_;
    ScopedEnvironment environment_;
};

}  // namespace ostest
