/*
 * Runs the file layer against real files in temporary folders, from opening and transfers to
 * sharing, deleting, renaming and listing. An open or create yields a handle that the later calls
 * take, and a failure comes back as a TOSError code in the result. Rules that depend on the user
 * are tried through a helper process, which can act as another user and answers text commands
 * while this process may hold the same file open. A fault-injecting file system takes the place of
 * the real one where a transfer has to be cut short.
 */
#include "platform/os/os_files.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "faults/fault_file_system.h"
#include "support/helper_process.h"
#include "support/inode_flags.h"
#include "support/only_as_root.h"
#include "support/os_results.h"
#include "support/other_user.h"
#include "support/socket_file.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace {

using os::TOSError;
using ostest::ErrorOf;
using ostest::ReadText;
using ostest::SetInodeFlag;
using ostest::TempFolder;
using ostest::WriteText;

// Returns at most the first 64 bytes, so it suits only the short texts used here. It moves the
// handle's position to the end of what it read, which callers that go on using the handle must
// allow for. A failed read gives an empty string. The text is cut to the count read, not at a
// null, so zero bytes inside the file are kept.
std::string ReadAll(os::TOSFileHandle handle) {
    std::string text(64, '\0');
    EXPECT_TRUE(os::SeekOSFile(handle, os::soBeginning, 0));
    os::TOSResult<int32_t> n = os::ReadOSFile(handle, text.data(), static_cast<int32_t>(text.size()));
    text.resize(n ? static_cast<std::size_t>(n.Value()) : 0);
    return text;
}

TEST(OSFiles, CreateWriteSeekReadTruncateAndFlush) {
    TempFolder folder;
    os::TOSResult<os::TOSFileHandle> created =
        os::CreateOSFile(folder / "table.dat", os::TCreateMode::Replace, false);
    ASSERT_TRUE(created);
    os::TOSFileHandle handle = created.Value();
    EXPECT_TRUE(os::WriteOSFile(handle, "0123456789", 10));
    EXPECT_EQ(os::SeekOSFile(handle, os::soEnd, 0).Value(), 10);
    EXPECT_EQ(os::SeekOSFile(handle, os::soBeginning, 4).Value(), 4);
    EXPECT_EQ(os::SeekOSFile(handle, os::soCurrent, 2).Value(), 6);
    // Cuts the file at the current position: the seek to 4 and the step of 2 have left it at 6, so
    // the bytes 0 to 5 remain and "6789" goes.
    EXPECT_TRUE(os::TruncateOSFile(handle));
    EXPECT_TRUE(os::FlushOSFile(handle));
    EXPECT_EQ(ReadAll(handle), "012345");
    char buffer[4];
    EXPECT_EQ(os::ReadOSFile(handle, buffer, 4).Value(), 0);  // at the end: a short count, no failure
    // 7 is none of the three seek origins, so the call has to refuse it and not fall back to one
    // of them.
    EXPECT_EQ(ErrorOf(os::SeekOSFile(handle, 7, 0)), TOSError::InvalidArgument);
    EXPECT_TRUE(os::CloseOSFile(handle));
    EXPECT_EQ(ReadText(folder / "table.dat"), "012345");

    // Creating again empties the file.
    created = os::CreateOSFile(folder / "table.dat", os::TCreateMode::Replace, false);
    ASSERT_TRUE(created);
    // Seeking to the end returns the file's size, which is 0 once Replace has emptied it.
    EXPECT_EQ(os::SeekOSFile(created.Value(), os::soEnd, 0).Value(), 0);
    EXPECT_TRUE(os::CloseOSFile(created.Value()));
}

TEST(OSFiles, APositionedReadReadsFromItsOffsetWhateverThePosition) {
    TempFolder folder;
    WriteText(folder / "t.dat", "0123456789");
    os::TOSFileHandle handle = os::OpenOSFile(folder / "t.dat", false, false, false, false).Value();
    // Puts the position where it would give a wrong answer: a read that used it would find "789"
    // and not the "2345" at offset 2.
    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 7));
    char buffer[4] = {};
    EXPECT_EQ(os::ReadOSFileAt(handle, 2, buffer, 4).Value(), 4);
    EXPECT_EQ(std::string(buffer, 4), "2345");
    // The file has ten bytes, so offset 9 leaves one to read. Offset 20 lies past the end and
    // gives a count of 0, which is no failure.
    EXPECT_EQ(os::ReadOSFileAt(handle, 9, buffer, 4).Value(), 1);
    EXPECT_EQ(os::ReadOSFileAt(handle, 20, buffer, 4).Value(), 0);
    // A number far above the open handle stands for one that was never given out.
    EXPECT_EQ(ErrorOf(os::ReadOSFileAt(handle + 1000, 0, buffer, 4)), TOSError::BadHandle);
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST(OSFiles, APositionedWriteWritesAtItsOffsetWhateverThePosition) {
    TempFolder folder;
    WriteText(folder / "t.dat", "0123456789");
    os::TOSFileHandle handle = os::OpenOSFile(folder / "t.dat", false, false, false, false).Value();
    ASSERT_TRUE(os::SeekOSFile(handle, os::soBeginning, 7));
    EXPECT_TRUE(os::WriteOSFileAt(handle, 2, "ab", 2));
    // Past the end: the gap reads as zeros.
    EXPECT_TRUE(os::WriteOSFileAt(handle, 11, "z", 1));
    // The length of 12 is passed because the literal holds a zero byte and would otherwise end
    // there: ten old bytes, the gap at offset 10 and the z at offset 11.
    EXPECT_EQ(ReadAll(handle), std::string("01ab456789\0z", 12));
    EXPECT_EQ(ErrorOf(os::WriteOSFileAt(handle + 1000, 0, "x", 1)), TOSError::BadHandle);
    EXPECT_TRUE(os::CloseOSFile(handle));
    // A file system without a positioned write of its own seeks and writes,
    // each transfer cut short going on from where the last one stopped.
    faults::TFaultFileSystem faults;
    // From here on opens go to the fault file system, which is why the file was closed above and
    // is opened again below.
    faults::TFileSystemScope scope(faults);
    handle = os::OpenOSFile(folder / "t.dat", false, false, false, false).Value();
    faults.Arm({"short write", static_cast<uint32_t>(faults::TFileOp::Write), true}, 1);
    EXPECT_TRUE(os::WriteOSFileAt(handle, 4, "WXYZ", 4));
    // Without this check the test would also pass if the write had never been cut short, and the
    // loop that goes on after a short transfer would stay untried.
    EXPECT_TRUE(faults.Fired());
    EXPECT_EQ(ReadAll(handle), std::string("01abWXYZ89\0z", 12));
    EXPECT_TRUE(os::CloseOSFile(handle));
}

TEST(OSFiles, FailuresComeBackWithTheirCode) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "sub");
    WriteText(folder / "file", "x");
    os::TOSResult<os::TOSFileHandle> opened = os::OpenOSFile(folder / "file", true, false, false, false);
    ASSERT_TRUE(opened);
    os::TOSFileHandle readOnly = opened.Value();
    // Turns an open into a plain status for the table. An open that succeeds against expectation
    // is closed at once, so that its handle does not get in the way of the later rows.
    auto opens = [&](const std::string& name) -> os::TOSStatus {
        os::TOSResult<os::TOSFileHandle> handle = os::OpenOSFile(folder / name, true, false, false, false);
        if (!handle) return handle.Error();
        return os::CloseOSFile(handle.Value());
    };
    char byte = 0;
    struct Case {
        const char* what;
        // The attempts run in the loop below, not while the table is built, so the order of the
        // rows is the order of their effects. The rows that write to and truncate readOnly must
        // stand before "close twice", which closes it.
        std::function<os::TOSStatus()> attempt;
        TOSError error;
    };
    const Case cases[] = {
        {"missing file", [&] { return opens("none.dat"); }, TOSError::NotFound},
        {"missing folder", [&] { return opens("no/x.dat"); }, TOSError::NotFound},
        {"folder", [&] { return opens("sub"); }, TOSError::AccessDenied},
        {"write read-only", [&] { return os::WriteOSFile(readOnly, "y", 1); }, TOSError::AccessDenied},
        {"truncate read-only", [&] { return os::TruncateOSFile(readOnly); }, TOSError::AccessDenied},
        {"unknown handle",
         [&]() -> os::TOSStatus {
             os::TOSResult<int32_t> n = os::ReadOSFile(9999, &byte, 1);
             if (!n) return n.Error();
             return {};
         },
         TOSError::BadHandle},
        {"close twice",
         [&]() -> os::TOSStatus {
             if (os::TOSStatus first = os::CloseOSFile(readOnly); !first) return first;
             return os::CloseOSFile(readOnly);
         },
         TOSError::BadHandle},
        {"delete missing", [&] { return os::DeleteOSFile(folder / "none.dat"); }, TOSError::NotFound},
        {"delete folder", [&] { return os::DeleteOSFile(folder / "sub"); }, TOSError::AccessDenied},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.attempt()), c.error) << c.what;
    // The refused write and truncation must have left the contents alone.
    EXPECT_EQ(ReadText(folder / "file"), "x");
}

TEST(OSFiles, NamesResolveCaseInsensitively) {
    TempFolder folder;
    WriteText(folder / "Employee.dat", "rows");
    // The name differs from the one on disk in its case, and its last delimiter is a backslash;
    // both have to be resolved to the real path.
    os::TOSResult<os::TOSFileHandle> handle =
        os::OpenOSFile(folder.Path() + "\\EMPLOYEE.DAT", true, false, false, false);
    ASSERT_TRUE(handle);
    EXPECT_EQ(ReadAll(handle.Value()), "rows");
    EXPECT_TRUE(os::CloseOSFile(handle.Value()));
    EXPECT_TRUE(os::OSFileExists(folder / "employee.DAT"));
    EXPECT_FALSE(os::GetReadOnlyAttribute(folder / "EMPLOYEE.dat").Value());
    // The old name is looked up without regard to case, while the new file takes exactly the
    // spelling it is given, as the next line reads it back.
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
    // The two entries are the access time and the modification time, in that order; both are set
    // alike.
    const timeval future[2] = {{7258118400, 0}, {7258118400, 0}};
    ASSERT_EQ(utimes((folder / "old.dat").c_str(), epoch), 0);
    ASSERT_EQ(utimes((folder / "future.dat").c_str(), future), 0);
    std::filesystem::create_directory(folder / "dir.dat");
    // A link counts as the file it leads to, so this one exists for the layer, while the folder
    // with a file-like name does not.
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
    // 0444 takes the write permission from owner, group and others alike. The attribute depends on
    // these bits and not on the caller, so it is true for root as well.
    ASSERT_EQ(chmod((folder / "locked.dat").c_str(), 0444), 0);
    EXPECT_TRUE(os::GetReadOnlyAttribute(folder / "locked.dat").Value());
    EXPECT_EQ(ErrorOf(os::GetReadOnlyAttribute(folder / "missing.dat")), TOSError::NotFound);
    // Another user may not open it for writing; root may write anything, so
    // the open runs in a process that is not root.
    ostest::OpenToAll(folder.Path(), 0755);
    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/os_file_holder");
    // Without root the helper keeps the user who owns the file. That serves as well, since 0444
    // refuses writing to the owner too.
    if (geteuid() == 0) {
        ASSERT_EQ(other.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    }
    // The first figure asks for the file alone and the second for reading only, so "0 0" is a
    // shared open for writing and "0 1" a shared open for reading.
    EXPECT_EQ(other.Ask("open 0 0 " + (folder / "locked.dat")), "fail AccessDenied");
    EXPECT_EQ(other.Ask("open 0 1 " + (folder / "locked.dat")), "ok");
    EXPECT_EQ(other.Ask("close"), "ok");
    // A file nobody may write still opens for reading.
    os::TOSResult<os::TOSFileHandle> handle =
        os::OpenOSFile(folder / "locked.dat", true, false, false, false);
    ASSERT_TRUE(handle);
    EXPECT_EQ(ReadAll(handle.Value()), "x");
    EXPECT_TRUE(os::CloseOSFile(handle.Value()));
}

TEST(OSFiles, AnOpenWithTheAttributeAnswersAsTheAttributeQuestionAndAnOpenAfterIt) {
    TempFolder folder;
    WriteText(folder / "Employee.dat", "rows");
    WriteText(folder / "locked.dat", "rows");
    ASSERT_EQ(chmod((folder / "locked.dat").c_str(), 0444), 0);
    std::filesystem::create_directory(folder / "dir.dat");
    std::filesystem::create_symlink(folder / "gone.dat", folder / "dangling.dat");
    std::filesystem::create_symlink(folder / "Employee.dat", folder / "link.dat");
    struct TCase {
        const char* What;
        std::string Name;
        bool ReadOnly;
        // When set, a name that is a symbolic link is refused with AccessDenied instead of being
        // followed.
        bool RefuseLink = false;
    };
    for (const TCase& c :
         {TCase{"plain", folder / "Employee.dat", false},
          TCase{"another case", folder.Path() + "\\EMPLOYEE.DAT", false},
          TCase{"read only asked", folder / "employee.dat", true},
          TCase{"nobody may write", folder / "locked.dat", false},
          TCase{"missing", folder / "missing.dat", false}, TCase{"a folder", folder / "dir.dat", false},
          TCase{"a dangling link", folder / "dangling.dat", false},
          TCase{"a link followed", folder / "link.dat", false},
          TCase{"a link refused", folder / "link.dat", false, true},
          TCase{"a link refused for reading", folder / "link.dat", true, true},
          TCase{"a dangling link refused", folder / "dangling.dat", false, true},
          TCase{"a file where links are refused", folder / "Employee.dat", false, true}}) {
        SCOPED_TRACE(c.What);
        os::IOSFileSystem& files = os::RealFileSystem();
        // The answer of the two questions one after the other, as every file system can give it.
        const os::TOSResult<os::TOpenedFile> asked =
            files.IOSFileSystem::OpenWithAttribute(c.Name, c.ReadOnly, false, c.RefuseLink);
        const os::TOSResult<os::TOpenedFile> opened =
            os::OpenOSFileWithAttribute(c.Name, c.ReadOnly, false, c.RefuseLink);
        // Both must succeed or both must fail. An assertion is needed here because the code below
        // reads the value or the error of both, depending on asked alone.
        ASSERT_EQ(static_cast<bool>(opened), static_cast<bool>(asked));
        if (!asked) {
            EXPECT_EQ(opened.Error(), asked.Error());
            continue;
        }
        EXPECT_EQ(opened.Value().ReadOnlyAttribute, asked.Value().ReadOnlyAttribute);
        EXPECT_EQ(ReadAll(opened.Value().Handle), "rows");
        // Writing the first byte again: refused alike.
        EXPECT_TRUE(os::SeekOSFile(opened.Value().Handle, os::soBeginning, 0));
        EXPECT_TRUE(os::SeekOSFile(asked.Value().Handle, os::soBeginning, 0));
        // Whether the write succeeds depends on the file and the user, so only agreement is
        // checked. Writing "r" over the first letter of "rows" changes nothing, and the later
        // cases that open the same file still read the same text.
        EXPECT_EQ(static_cast<bool>(os::WriteOSFile(opened.Value().Handle, "r", 1)),
                  static_cast<bool>(os::WriteOSFile(asked.Value().Handle, "r", 1)));
        EXPECT_TRUE(os::CloseOSFile(opened.Value().Handle));
        EXPECT_TRUE(os::CloseOSFile(asked.Value().Handle));
    }
    EXPECT_EQ(ErrorOf(os::OpenOSFileWithAttribute(folder / "missing.dat", false, false, false)),
              TOSError::NotFound);
    EXPECT_TRUE(
        os::OpenOSFileWithAttribute(folder / "locked.dat", false, false, false).Value().ReadOnlyAttribute);
    EXPECT_EQ(ErrorOf(os::OpenOSFileWithAttribute(folder / "link.dat", false, false, true)),
              TOSError::AccessDenied);

    // A user who may not write: the attribute lets a file nobody may write
    // open for reading, a file only others may write stays refused.
    ONLY_AS_ROOT("only root can act as another user");
    ostest::OpenToAll(folder.Path(), 0755);
    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/os_file_holder");
    ASSERT_EQ(other.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    // This file has the read-only attribute, so an open for writing falls back to reading. The
    // fallback covers shared opens only: asking for the file alone is refused two steps later.
    EXPECT_EQ(other.Ask("openattr 0 0 " + (folder / "locked.dat")), "ok");
    EXPECT_EQ(other.Ask("close"), "ok");
    EXPECT_EQ(other.Ask("openattr 1 0 " + (folder / "locked.dat")), "fail AccessDenied");
    // The owner may write this file, so it lacks the attribute. The other user therefore gets no
    // fallback and has to ask for reading explicitly, as the next command does.
    EXPECT_EQ(other.Ask("openattr 0 0 " + (folder / "Employee.dat")), "fail AccessDenied");
    EXPECT_EQ(other.Ask("openattr 0 1 " + (folder / "Employee.dat")), "ok");
    EXPECT_EQ(other.Ask("close"), "ok");
}

TEST(OSFiles, AUserWhoMayOnlyReadAFileNeverHoldsItAlone) {
    ONLY_AS_ROOT("only root can act as another user");
    TempFolder folder;
    const std::string path = folder / "shared.dat";
    WriteText(path, "data");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // Everybody may add, rename and delete names in the folder.
    ostest::OpenToAll(folder.Path(), 0777);
    // Shared and open for writing throughout the commands below. An ordinary conflict with this
    // handle would be InUse; the other user gets AccessDenied instead, because he may not write
    // the file at all.
    os::TOSResult<os::TOSFileHandle> held = os::OpenOSFile(path, false, false, false, false);
    ASSERT_TRUE(held);

    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/os_file_holder");
    ASSERT_EQ(other.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    // Each of these would need the whole file while this process has it open.
    for (const std::string& command :
         std::vector<std::string>{"open 1 1 " + path, "open 1 0 " + path,
                                  "rename " + path + " " + (folder / "moved.dat"), "delete " + path}) {
        EXPECT_EQ(other.Ask(command), "fail AccessDenied") << command;
    }
    // Reading in shared mode is all this user can have, and it works beside the handle held here.
    EXPECT_EQ(other.Ask("open 0 1 " + path), "ok");
    EXPECT_EQ(other.Ask("close"), "ok");
    EXPECT_TRUE(os::CloseOSFile(held.Value()));
    EXPECT_EQ(ReadText(path), "data");
    EXPECT_FALSE(std::filesystem::exists(folder / "moved.dat"));
}

TEST(OSFiles, AFileTheSystemRefusesToWriteStillOpensForReading) {
    ONLY_AS_ROOT("only root can make a file immutable or append-only");
    TempFolder folder;
    // The flag goes into the file's name, so each round has a file of its own.
    for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        std::string path = folder / ("guarded" + std::to_string(flag) + ".dat");
        WriteText(path, "kept");
        if (!SetInodeFlag(path, flag, true)) GTEST_SKIP() << "inode flags cannot be set here";
        os::TOSResult<os::TOSFileHandle> handle = os::OpenOSFile(path, true, false, false, false);
        EXPECT_TRUE(handle) << flag;
        // A plain condition instead of an assertion: leaving the test here would skip the step
        // that clears the flag, and a file with either flag cannot be deleted along with its
        // folder.
        if (handle) {
            EXPECT_EQ(ReadAll(handle.Value()), "kept");
            // The write must fail even for root, since the handle was opened for reading only and
            // the flag stands as well.
            EXPECT_FALSE(os::WriteOSFile(handle.Value(), "x", 1));
            EXPECT_TRUE(os::CloseOSFile(handle.Value()));
        }
        EXPECT_TRUE(SetInodeFlag(path, flag, false));  // lets the folder go
    }
}

// A FIFO, a socket or a device where a file is named: every open and create
// refuses it at once and writes nothing to it. The open for reading only
// that a user who may not write a FIFO falls back to would otherwise wait
// for ever for a writer of the FIFO.
TEST(OSFiles, AFifoSocketOrDeviceIsRefusedAtOnceByEveryOpen) {
    TempFolder folder;
    // The other user has to be able to pass through the folder; otherwise its own permissions
    // would refuse him and the kind of file would never matter.
    ostest::OpenToAll(folder.Path(), 0755);
    const std::string fifo = folder / "fifo.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0444), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0444), 0);  // whatever the umask took
    const std::string socketFile = folder / "socket.dat";
    ASSERT_TRUE(ostest::MakeSocketFile(socketFile));
    const std::string device = "/dev/null";
    WriteText(folder / "file.dat", "");
    std::filesystem::create_directory(folder / "dir.dat");
    std::filesystem::create_symlink(folder / "file.dat", folder / "link.dat");
    std::filesystem::create_symlink(fifo, folder / "fifo link.dat");
    std::filesystem::create_symlink(folder / "missing.dat", folder / "dangling.dat");
    // A link to a FIFO counts as special, because the question is about what the name leads to.
    // Ordinary links, folders, missing files and dangling links do not count.
    for (const std::string& special : {fifo, socketFile, device, folder / "fifo link.dat"})
        EXPECT_TRUE(os::IsOSSpecialFile(special)) << special;
    for (const std::string& plain : {folder / "file.dat", folder / "link.dat", folder / "dir.dat",
                                     folder / "missing.dat", folder / "dangling.dat"})
        EXPECT_FALSE(os::IsOSSpecialFile(plain)) << plain;

    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/os_file_holder");
    // Root may write any FIFO: only another user meets one he may only read.
    if (geteuid() == 0) {
        ASSERT_EQ(other.Ask("user " + std::to_string(ostest::kOtherUser)), "ok");
    }
    // Taken before the commands run, to show afterwards that none of them changed the FIFO.
    const std::string fifoBefore = ostest::Seen(fifo);
    // The device /dev/null can normally be written by every user, so its refusal depends on the
    // kind of file and not on its permissions.
    for (const std::string& name : {fifo, socketFile, device}) {
        for (const char* command : {"open 0 0 ", "open 0 1 ", "open 1 0 ", "openattr 0 0 ", "openattr 0 1 ",
                                    "openattr 1 0 ", "create "}) {
            // The time limit turns an open that waits for a writer into a failed test instead of
            // one that never ends.
            EXPECT_EQ(other.AskWithin(command + name, std::chrono::minutes(1)), "fail AccessDenied")
                << command << name;
        }
    }
    EXPECT_EQ(ostest::Seen(fifo), fifoBefore);
}

TEST(OSFiles, TemporaryFilesAreAlwaysNewAndNeverFollowALink) {
    TempFolder folder;
    // Whatever stands at the predictable names stays untouched.
    WriteText(folder / "tmp0.srt", "someone else's");
    // The link leads nowhere. A create that followed it would make the file "target", which is
    // checked for below.
    std::filesystem::create_symlink(folder / "target", folder / "tmp1.srt");
    EXPECT_EQ(ErrorOf(os::CreateOSFile(folder / "tmp0.srt", os::TCreateMode::Temporary, false)),
              TOSError::Exists);
    EXPECT_EQ(ErrorOf(os::CreateOSFile(folder / "tmp0.srt", os::TCreateMode::New, false)), TOSError::Exists);

    std::string name;
    // Takes the first free number: 0 is held by a file and 1 by the link, so the file becomes
    // tmp2.srt. The full path comes back in name, joined with a backslash.
    os::TOSResult<os::TOSFileHandle> handle = os::CreateOSTempFile(folder.Path(), "tmp", ".srt", name, false);
    ASSERT_TRUE(handle);
    EXPECT_EQ(name, folder.Path() + "\\tmp2.srt");
    EXPECT_EQ(ReadText(folder / "tmp0.srt"), "someone else's");
    EXPECT_FALSE(std::filesystem::exists(folder / "target"));
    EXPECT_TRUE(os::WriteOSFile(handle.Value(), "sorted", 6));
    EXPECT_TRUE(os::CloseOSFile(handle.Value()));
    EXPECT_EQ(ReadText(folder / "tmp2.srt"), "sorted");
}

TEST(OSFiles, ShareModesBetweenHandlesOfOneProcess) {
    TempFolder folder;
    WriteText(folder / "t.dat", "data");
    os::TOSResult<os::TOSFileHandle> shared = os::OpenOSFile(folder / "t.dat", false, false, false, false);
    ASSERT_TRUE(shared);
    os::TOSResult<os::TOSFileHandle> second = os::OpenOSFile(folder / "t.dat", true, false, false, false);
    ASSERT_TRUE(second);
    EXPECT_TRUE(os::CloseOSFile(second.Value()));

    struct Case {
        const char* what;
        std::optional<TOSError> error;
    };
    // These calls run while the table is built, in the order of the rows and with shared still
    // open; the loop afterwards only compares the errors they gave. Each needs the whole file,
    // which one shared handle is enough to prevent.
    const Case refused[] = {
        {"exclusive open", ErrorOf(os::OpenOSFile(folder / "t.dat", false, true, false, false))},
        {"create", ErrorOf(os::CreateOSFile(folder / "t.dat", os::TCreateMode::Replace, false))},
        {"delete", ErrorOf(os::DeleteOSFile(folder / "t.dat"))},
        {"rename", ErrorOf(os::RenameOSFile(folder / "t.dat", folder / "u.dat"))},
    };
    for (const auto& c : refused) EXPECT_EQ(c.error, TOSError::InUse) << c.what;
    EXPECT_EQ(ReadText(folder / "t.dat"), "data");
    EXPECT_FALSE(std::filesystem::exists(folder / "u.dat"));
    EXPECT_TRUE(os::CloseOSFile(shared.Value()));

    os::TOSResult<os::TOSFileHandle> exclusive = os::OpenOSFile(folder / "t.dat", false, true, false, false);
    ASSERT_TRUE(exclusive);
    // Exclusive use shuts out even a shared open for reading.
    EXPECT_EQ(ErrorOf(os::OpenOSFile(folder / "t.dat", true, false, false, false)), TOSError::InUse);
    EXPECT_TRUE(os::CloseOSFile(exclusive.Value()));
    // With the last handle closed, the delete that was refused above goes through.
    EXPECT_TRUE(os::DeleteOSFile(folder / "t.dat"));
}

// A file held alone is deleted through its handle, whose name a new file
// can take while it is still open; only the holder of the file it names
// deletes it that way.
TEST(OSFiles, AFileHeldAloneIsDeletedThroughItsHandle) {
    TempFolder folder;
    WriteText(folder / "t.bld", "old");
    // Opened exclusively, which deleting through the handle requires: the shared handle at the end
    // of the test gets InUse for the same call.
    os::TOSResult<os::TOSFileHandle> held = os::OpenOSFile(folder / "t.bld", false, true, false, false);
    ASSERT_TRUE(held);
    // The name is given in another case and still has to be recognised as the file behind the
    // handle.
    EXPECT_TRUE(os::DeleteHeldOSFile(held.Value(), folder / "T.BLD"));
    EXPECT_FALSE(std::filesystem::exists(folder / "t.bld"));
    // New refuses a name that is taken, so its success shows that the name is free although the
    // deleted file is still open through held.
    os::TOSResult<os::TOSFileHandle> next = os::CreateOSFile(folder / "t.bld", os::TCreateMode::New, false);
    ASSERT_TRUE(next);
    EXPECT_TRUE(os::WriteOSFile(next.Value(), "new", 3));
    // The name now reaches another file, which stays.
    EXPECT_EQ(ErrorOf(os::DeleteHeldOSFile(held.Value(), folder / "t.bld")), TOSError::NotFound);
    EXPECT_TRUE(os::CloseOSFile(held.Value()));
    EXPECT_TRUE(os::CloseOSFile(next.Value()));
    EXPECT_EQ(ReadText(folder / "t.bld"), "new");

    os::TOSResult<os::TOSFileHandle> shared = os::OpenOSFile(folder / "t.bld", false, false, false, false);
    ASSERT_TRUE(shared);
    EXPECT_EQ(ErrorOf(os::DeleteHeldOSFile(shared.Value(), folder / "t.bld")), TOSError::InUse);
    EXPECT_TRUE(os::CloseOSFile(shared.Value()));
    EXPECT_EQ(ReadText(folder / "t.bld"), "new");
}

TEST(OSFiles, RenameNeverReplacesAnExistingFile) {
    TempFolder folder;
    WriteText(folder / "a.dat", "a");
    WriteText(folder / "B.dat", "b");
    // exists in another case
    EXPECT_EQ(ErrorOf(os::RenameOSFile(folder / "a.dat", folder / "b.DAT")), TOSError::Exists);
    EXPECT_EQ(ReadText(folder / "a.dat"), "a");
    EXPECT_EQ(ReadText(folder / "B.dat"), "b");
    EXPECT_EQ(ErrorOf(os::RenameOSFile(folder / "missing.dat", folder / "c.dat")), TOSError::NotFound);
    // A change of case only renames the file itself.
    EXPECT_TRUE(os::RenameOSFile(folder / "a.dat", folder / "A.DAT"));
    EXPECT_EQ(ReadText(folder / "A.DAT"), "a");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
}

TEST(OSFiles, RenameMovesAFileToAnotherFileSystem) {
    TempFolder folder;
    // Shared memory lives on a file system of its own on Linux.
    std::string shmTemplate = "/dev/shm/holvane-os-XXXXXX";
    // mkdtemp writes the chosen name over the X's in the string, so the path is copied from it
    // only after the call.
    ASSERT_NE(mkdtemp(shmTemplate.data()), nullptr);
    const std::string other = shmTemplate;
    struct stat here, there;
    ASSERT_EQ(stat(folder.Path().c_str(), &here), 0);
    ASSERT_EQ(stat(other.c_str(), &there), 0);
    // A rename within one file system would prove nothing about the move. Different device numbers
    // mean that the system's own rename cannot do it, so the bytes have to be copied and the old
    // file deleted.
    ASSERT_NE(here.st_dev, there.st_dev) << "no second file system to move to";

    const std::string bytes(200000, 'x');
    WriteText(folder / "a.dat", bytes);
    WriteText(other + "/taken.dat", "t");
    // A target that exists in another case stops the move before the source is touched, just as it
    // does within one file system.
    EXPECT_EQ(ErrorOf(os::RenameOSFile(folder / "a.dat", other + "/TAKEN.dat")), TOSError::Exists);
    EXPECT_EQ(ReadText(folder / "a.dat"), bytes);
    EXPECT_TRUE(os::RenameOSFile(folder / "a.dat", other + "/b.dat"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.dat"));
    EXPECT_EQ(ReadText(other + "/b.dat"), bytes);
    // This folder was not made by TempFolder, so the test removes it itself.
    std::filesystem::remove_all(other);
}

TEST(OSFiles, ListingShowsRegularVisibleFilesMatchingThePattern) {
    TempFolder folder;
    for (const char* name : {"Employee.dat", "absence.DAT", "Employee.idx", ".hidden.dat", "notes"}) {
        WriteText(folder / name, "x");
    }
    std::filesystem::create_directory(folder / "folder.dat");
    // The old entry has to be gone after the first listing, since each call replaces the list and
    // does not add to it.
    std::vector<std::string> list = {"stale"};
    // With false the names come without their extension. The order ignores case: by bytes, E
    // (0x45) would put "Employee" before "absence".
    os::ListOSFiles(list, folder.Path() + "\\*.dat", false);
    EXPECT_EQ(list, (std::vector<std::string>{"absence", "Employee"}));
    // The pattern matches in any case, and a slash serves as delimiter as well as a backslash.
    // With true the extensions are kept.
    os::ListOSFiles(list, folder.Path() + "/EMP*", true);
    EXPECT_EQ(list, (std::vector<std::string>{"Employee.dat", "Employee.idx"}));
    // The pattern *.* also takes "notes", which has no dot. The hidden file and the folder stay
    // out of it.
    os::ListOSFiles(list, folder.Path() + "\\*.*", true);
    EXPECT_EQ(list, (std::vector<std::string>{"absence.DAT", "Employee.dat", "Employee.idx", "notes"}));
    // A folder that does not exist gives an empty list, again without leftovers from the call
    // before.
    os::ListOSFiles(list, folder.Path() + "\\missing\\*.dat", true);
    EXPECT_TRUE(list.empty());
}

TEST(OSFiles, ListedNamesNeverReachAnotherFolder) {
    TempFolder folder;
    // An overlong "../", and a name holding a "\", which is an ordinary
    // character to the file system but a delimiter to the engine.
    WriteText(folder /
                  "\xC0\xAE\xC0\xAE\xC0\xAF"
                  "secret.dat",
              "x");
    WriteText(folder / "..\\secret.dat", "x");
    WriteText(folder / "plain.dat", "x");
    std::vector<std::string> list;
    os::ListOSFiles(list, folder.Path() + "\\*.dat", false);
    // Each of the six bytes in front of "secret" is shown as a question mark, so the listed name
    // holds no delimiter however it is decoded later. The name with the backslash is left out,
    // because used as a path it would lead to the folder above.
    EXPECT_EQ(list, (std::vector<std::string>{"??????secret", "plain"}));
}

}  // namespace
