#include "platform/desktop/drive_types.h"

#include <gtest/gtest.h>

#include <array>

#include "support/temp_folder.h"

namespace {

TEST(DriveTypes, NetworkAndOpticalFileSystemsAreNotLocal) {
    struct Case {
        int64_t Type;
        bool Local;
    };
    const std::array<Case, 10> cases = {{
        {0xEF53, true},       // ext2/3/4
        {0x58465342, true},   // XFS
        {0x9123683E, true},   // Btrfs
        {0x01021994, true},   // tmpfs
        {0x6969, false},      // NFS
        {0xFF534D42, false},  // CIFS
        {0xFE534D42, false},  // SMB2
        {0x517B, false},      // SMB
        {0x65735546, false},  // FUSE
        {0x9660, false},      // ISO 9660
    }};
    for (const Case& c : cases)
        EXPECT_EQ(desktop::IsLocalFileSystemType(c.Type), c.Local) << std::hex << c.Type;
}

TEST(DriveTypes, PathsOnThisComputer) {
    ostest::TempFolder folder;
    EXPECT_TRUE(desktop::IsLocalDrive(folder.Path()));
    // A folder not yet created lies on the mount of the folder above it.
    EXPECT_TRUE(desktop::IsLocalDrive(folder / "not/yet/there"));
    EXPECT_TRUE(desktop::IsLocalDrive("relative/Data"));
}

TEST(DriveTypes, SharesAndEmptyPathsAreNotLocal) {
    EXPECT_FALSE(desktop::IsLocalDrive("\\\\server\\share\\Holvane"));
    EXPECT_FALSE(desktop::IsLocalDrive("//server/share/Holvane"));
    EXPECT_FALSE(desktop::IsLocalDrive(""));
}

}  // namespace
