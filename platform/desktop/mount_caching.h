#pragma once
// Whether the mount holding a folder lets this computer cache the files of a
// network share. Several copies of the program write the same tables over
// the share; a client that caches them, or that takes its byte-range locks
// only locally, lets one copy overwrite another's rows.
//
// Unsafe: cifs and smb3 mounted with "nobrl" or "cache=loose"; nfs and nfs4
// with "nolock", "local_lock=all" or "local_lock=posix". Every other file
// system, known or not, is safe.
#include <optional>
#include <string>
#include <string_view>

namespace desktop {

inline constexpr const char* kOwnMountTable = "/proc/self/mountinfo";

// The mount that lets a folder's files be cached, and the option that does it.
struct TUnsafeMount {
    std::string MountPoint;
    std::string Option;
};

// Looks up an absolute folder, already resolved through symbolic links, in a
// mount table in the layout of /proc/self/mountinfo. The longest mount point
// holding the folder decides; of mounts stacked on the same point, the last
// one listed is on top. Lines that cannot be read are skipped.
std::optional<TUnsafeMount> FindUnsafeMount(std::string_view mountTable, std::string_view folder);

// The folder made absolute with every symbolic link on its way followed; the
// part that does not exist yet is kept as written.
std::string ResolveFolder(std::string_view folder);

// Reads the mount table at tablePath and looks up the resolved folder in it;
// a table that cannot be read tells nothing, so it counts as safe.
std::optional<TUnsafeMount> CheckMountCaching(std::string_view folder,
                                              const std::string& tablePath = kOwnMountTable);

}  // namespace desktop
