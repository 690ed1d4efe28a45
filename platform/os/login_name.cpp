/*
 * Looks up the real user ID in the password database and falls back to the environment when that
 * gives no name.
 */
#include "platform/os/login_name.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace os {

namespace {

std::string PasswordDatabaseName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};
    // pw_name points into the buffer, so it is copied out before the buffer goes.
    return found->pw_name;
}

}  // namespace

std::string GetLoginName() {
    std::string name = PasswordDatabaseName();
    if (!name.empty()) return name;
    const char* user = std::getenv("USER");
    return user != nullptr ? user : "";
}

}  // namespace os
