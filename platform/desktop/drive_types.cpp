#include "platform/desktop/drive_types.h"

#include <sys/vfs.h>

#include <array>
#include <filesystem>

namespace desktop {

namespace {

constexpr std::array<int64_t, 8> kNotLocalTypes = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x65735546,  // FUSE
    0x65735543,  // FUSE control
    0x9660,      // ISO 9660 (CD-ROM)
    0x15013346,  // UDF (DVD)
};

bool IsShareName(std::string_view path) {
    return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && path[1] == path[0];
}

}  // namespace

bool IsLocalFileSystemType(int64_t type) {
    for (int64_t notLocal : kNotLocalTypes)
        if (type == notLocal) return false;
    return true;
}

bool IsLocalDrive(std::string_view path) {
    if (path.empty() || IsShareName(path)) return false;
    // A folder about to be created lies on the mount of the nearest folder above it.
    for (std::filesystem::path probe(path);; probe = probe.parent_path()) {
        if (probe.empty()) probe = ".";
        struct statfs info {};
        if (statfs(probe.c_str(), &info) == 0)
            return IsLocalFileSystemType(static_cast<int64_t>(info.f_type));
        if (probe == "." || probe == probe.root_path()) return false;
    }
}

}  // namespace desktop
