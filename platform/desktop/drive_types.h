#pragma once
// Whether a path lies on this computer's own disks or is reached over the
// network. Shares written as "\\server\share" (or "//server/share") and
// folders on NFS, SMB/CIFS and FUSE mounts count as network; optical discs
// are neither fixed nor removable disks and do not count as local either.
#include <cstdint>
#include <string_view>

namespace desktop {

// The file system type that statfs reports for a mount.
bool IsLocalFileSystemType(int64_t type);

// False for a share name, for a path on a network or optical mount, and when
// neither the path nor any folder above it can be examined.
bool IsLocalDrive(std::string_view path);

}  // namespace desktop
