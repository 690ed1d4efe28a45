/*
 * Exercises the engine's file object on disk and in memory: opening, creating, short reads,
 * truncation, renaming, locking and flushing. Tests set Name, and InMemory where needed, before
 * they open or create, and close before they rename or delete, because both are refused on an open
 * file. RaisedBy captures a failure as a code and a message, with code 0 when nothing was raised.
 * The last test puts a unit cache on top of the file object and checks that data written through
 * it survives a flush, a close and a reopen.
 */
#include "engine/foundation/files/engine_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "faults/fault_file_system.h"
#include "foundation/support/memory_unit_file.h"
#include "foundation/support/raised_error.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using ostest::TempFolder;
using ostest::WriteText;

class EngineFileTest : public ::testing::Test {
protected:
    void Name(TEngineFile& file, const std::string& name) { file.Name = folder / name; }

    TempFolder folder;
};

TEST_F(EngineFileTest, OpeningAMissingFileRaisesNotFoundNamingTheFile) {
    TEngineFile file;
    Name(file, "absent.dat");
    TRaised raised = RaisedBy([&] { file.OpenFile(); });
    EXPECT_EQ(raised.Code, ZELTRA_OSENOENT);
    EXPECT_NE(raised.Message.find("absent.dat' does not exist"), std::string::npos) << raised.Message;
    EXPECT_FALSE(file.IsOpen);
    EXPECT_EQ(file.Handle, 0);
}

TEST_F(EngineFileTest, ShortReadsAreReturnedOnlyWhenAllowed) {
    TEngineFile file;
    Name(file, "short.dat");
    char buffer[100];
    EXPECT_EQ(RaisedBy([&] { file.ReadBuffer(buffer, 10, true); }).Code, ZELTRA_READERR);  // not open
    EXPECT_EQ(RaisedBy([&] { file.WriteBuffer(buffer, 10); }).Code, ZELTRA_WRITEERR);
    file.CreateFile();
    file.WriteBuffer("0123456789", 10);
    struct Case {
        int64_t Position;
        int32_t Count;
        bool AllowShort;
        int32_t Expected;  // -1: raises 9217
    };
    // The file holds 10 bytes. Reading 100 from position 5 finds only 5, so it returns 5 when
    // short reads are allowed and raises otherwise. At position 10 nothing is left, and an allowed
    // short read returns 0.
    for (const Case& c : {Case{0, 10, false, 10}, Case{5, 100, true, 5}, Case{5, 100, false, -1},
                          Case{10, 1, true, 0}, Case{10, 1, false, -1}}) {
        SCOPED_TRACE(testing::Message()
                     << c.Position << "+" << c.Count << (c.AllowShort ? " short allowed" : ""));
        file.Seek(0, c.Position);
        if (c.Expected < 0) {
            TRaised raised = RaisedBy([&] { file.ReadBuffer(buffer, c.Count, c.AllowShort); });
            EXPECT_EQ(raised.Code, ZELTRA_READERR);
            EXPECT_NE(raised.Message.find("short.dat"), std::string::npos) << raised.Message;
        } else {
            EXPECT_EQ(file.ReadBuffer(buffer, c.Count, c.AllowShort), c.Expected);
        }
    }
}

TEST_F(EngineFileTest, SizeWritesTruncationAndTheEndOfTheHandle) {
    TEngineFile file;
    Name(file, "size.dat");
    EXPECT_EQ(file.GetSize(), 0);
    EXPECT_EQ(file.Seek(0, 5), 0);  // closed
    file.CreateFile();
    file.WriteBuffer(std::string(1000, 'x').data(), 1000);
    // The position is moved off the end so that the next two checks show GetSize reporting 1000
    // while a relative seek of 0 still answers 123.
    file.Seek(0, 123);
    EXPECT_EQ(file.GetSize(), 1000);
    EXPECT_EQ(file.Seek(1, 0), 123);  // left where it was
    // A write of zero bytes cuts the file off at the current position, here from 1000 bytes down
    // to 123, and needs no buffer.
    file.WriteBuffer(nullptr, 0);
    EXPECT_EQ(file.GetSize(), 123);
    file.FlushFile();

    // A second object asks to create the file while the first still has it open. The refusal must
    // leave the contents alone, which the final size of 123 on disk confirms.
    TEngineFile again;
    again.Name = file.Name;
    EXPECT_EQ(RaisedBy([&] { again.CreateFile(); }).Code, ZELTRA_OSEACCES);  // open elsewhere
    file.CloseFile();
    EXPECT_FALSE(file.IsOpen);
    EXPECT_EQ(std::filesystem::file_size(folder / "size.dat"), 123u);
}

TEST_F(EngineFileTest, ASizeQuestionIsOneCallOfTheFileLayerAndLeavesThePosition) {
    faults::TFaultFileSystem files;
    faults::TFileSystemScope scope(files);
    TEngineFile file;
    Name(file, "asked.dat");
    file.CreateFile();
    file.WriteBuffer(std::string(1000, 'x').data(), 1000);
    file.Seek(0, 123);
    // Counted, never failing: the size is asked of the open file, not
    // found by a seek to the end and another back.
    files.Arm({"counted", faults::Op(faults::TFileOp::Seek)}, std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(file.GetSize(), 1000);
    EXPECT_EQ(files.Steps(), 1u);
    files.Disarm();
    // Position 123 was kept, so these two bytes overwrite 123 and 124 inside the file and the size
    // stays 1000.
    file.WriteBuffer("ab", 2);
    EXPECT_EQ(file.GetSize(), 1000);
    // A question the file layer refuses raises instead of passing for a size.
    files.Arm({"size refused", faults::Op(faults::TFileOp::Seek)}, 1);
    EXPECT_NE(RaisedBy([&] { (void)file.GetSize(); }).Code, 0);
    files.Disarm();
    file.FlushFile();
    file.CloseFile();
    std::string bytes(1000, 'x');
    bytes.replace(123, 2, "ab");
    EXPECT_EQ(ostest::ReadText(folder / "asked.dat"), bytes);
}

TEST_F(EngineFileTest, CreatingANewFileLeavesAnExistingOneAsItIs) {
    WriteText(folder / "taken.dat", "kept");
    TEngineFile memory;
    memory.InMemory = true;
    memory.Name = "Memory\\taken.dat";
    memory.CreateFile();
    memory.WriteBuffer("kept", 4);
    memory.CloseFile();  // its contents stay with the engine
    for (bool inMemory : {false, true}) {
        TEngineFile file;
        file.InMemory = inMemory;
        file.Name = inMemory ? memory.Name : ShortString(folder / "taken.dat");
        // The refusal leaves the object closed, so the same object can open the existing file
        // right after and prove that its contents are intact.
        EXPECT_EQ(RaisedBy([&] { file.CreateNewFile(); }).Code, ZELTRA_OSEACCES) << inMemory;
        EXPECT_FALSE(file.IsOpen);
        file.OpenFile();
        char kept[8] = {};
        EXPECT_EQ(file.ReadBuffer(kept, 8, true), 4) << inMemory;
        EXPECT_STREQ(kept, "kept");
        file.CloseFile();
        file.Name = inMemory ? ShortString("Memory\\new.dat") : ShortString(folder / "new.dat");
        file.CreateNewFile();
        EXPECT_TRUE(file.IsOpen) << inMemory;
        file.CloseFile();
        file.DeleteFile();
    }
    // Closing did not remove the in-memory contents, so they are deleted here rather than left
    // behind in the engine.
    memory.DeleteFile();
}

TEST_F(EngineFileTest, RenameDeleteAndTemporaryFilesGoThroughTheRegistry) {
    WriteText(folder / "old.dat", "x");
    TEngineFile file;
    Name(file, "old.dat");
    file.OpenFile();
    EXPECT_EQ(RaisedBy([&] { file.RenameFile(folder / "new.dat"); }).Code, ZELTRA_OSEACCES);
    EXPECT_EQ(RaisedBy([&] { file.DeleteFile(); }).Code, ZELTRA_OSEACCES);
    file.CloseFile();
    file.RenameFile(folder / "new.dat");
    // The old path has moved, so a true result shows that RenameFile updated Name too; the
    // DeleteFile below then removes the renamed file.
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(std::filesystem::exists(folder / "new.dat"));
    file.DeleteFile();
    EXPECT_FALSE(file.Exists());

    // The generated name is copied out because the object is gone by the time it is checked.
    // Destroying the object must remove the file as well as close it.
    ShortString tempName;
    {
        TEngineFile temp;
        temp.CreateTempFile(folder.Path(), ".tmp");
        tempName = temp.Name;
        EXPECT_TRUE(temp.IsOpen);
        EXPECT_TRUE(temp.Exists());
    }  // closed with the object
    EXPECT_FALSE(GetDataEngine().FileExists(tempName, false));
}

TEST_F(EngineFileTest, AFlushTheSystemRefusesRaisesAWriteError) {
    // A flush is where a network drive reports writes it could not keep; the
    // process file system refuses every flush, so it shows that failure here.
    TEngineFile file;
    file.Name = "/proc/self/status";
    file.OpenFile();
    TRaised raised = RaisedBy([&] { file.FlushFile(); });
    EXPECT_EQ(raised.Code, ZELTRA_WRITEERR);
    EXPECT_NE(raised.Message.find("/proc/self/status"), std::string::npos) << raised.Message;

    TEngineFile closed;  // nothing to flush
    EXPECT_EQ(RaisedBy([&] { closed.FlushFile(); }).Code, 0);
}

TEST_F(EngineFileTest, LockRegionsExcludeOtherHandlesOfTheSameFile) {
    WriteText(folder / "locks.dat", "x");
    TEngineFile first;
    TEngineFile second;
    Name(first, "locks.dat");
    Name(second, "locks.dat");
    EXPECT_FALSE(first.LockRegion(true, 10, 10));  // not open
    first.OpenFile();
    second.OpenFile();
    // The first handle takes bytes 10 to 19. The second asks for 15 to 24, which overlaps at 15 to
    // 19, and gets false rather than an error. Once the first lets go, by passing false as the
    // first argument, the same request succeeds.
    EXPECT_TRUE(first.LockRegion(true, 10, 10));
    EXPECT_FALSE(second.LockRegion(true, 15, 10));
    EXPECT_TRUE(first.LockRegion(false, 10, 10));
    EXPECT_TRUE(second.LockRegion(true, 15, 10));
}

}  // namespace
}  // namespace zeltra

namespace zeltra {
namespace {

// Units written through the cache reach the file on disk and come back
// through a fresh cache on a fresh handle, in memory and on disk alike.
TEST(BufferedEngineFile, UnitsSurviveAFlushAndAReopen) {
    ostest::TempFolder folder;
    for (bool inMemory : {false, true}) {
        const std::string name = inMemory ? std::string("memunits.dat") : std::string(folder / "units.dat");
        fixtures::TFakeTable table;
        {
            // The block destroys the cache and then the file, in reverse order of declaration, so
            // the reopening below shares neither object with the writing side.
            TEngineFile file;
            file.Name = name;
            file.InMemory = inMemory;
            file.CreateFile();
            fixtures::TUnitFile units(file, table, 32, 4, 1);
            // Units count from 1 and each is filled with its own letter, 'b' for unit 1 up to 'k'
            // for unit 10, so a unit read back from the wrong place shows up.
            for (int32_t unit = 1; unit <= 10; ++unit) {
                TBuffer* buffer = nullptr;
                ASSERT_TRUE(units.GetBuffer(nullptr, 0, unit, false, TReadDirection::None, buffer));
                std::memset(buffer->Data(), 'a' + unit, 32);
                buffer->SetModified(true);
                units.ReleaseBuffer(buffer);
            }
            // All ten units must be in the file before its size is taken: the header plus 10 * 32
            // = 320 bytes.
            units.FlushBuffers(false);
            EXPECT_EQ(file.GetSize(), fixtures::TUnitFile::kHeaderSize + 10 * 32);
        }
        TEngineFile file;
        file.Name = name;
        file.InMemory = inMemory;
        file.OpenFile();
        {
            fixtures::TUnitFile units(file, table, 32, 4, 1);
            units.UnitCount = 10;
            // Read out of sequence, with the first and the last unit among them, so each unit has
            // to be found by its number.
            for (int32_t unit : {7, 1, 10}) {
                TBuffer* buffer = nullptr;
                ASSERT_TRUE(units.GetBuffer(nullptr, 0, unit, false, TReadDirection::None, buffer));
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->Data()), 32),
                          std::string(32, static_cast<char>('a' + unit)))
                    << (inMemory ? "memory unit " : "disk unit ") << unit;
                units.ReleaseBuffer(buffer);
            }
        }
        file.CloseFile();
        file.DeleteFile();
    }
}

}  // namespace
}  // namespace zeltra
