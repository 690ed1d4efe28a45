#pragma once
// A socket's file in a folder, as a process that listens on a local socket
// leaves it: no file's bytes behind the name.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace ostest {

// False when the name is too long for a socket or cannot be bound.
inline bool MakeSocketFile(const std::string& path) {
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0) return false;
    const bool bound = bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(listener);  // the file stays
    return bound;
}

}  // namespace ostest
