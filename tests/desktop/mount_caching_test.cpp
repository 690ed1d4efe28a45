// Which mounts let this computer cache the shared tables: mount tables kept
// beside the tests, looked up for one data folder each.
#include "platform/desktop/mount_caching.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/temp_folder.h"

namespace {

std::string MountTable(const std::string& name) {
    return ostest::ReadText(std::string(HOLVANE_MOUNT_TABLES) + "/" + name);
}

TEST(MountCaching, TheMountHoldingTheFolderDecides) {
    struct TCase {
        const char* Table;
        const char* Folder;
        const char* MountPoint;  // nullptr: safe
        const char* Option;
    };
    const std::vector<TCase> cases = {
        {"shares.mountinfo", "/home/ann/Data", nullptr, nullptr},
        {"shares.mountinfo", "/mnt/cifs-nobrl/Data", "/mnt/cifs-nobrl", "nobrl"},
        {"shares.mountinfo", "/mnt/cifs-nobrl", "/mnt/cifs-nobrl", "nobrl"},
        {"shares.mountinfo", "/mnt/cifs-loose/Data", "/mnt/cifs-loose", "cache=loose"},
        {"shares.mountinfo", "/mnt/cifs-strict/Data", nullptr, nullptr},
        // In the per-mount options column rather than the super-block one.
        {"shares.mountinfo", "/mnt/smb3-nobrl/Data", "/mnt/smb3-nobrl", "nobrl"},
        {"shares.mountinfo", "/mnt/nfs-nolock/Data", "/mnt/nfs-nolock", "nolock"},
        {"shares.mountinfo", "/mnt/nfs4-all/Data", "/mnt/nfs4-all", "local_lock=all"},
        {"shares.mountinfo", "/mnt/nfs4-posix/Data", "/mnt/nfs4-posix", "local_lock=posix"},
        {"shares.mountinfo", "/mnt/nfs4-none/Data", nullptr, nullptr},
        // Options of one file system mean nothing on another.
        {"shares.mountinfo", "/mnt/sshfs/Data", nullptr, nullptr},
        {"shares.mountinfo", "/mnt/odd/Data", nullptr, nullptr},
        // A mount point is a whole folder name, not a prefix of one.
        {"shares.mountinfo", "/mnt/cifs-nobrl2/Data", nullptr, nullptr},
        {"shares.mountinfo", "/mnt/team share/Data", "/mnt/team share", "cache=loose"},
        {"shares.mountinfo", "/mnt/team/Data", nullptr, nullptr},
        {"shares.mountinfo", "/mnt/tab\tback\\slash/Data", "/mnt/tab\tback\\slash", "nobrl"},
        {"nested.mountinfo", "/srv/shared/Data", "/srv/shared", "nolock"},
        // A local folder bound inside the share is not on the share.
        {"nested.mountinfo", "/srv/shared/local/Data", nullptr, nullptr},
        // Of mounts on the same point, the one mounted last is seen.
        {"nested.mountinfo", "/srv/stacked/Data", nullptr, nullptr},
        {"nested.mountinfo", "/srv/covered/Data", "/srv/covered", "cache=loose"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Table) + " " + c.Folder);
        const std::optional<desktop::TUnsafeMount> found =
            desktop::FindUnsafeMount(MountTable(c.Table), c.Folder);
        ASSERT_EQ(found.has_value(), c.MountPoint != nullptr);
        if (found) {
            EXPECT_EQ(found->MountPoint, c.MountPoint);
            EXPECT_EQ(found->Option, c.Option);
        }
    }
}

TEST(MountCaching, TheDataFolderIsFollowedThroughSymbolicLinks) {
    ostest::TempFolder temp;
    const std::string real = std::filesystem::canonical(temp.Path()).string() + "/share";
    std::filesystem::create_directory(real);
    std::filesystem::create_directory_symlink(real, temp / "link");
    const std::string table = temp / "mountinfo";
    ostest::WriteText(table,
                      "22 1 259:2 / / rw,relatime - ext4 /dev/sda1 rw\n"
                      "61 22 0:53 / " +
                          real + " rw,relatime - cifs //fs/holvane rw,vers=3.1.1,nobrl\n");

    // The data folder itself need not exist yet: the deepest folder that does is resolved.
    for (const std::string& folder : {temp / "link", temp / "link/Data", temp / "link/Data/../Data/Sub"}) {
        SCOPED_TRACE(folder);
        const std::optional<desktop::TUnsafeMount> found = desktop::CheckMountCaching(folder, table);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->MountPoint, real);
        EXPECT_EQ(found->Option, "nobrl");
    }
    EXPECT_FALSE(desktop::CheckMountCaching(temp / "elsewhere", table).has_value());
    // A relative folder is taken from the working folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
    EXPECT_TRUE(desktop::CheckMountCaching("link/Data", table).has_value());
    std::filesystem::current_path(previous);
}

TEST(MountCaching, AnUnreadableMountTableTellsNothing) {
    ostest::TempFolder temp;
    EXPECT_FALSE(desktop::CheckMountCaching(temp.Path(), temp / "missing").has_value());
}

}  // namespace
