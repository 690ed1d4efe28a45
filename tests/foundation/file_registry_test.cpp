/*
 * Tests the engine's registry of open files, which gives all openers of one name the same file
 * object and hands each a handle of its own. The tests open, create, rename, delete and close
 * through the engine, then compare the returned codes with what is on disk or in the list. A
 * handle must be closed with the file object it came from, and renaming or deleting has to wait
 * for the last close. Disk files leave the registry at that close, while memory files stay until
 * they are deleted, unless they are temporary.
 */
#include "engine/foundation/files/file_registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/physical_file.h"
#include "platform/os/system_info.h"
#include "support/file_results.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using ostest::TempFolder;
using ostest::WriteText;

// fcntl with F_GETFD fails on a closed descriptor. The number may be handed out again by a later
// open, so the answer counts only while no other file has been opened since.
bool DescriptorIsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Temporary names begin with the first digits, at most five, of the calling thread's id: 1234567
// gives 12345, and 42 stays 42. The tests rebuild that here to know which names to expect.
std::string TempPrefix() {
    return std::to_string(std::abs(static_cast<int64_t>(os::GetThreadID()))).substr(0, 5);
}

class FileRegistryTest : public ::testing::Test {
protected:
    struct TOpened {
        int32_t Handle;  // 0 when the open failed with Code
        uint16_t Code = 0;
        TBaseFile* File = nullptr;
        bool ReadOnly = false;
        bool ReadOnlyAttribute = false;
    };

    TOpened Open(const std::string& name, bool exclusive = false, bool readOnly = false,
                 bool inMemory = false) {
        TOpened opened{0};
        // Goes in as the mode asked for and comes back as the mode granted, since the engine takes
        // it by reference.
        opened.ReadOnly = readOnly;
        TFileResult<int32_t> result = engine.OpenFile(name, inMemory, false, false, exclusive,
                                                      opened.ReadOnly, opened.ReadOnlyAttribute, opened.File);
        opened.Handle = ValueOr(result, 0);
        opened.Code = Code(result);
        return opened;
    }
    // Looks among disk files only. The search runs between entering and leaving the section that
    // guards the list; the index is required by the call and ignored here.
    bool Registered(const std::string& name) {
        int32_t index = 0;
        engine.EnterPhysicalFilesSection();
        bool found = engine.FindFileObject(name, false, index);
        engine.LeavePhysicalFilesSection();
        return found;
    }

    TDataEngine& engine = GetDataEngine();
    TempFolder folder;
};

TEST_F(FileRegistryTest, TwoOpensShareOneOSHandleThatClosesAfterTheLastClose) {
    std::string name = folder / "Shared.dat";
    WriteText(name, "contents");
    TOpened first = Open(name);
    TOpened second = Open(" " + (folder / "SHARED.dat") + " ");  // trimmed, any case: the same object
    ASSERT_GT(first.Handle, 0);
    ASSERT_GT(second.Handle, 0);
    EXPECT_NE(first.Handle, second.Handle);
    ASSERT_EQ(first.File, second.File);
    int fd = static_cast<TPhysicalFile*>(first.File)->OSHandle;
    // Two handles, one descriptor: the first close takes the count to 1 and leaves the descriptor
    // open, the second takes it to 0 and closes it.
    EXPECT_EQ(first.File->OpenCount, 2);

    EXPECT_EQ(Code(engine.CloseFile(first.File, false, first.Handle)), 0);
    EXPECT_TRUE(DescriptorIsOpen(fd));
    EXPECT_TRUE(Registered(name));
    EXPECT_EQ(Code(engine.CloseFile(second.File, false, second.Handle)), 0);
    EXPECT_FALSE(DescriptorIsOpen(fd));
    EXPECT_FALSE(Registered(name));
    EXPECT_EQ(Code(engine.CloseFile(second.File, false, second.Handle)), ZELTRA_OSENOENT);
}

// The conflict works both ways: an exclusive open fails while a shared one exists, and while the
// exclusive one exists neither an open nor a create gets in. The shared handle has to be closed
// before the second half can begin.
TEST_F(FileRegistryTest, ExclusiveOpensConflictWithEveryOtherOpen) {
    std::string name = folder / "excl.dat";
    WriteText(name, "x");
    TOpened shared = Open(name);
    EXPECT_EQ(Open(name, true).Code, ZELTRA_OSEACCES);
    EXPECT_EQ(Code(engine.CloseFile(shared.File, false, shared.Handle)), 0);

    TOpened exclusive = Open(name, true);
    ASSERT_GT(exclusive.Handle, 0);
    EXPECT_EQ(Open(name).Code, ZELTRA_OSEACCES);
    EXPECT_EQ(Open(name, true).Code, ZELTRA_OSEACCES);
    TBaseFile* created = nullptr;
    EXPECT_EQ(Code(engine.CreateFile(name, false, os::TCreateMode::Replace, false, created)),
              ZELTRA_OSEACCES);
    EXPECT_EQ(Code(engine.CloseFile(exclusive.File, false, exclusive.Handle)), 0);
}

TEST_F(FileRegistryTest, AMissingFileIsReportedAndNeverRegistered) {
    EXPECT_EQ(Open(folder / "missing.dat").Code, ZELTRA_OSENOENT);
    EXPECT_FALSE(Registered(folder / "missing.dat"));
    EXPECT_EQ(Open("Memory\\never-created.dat", false, false, true).Code, ZELTRA_OSENOENT);
    EXPECT_EQ(Code(engine.DeleteFile(folder / "missing.dat", false)), ZELTRA_OSENOENT);
    EXPECT_EQ(Code(engine.DeleteFile("Memory\\never-created.dat", true)), ZELTRA_OSENOENT);
    EXPECT_EQ(Code(engine.RenameFile("Memory\\never-created.dat", true, "Memory\\other.dat")),
              ZELTRA_OSENOENT);
}

TEST_F(FileRegistryTest, LaterOpenersLearnTheModeOfTheSharedHandle) {
    struct Case {
        const char* What;
        bool FirstAsksReadOnly;
        bool ReadOnlyAttribute;
        bool SecondAsksReadOnly;
        bool SecondGetsReadOnly;
    };
    // The second opener joins the handle of the first, so it ends up read-only if it asks for
    // that, if the handle is read-only or if the file's attribute is. In the third row it asks for
    // read/write but the handle was opened read-only, so the result is true.
    const Case cases[] = {
        {"read/write handle, read/write asked", false, false, false, false},
        {"read/write handle, read-only asked", false, false, true, true},
        {"read-only handle, read/write asked", true, false, false, true},
        {"read-only attribute, read/write asked", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string name = folder / "mode.dat";
        WriteText(name, "x");
        chmod(name.c_str(), c.ReadOnlyAttribute ? 0444 : 0644);
        TOpened first = Open(name, false, c.FirstAsksReadOnly);
        ASSERT_GT(first.Handle, 0);
        EXPECT_EQ(first.ReadOnly, c.FirstAsksReadOnly || c.ReadOnlyAttribute);
        TOpened second = Open(name, false, c.SecondAsksReadOnly);
        ASSERT_GT(second.Handle, 0);
        EXPECT_EQ(second.ReadOnly, c.SecondGetsReadOnly);
        EXPECT_EQ(second.ReadOnlyAttribute, c.ReadOnlyAttribute);
        (void)engine.CloseFile(second.File, false, second.Handle);
        (void)engine.CloseFile(first.File, false, first.Handle);
        chmod(name.c_str(), 0644);
    }
}

TEST_F(FileRegistryTest, MemoryFilesKeepTheirContentsUntilDeleted) {
    const std::string name = "Memory\\Keep.dat";
    TBaseFile* file = nullptr;
    int32_t handle = ValueOr(engine.CreateFile(name, true, os::TCreateMode::Replace, false, file), 0);
    // Creating gives handle 1 and the later open gives 2, since the numbering belongs to the file
    // object, which stays registered after its last close.
    ASSERT_EQ(handle, 1);
    EXPECT_TRUE(file->WriteFile(handle, "kept", 4));
    EXPECT_EQ(Code(engine.CloseFile(file, true, handle)), 0);
    EXPECT_TRUE(engine.FileExists("memory\\KEEP.DAT", true));
    EXPECT_FALSE(engine.FileExists(name, false));

    TOpened again = Open(name, false, false, true);
    ASSERT_EQ(again.Handle, 2);  // ids are never reused
    // Zeroed, so a terminator follows the four bytes read. Asking for 8 bytes from a file of 4 is
    // a short read, not a failure.
    char text[8] = {};
    EXPECT_EQ(again.File->ReadFile(again.Handle, text, sizeof text).Value(), 4);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(Code(engine.DeleteFile(name, true)), ZELTRA_OSEACCES);
    EXPECT_EQ(Code(engine.CloseFile(again.File, true, again.Handle)), 0);

    std::vector<std::string> listed;
    engine.ListFiles(true, "Memory\\*.DAT", listed, false);
    // Searches instead of comparing the whole list, because memory files of other tests may match
    // this pattern too. With false as last argument the names come without their extension.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Keep"), listed.end());
    engine.ListFiles(true, "Memory\\K*", listed, true);
    // The list still held the result of the call before, so this also shows that ListFiles
    // replaces what the list contains.
    EXPECT_EQ(listed, std::vector<std::string>{"Keep.dat"});

    EXPECT_EQ(Code(engine.DeleteFile(name, true)), 0);
    EXPECT_EQ(Open(name, false, false, true).Code, ZELTRA_OSENOENT);
}

TEST_F(FileRegistryTest, RenameAndDeleteOfAnOpenFileAreRefused) {
    std::string name = folder / "open.dat";
    WriteText(name, "x");
    WriteText(folder / "taken.dat", "y");
    TOpened opened = Open(name);
    ASSERT_GT(opened.Handle, 0);
    EXPECT_EQ(Code(engine.RenameFile(name, false, folder / "new.dat")), ZELTRA_OSEACCES);
    EXPECT_EQ(Code(engine.RenameFile(folder / "taken.dat", false, name)),
              ZELTRA_OSEACCES);  // onto a registered name
    EXPECT_EQ(Code(engine.DeleteFile(name, false)), ZELTRA_OSEACCES);
    EXPECT_EQ(Code(engine.CloseFile(opened.File, false, opened.Handle)), 0);

    EXPECT_EQ(Code(engine.RenameFile(name, false, folder / "taken.dat")),
              ZELTRA_OSEACCES);  // onto a disk file
    EXPECT_EQ(Code(engine.RenameFile(name, false, folder / "new.dat")), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "new.dat"));
    EXPECT_EQ(Code(engine.DeleteFile(folder / "new.dat", false)), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "new.dat"));

    TBaseFile* memory = nullptr;
    int32_t handle =
        ValueOr(engine.CreateFile("Memory\\a.dat", true, os::TCreateMode::Replace, false, memory), 0);
    EXPECT_EQ(Code(engine.RenameFile("Memory\\a.dat", true, "Memory\\b.dat")), ZELTRA_OSEACCES);
    (void)engine.CloseFile(memory, true, handle);
    EXPECT_EQ(Code(engine.RenameFile("Memory\\a.dat", true, "Memory\\b.dat")), 0);
    EXPECT_FALSE(engine.FileExists("Memory\\a.dat", true));
    // The pointer stays usable after the close because a memory file lives until it is deleted.
    // The rename changes the name in the object itself.
    EXPECT_EQ(memory->Name, ShortString("Memory\\b.dat"));
    EXPECT_EQ(Code(engine.DeleteFile("Memory\\b.dat", true)), 0);
}

TEST_F(FileRegistryTest, TemporaryFilesTakeTheFirstFreeNameAndVanishAtTheirLastClose) {
    std::string prefix = TempPrefix();
    // Names taken by another process count as taken.
    WriteText(folder / (prefix + "0.tmp"), "");
    WriteText(folder / (prefix + "1.tmp"), "");
    ShortString name;
    TBaseFile* file = nullptr;
    int32_t handle = ValueOr(engine.CreateTempFile(folder.Path(), ".tmp", false, false, name, file), 0);
    ASSERT_GT(handle, 0);
    // Counting starts at 0 and stops at the first free name: 0 and 1 exist on disk, so this is 2,
    // and the next file gets 3 because this one is still there.
    EXPECT_EQ(std::string(name.view()), folder.Path() + "\\" + prefix + "2.tmp");
    EXPECT_TRUE(file->Temporary);
    EXPECT_TRUE(std::filesystem::exists(folder / (prefix + "2.tmp")));

    ShortString next;
    TBaseFile* nextFile = nullptr;
    int32_t nextHandle =
        ValueOr(engine.CreateTempFile(folder.Path(), ".tmp", false, false, next, nextFile), 0);
    ASSERT_GT(nextHandle, 0);
    EXPECT_EQ(std::string(next.view()), folder.Path() + "\\" + prefix + "3.tmp");

    EXPECT_EQ(Code(engine.CloseFile(file, false, handle)), 0);
    EXPECT_EQ(Code(engine.CloseFile(nextFile, false, nextHandle)), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / (prefix + "2.tmp")));
    EXPECT_FALSE(std::filesystem::exists(folder / (prefix + "3.tmp")));

    handle = ValueOr(engine.CreateTempFile("Memory", ".tmp", true, false, name, file), 0);
    ASSERT_GT(handle, 0);
    // Memory files have names of their own, so the count starts at 0 again although that name is
    // taken on disk.
    EXPECT_EQ(std::string(name.view()), "Memory\\" + prefix + "0.tmp");
    EXPECT_TRUE(engine.FileExists(name, true));
    EXPECT_EQ(Code(engine.CloseFile(file, true, handle)), 0);
    EXPECT_FALSE(engine.FileExists(name, true));
}

TEST_F(FileRegistryTest, ATemporaryNameLongerThanANameCanHoldIsRefusedAndLeavesNothing) {
    // A 250-character folder: the counter and extension push the name past
    // 255 characters, so the file's name would be cut to another one.
    std::string longFolder = folder.Path();
    while (longFolder.size() < 250) {
        // Adds a slash and at most 60 letters at a time, which keeps the folder names short, and
        // lands on exactly 250: a path of 100 grows to 161, to 222 and then by 1 + 27.
        longFolder += "/" + std::string(std::min<std::size_t>(60, 249 - longFolder.size()), 'd');
    }
    std::filesystem::create_directories(longFolder);
    // 7 + 242 characters make 249. A separator, a one-digit prefix, a one-digit counter and .tmp
    // already bring that to 256, one more than fits.
    std::string memoryFolder = "Memory\\" + std::string(242, 'm');
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "memory" : "disk");
        ShortString name;
        TBaseFile* file = nullptr;
        TFileResult<int32_t> handle =
            engine.CreateTempFile(inMemory ? memoryFolder : longFolder, ".tmp", inMemory, false, name, file);
        EXPECT_EQ(Code(handle), ZELTRA_OSUNKNOWN);
        // If a file was made after all, closing it removes it, so later tests don't find it.
        if (handle) (void)engine.CloseFile(file, inMemory, handle.Value());
    }
    EXPECT_TRUE(std::filesystem::is_empty(longFolder));
    std::vector<std::string> memoryFiles;
    engine.ListFiles(true, memoryFolder + "\\*", memoryFiles, true);
    EXPECT_TRUE(memoryFiles.empty());
}

TEST_F(FileRegistryTest, SeekFromTheEndMovesBackAlikeOnDiskAndInMemory) {
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "memory" : "disk");
        std::string name = inMemory ? "Memory\\seek.dat" : folder / "seek.dat";
        TBaseFile* file = nullptr;
        int32_t handle =
            ValueOr(engine.CreateFile(name, inMemory, os::TCreateMode::Temporary, false, file), 0);
        ASSERT_GT(handle, 0);
        std::string bytes(1000, 'x');
        ASSERT_TRUE(file->WriteFile(handle, bytes.data(), 1000));
        // Mode 2 counts from the end, so 1000 - 100 gives 900, and the call returns the new
        // position.
        EXPECT_EQ(file->SeekFile(handle, 2, -100).Value(), 900);
        EXPECT_EQ(file->GetSize().Value(), 1000);
        EXPECT_EQ(Code(engine.CloseFile(file, inMemory, handle)), 0);
    }
}

}  // namespace
}  // namespace zeltra
