#include "platform/os/os_files.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "engine/foundation/core/error_codes.h"
#include "platform/os/os_errors.h"
#include "support/inode_flags.h"
#include "support/temp_folder.h"

namespace {

using namespace zeltra;
using ostest::ReadText;
using ostest::SetInodeFlag;
using ostest::TempFolder;
using ostest::WriteText;

std::string ReadAll(os::TOSFileHandle handle) {
    std::string text(64, '\0');
    os::SeekOSFile(handle, os::soBeginning, 0);
    int32_t n = os::ReadOSFile(handle, text.data(), static_cast<int32_t>(text.size()));
    text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return text;
}

TEST(OSFiles, CreateWriteSeekReadTruncateAndFlush) {
    TempFolder folder;
    os::TOSFileHandle handle = os::CreateOSFile(folder / "table.dat", false, false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(os::WriteOSFile(handle, "0123456789", 10), 10);
    EXPECT_EQ(os::SeekOSFile(handle, os::soEnd, 0), 10);
    EXPECT_EQ(os::SeekOSFile(handle, os::soBeginning, 4), 4);
    EXPECT_EQ(os::SeekOSFile(handle, os::soCurrent, 2), 6);
    EXPECT_TRUE(os::TruncateOSFile(handle));
    EXPECT_TRUE(os::FlushOSFile(handle));
    EXPECT_EQ(ReadAll(handle), "012345");
    char buffer[4];
    EXPECT_EQ(os::ReadOSFile(handle, buffer, 4), 0);  // at the end: a short count, no failure
    EXPECT_EQ(os::SeekOSFile(handle, 7, 0), -1);
    EXPECT_TRUE(os::CloseOSFile(handle));
    EXPECT_EQ(ReadText(folder / "table.dat"), "012345");

    // Creating again empties the file.
    handle = os::CreateOSFile(folder / "table.dat", false, false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(os::SeekOSFile(handle, os::soEnd, 0), 0);
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST(OSFiles, FailuresLeaveTheirEngineCode) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    WriteText(folder / "file", "x");
    os::TOSFileHandle readOnly = os::OpenOSFile(folder / "file", true, false, false, false);
    ASSERT_GE(readOnly, 0);
    auto opens = [&](const std::string& name) {
        return os::OpenOSFile(folder / name, true, false, false, false) >= 0;
    };
    struct Case {
        const char* what;
        std::function<bool()> attempt;
        uint16_t code;
    };
    const Case cases[] = {
        {"missing file", [&] { return opens("none.dat"); }, ZELTRA_OSENOENT},
        {"missing folder", [&] { return opens("no/x.dat"); }, ZELTRA_OSENOENT},
        {"folder", [&] { return opens("sub"); }, ZELTRA_OSEACCES},
        {"write read-only", [&] { return os::WriteOSFile(readOnly, "y", 1) >= 0; }, ZELTRA_OSEACCES},
        {"truncate read-only", [&] { return os::TruncateOSFile(readOnly); }, ZELTRA_OSEACCES},
        {"unknown handle", [&] { return os::ReadOSFile(9999, nullptr, 0) >= 0; }, ZELTRA_OSEBADF},
        {"close twice", [&] { return os::CloseOSFile(readOnly) && os::CloseOSFile(readOnly); },
         ZELTRA_OSEBADF},
        {"delete missing", [&] { return os::DeleteOSFile(folder / "none.dat"); }, ZELTRA_OSENOENT},
        {"delete folder", [&] { return os::DeleteOSFile(folder / "sub"); }, ZELTRA_OSEACCES},
    };
    for (const auto& c : cases) {
        os::SetLastOSError(0);
        EXPECT_FALSE(c.attempt()) << c.what;
        EXPECT_EQ(os::OSErrorToEngineError(), c.code) << c.what;
    }
    EXPECT_EQ(ReadText(folder / "file"), "x");
}

TEST(OSFiles, NamesResolveCaseInsensitively) {
    TempFolder folder;
    WriteText(folder / "Employee.dat", "rows");
    os::TOSFileHandle handle = os::OpenOSFile(folder.Path() + "\\EMPLOYEE.DAT", true, false, false, false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(ReadAll(handle), "rows");
    EXPECT_TRUE(os::CloseOSFile(handle));
    EXPECT_TRUE(os::OSFileExists(folder / "employee.DAT"));
    EXPECT_EQ(os::GetReadOnlyAttribute(folder / "EMPLOYEE.dat"), 0);
    EXPECT_TRUE(os::RenameOSFile(folder / "EMPLOYEE.DAT", folder / "Staff.dat"));
    EXPECT_EQ(ReadText(folder / "Staff.dat"), "rows");
    EXPECT_TRUE(os::DeleteOSFile(folder / "STAFF.DAT"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Staff.dat"));
}

TEST(OSFiles, ExistsMeansARegularFileWhateverItsTimeStamp) {
    TempFolder folder;
    WriteText(folder / "old.dat", "x");
    WriteText(folder / "future.dat", "x");
    // 1 January 1970 and the year 2200 have no DOS date; the files still exist.
    const timeval epoch[2] = {{0, 0}, {0, 0}};
    const timeval future[2] = {{7258118400, 0}, {7258118400, 0}};
    ASSERT_EQ(utimes((folder / "old.dat").c_str(), epoch), 0);
    ASSERT_EQ(utimes((folder / "future.dat").c_str(), future), 0);
    std::filesystem::create_directory(folder / "dir.dat");
    std::filesystem::create_symlink(folder / "old.dat", folder / "link.dat");
    EXPECT_TRUE(os::OSFileExists(folder / "old.dat"));
    EXPECT_TRUE(os::OSFileExists(folder / "future.dat"));
    EXPECT_TRUE(os::OSFileExists(folder / "link.dat"));
    EXPECT_FALSE(os::OSFileExists(folder / "dir.dat"));
    EXPECT_FALSE(os::OSFileExists(folder / "missing.dat"));
}

TEST(OSFiles, ReadOnlyAttributeIsTheLackOfAnyWritePermission) {
    TempFolder folder;
    WriteText(folder / "locked.dat", "x");
    ASSERT_EQ(chmod((folder / "locked.dat").c_str(), 0444), 0);
    EXPECT_EQ(os::GetReadOnlyAttribute(folder / "locked.dat"), 1);
    os::SetLastOSError(0);
    EXPECT_EQ(os::GetReadOnlyAttribute(folder / "missing.dat"), -1);
    EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSENOENT);
    // A file nobody may write still opens for reading, and exclusively.
    if (geteuid() != 0) {
        EXPECT_LT(os::OpenOSFile(folder / "locked.dat", false, false, false, false), 0);
        EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSEACCES);
    }
    os::TOSFileHandle handle = os::OpenOSFile(folder / "locked.dat", true, true, false, false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(ReadAll(handle), "x");
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST(OSFiles, AFileTheSystemRefusesToWriteStillOpensForReading) {
    TempFolder folder;
    for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        std::string path = folder / ("guarded" + std::to_string(flag) + ".dat");
        WriteText(path, "kept");
        if (!SetInodeFlag(path, flag, true)) GTEST_SKIP() << "inode flags cannot be set here";
        os::TOSFileHandle handle = os::OpenOSFile(path, true, false, false, false);
        EXPECT_GE(handle, 0) << flag;
        if (handle >= 0) {
            EXPECT_EQ(ReadAll(handle), "kept");
            EXPECT_EQ(os::WriteOSFile(handle, "x", 1), -1);
            EXPECT_TRUE(os::CloseOSFile(handle));
        }
        EXPECT_TRUE(SetInodeFlag(path, flag, false));  // lets the folder go
    }
}

TEST(OSFiles, TemporaryFilesAreAlwaysNewAndNeverFollowALink) {
    TempFolder folder;
    // Whatever stands at the predictable names stays untouched.
    WriteText(folder / "tmp0.srt", "someone else's");
    std::filesystem::create_symlink(folder / "target", folder / "tmp1.srt");
    EXPECT_LT(os::CreateOSFile(folder / "tmp0.srt", true, false), 0);
    EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSEACCES);

    std::string name;
    os::TOSFileHandle handle = os::CreateOSTempFile(folder.Path(), "tmp", ".srt", name, false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(name, folder.Path() + "\\tmp2.srt");
    EXPECT_EQ(ReadText(folder / "tmp0.srt"), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(folder / "target"));
    EXPECT_EQ(os::WriteOSFile(handle, "sorted", 6), 6);
    EXPECT_TRUE(os::CloseOSFile(handle));
    EXPECT_EQ(ReadText(folder / "tmp2.srt"), "sorted");
}

TEST(OSFiles, ShareModesBetweenHandlesOfOneProcess) {
    TempFolder folder;
    WriteText(folder / "t.dat", "data");
    os::TOSFileHandle shared = os::OpenOSFile(folder / "t.dat", false, false, false, false);
    ASSERT_GE(shared, 0);
    os::TOSFileHandle second = os::OpenOSFile(folder / "t.dat", true, false, false, false);
    EXPECT_GE(second, 0);
    EXPECT_TRUE(os::CloseOSFile(second));

    struct Case {
        const char* what;
        bool ok;
    };
    const Case refused[] = {
        {"exclusive open", os::OpenOSFile(folder / "t.dat", false, true, false, false) >= 0},
        {"create", os::CreateOSFile(folder / "t.dat", false, false) >= 0},
        {"delete", os::DeleteOSFile(folder / "t.dat")},
        {"rename", os::RenameOSFile(folder / "t.dat", folder / "u.dat")},
    };
    for (const auto& c : refused) EXPECT_FALSE(c.ok) << c.what;
    EXPECT_FALSE(os::DeleteOSFile(folder / "t.dat"));
    EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSEACCES);
    EXPECT_EQ(ReadText(folder / "t.dat"), "data");
    EXPECT_FALSE(std::filesystem::exists(folder / "u.dat"));
    EXPECT_TRUE(os::CloseOSFile(shared));

    os::TOSFileHandle exclusive = os::OpenOSFile(folder / "t.dat", false, true, false, false);
    ASSERT_GE(exclusive, 0);
    EXPECT_LT(os::OpenOSFile(folder / "t.dat", true, false, false, false), 0);
    EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSEACCES);
    EXPECT_TRUE(os::CloseOSFile(exclusive));
    EXPECT_TRUE(os::DeleteOSFile(folder / "t.dat"));
}

TEST(OSFiles, RenameNeverReplacesAnExistingFile) {
    TempFolder folder;
    WriteText(folder / "a.dat", "a");
    WriteText(folder / "B.dat", "b");
    EXPECT_FALSE(os::RenameOSFile(folder / "a.dat", folder / "b.DAT"));  // exists in another case
    EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSEACCES);
    EXPECT_EQ(ReadText(folder / "a.dat"), "a");
    EXPECT_EQ(ReadText(folder / "B.dat"), "b");
    EXPECT_FALSE(os::RenameOSFile(folder / "missing.dat", folder / "c.dat"));
    EXPECT_EQ(os::OSErrorToEngineError(), ZELTRA_OSENOENT);
    // A change of case only renames the file itself.
    EXPECT_TRUE(os::RenameOSFile(folder / "a.dat", folder / "A.DAT"));
    EXPECT_EQ(ReadText(folder / "A.DAT"), "a");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
}

TEST(OSFiles, ListingShowsRegularVisibleFilesMatchingThePattern) {
    TempFolder folder;
    for (const char* name : {"Employee.dat", "absence.DAT", "Employee.idx", ".hidden.dat", "notes"}) {
        WriteText(folder / name, "x");
    }
    std::filesystem::create_directory(folder / "folder.dat");
    std::vector<std::string> list = {"stale"};
    os::ListOSFiles(list, folder.Path() + "\\*.dat", false);
    EXPECT_EQ(list, (std::vector<std::string>{"absence", "Employee"}));
    os::ListOSFiles(list, folder.Path() + "/EMP*", true);
    EXPECT_EQ(list, (std::vector<std::string>{"Employee.dat", "Employee.idx"}));
    os::ListOSFiles(list, folder.Path() + "\\*.*", true);
    EXPECT_EQ(list, (std::vector<std::string>{"absence.DAT", "Employee.dat", "Employee.idx", "notes"}));
    os::ListOSFiles(list, folder.Path() + "\\missing\\*.dat", true);
    EXPECT_TRUE(list.empty());
}

}  // namespace
