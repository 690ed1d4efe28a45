/*
 * Tests copying engine files with and without compression, on disk and between memory files.
 * FileWith makes a source, SaveToFile or WriteCopyTo copies it, and LoadFromFile, ReadCopyFrom or
 * SkipCopyIn takes the copy back, after which bytes, sizes and stream positions are compared. A
 * compressed copy is a 17-byte head (marker and level) followed by chunks that each have a
 * four-byte length in front. Expected failures run inside RaisedBy, which gives back the engine's
 * error code. Deleting a file through the engine also serves as proof that it was closed.
 */
#include "engine/foundation/files/file_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/engine_file.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// Bytes that compress, but not to nothing, and differ from block to block.
std::string Contents(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    // Gives letters from a to w. The step of 7 repeats after 23 bytes, and i / 1000 shifts the
    // sequence by one letter every 1000 bytes; seed 1 starts with b, i, p. Seeds 1 and 2 differ at
    // every position, so mixed-up contents show.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 1000 + seed) % 23 + 'a');
    return bytes;
}

std::string MarkerBytes() {
    // The MD5 digest of "ZELTRA_COMP", written out so a changed marker shows.
    const uint8_t marker[16] = {0x53, 0x11, 0xcc, 0xe7, 0xce, 0xfc, 0x58, 0xe4,
                                0xb4, 0x85, 0x73, 0x20, 0xa0, 0x2a, 0x00, 0x16};
    return std::string(reinterpret_cast<const char*>(marker), 16);
}

class FileCopyTest : public ::testing::Test {
protected:
    // An open engine file on disk holding contents.
    std::unique_ptr<TEngineFile> FileWith(const std::string& name, const std::string& contents) {
        auto file = std::make_unique<TEngineFile>();
        file->Name = folder / name;
        file->CreateFile();
        if (!contents.empty()) file->WriteBuffer(contents.data(), static_cast<int32_t>(contents.size()));
        return file;
    }
    std::string ContentsOf(TEngineFile& file) {
        std::string bytes(static_cast<std::size_t>(file.GetSize()), '\0');
        file.Seek(0, 0);
        file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        return bytes;
    }

    TDataEngine& engine = GetDataEngine();
    TempFolder folder;
};

// Takes the copy apart by hand instead of loading it, so a mistake made alike by writer and reader
// can't hide. Bytes 0 to 15 are the marker, byte 16 is the level, and from byte 17 on each
// little-endian length is followed by that many compressed bytes.
TEST_F(FileCopyTest, ACompressedCopyHoldsTheHeadAndOneChunkPerBlock) {
    std::string source = Contents(150000);
    FileWith("source.dat", source)->SaveToFile(folder / "copy.cmp", 6, 0, nullptr, nullptr);
    std::string copy = ReadText(folder / "copy.cmp");
    ASSERT_GT(copy.size(), 17u);
    EXPECT_EQ(copy.substr(0, 16), MarkerBytes());
    EXPECT_EQ(copy[16], 6);

    std::vector<std::size_t> blockSizes;
    std::string restored;
    std::size_t at = 17;
    while (at < copy.size()) {
        ASSERT_LE(at + 4, copy.size());
        auto length = rtl::LoadLE<int32_t>(copy.data() + at);
        // Must hold before the cast to size_t below, where a negative length would turn into a
        // huge one.
        ASSERT_GT(length, 0);
        ASSERT_LE(at + 4 + static_cast<std::size_t>(length), copy.size());
        auto stored = reinterpret_cast<const uint8_t*>(copy.data() + at + 4);
        std::vector<uint8_t> block = engine.DecompressBuffer(std::span(stored, length), 65536);
        blockSizes.push_back(block.size());
        restored.append(block.begin(), block.end());
        at += 4 + static_cast<std::size_t>(length);
    }
    // The source is cut into blocks of 65536 bytes before compression: 150000 = 2 * 65536 + 18928,
    // so the last block is shorter.
    EXPECT_EQ(blockSizes, (std::vector<std::size_t>{65536, 65536, 18928}));
    EXPECT_EQ(restored, source);

    FileWith("empty.dat", "")->SaveToFile(folder / "empty.cmp", 6, 0, nullptr, nullptr);
    EXPECT_EQ(ReadText(folder / "empty.cmp"), MarkerBytes() + "\x06");
}

TEST_F(FileCopyTest, ALevelZeroCopyIsTheFileItself) {
    std::string source = Contents(70000);
    FileWith("source.dat", source)->SaveToFile(folder / "copy.dat", 0, 0, nullptr, nullptr);
    EXPECT_EQ(ReadText(folder / "copy.dat"), source);
}

TEST_F(FileCopyTest, LoadingRestoresEitherFormAndCutsOffAnOlderLongerContent) {
    std::string source = Contents(150000);
    auto original = FileWith("source.dat", source);
    original->SaveToFile(folder / "plain.dat", 0, 0, nullptr, nullptr);
    original->SaveToFile(folder / "packed.cmp", 9, 0, nullptr, nullptr);
    // A marker with level 0: the plain data after the 17 bytes of the head.
    WriteText(folder / "marked.dat", MarkerBytes() + std::string(1, '\0') + source);
    for (const char* copyName : {"plain.dat", "packed.cmp", "marked.dat"}) {
        SCOPED_TRACE(copyName);
        // The target starts twice as long as the copy, so a load that did not cut it would leave
        // 300000 bytes.
        auto target = FileWith("target.dat", std::string(300000, 'x'));
        std::vector<uint16_t> reported;
        target->LoadFromFile(
            folder / copyName, 10,
            [&reported](void* data, const ShortString& name, uint16_t percent) {
                EXPECT_EQ(data, &reported);
                EXPECT_TRUE(name.view().ends_with("target.dat"));
                reported.push_back(percent);
            },
            &reported);
        EXPECT_EQ(target->GetSize(), 150000);
        EXPECT_EQ(ContentsOf(*target), source);
        ASSERT_GE(reported.size(), 3u);
        EXPECT_EQ(reported.front(), 0);
        EXPECT_EQ(reported.back(), 100);
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    }
}

// The stream holds 4 bytes of its own, a compressed copy and then a plain one. A copy does not end
// with the file here, so the caller passes the uncompressed size, 150000 or 70000, and reading or
// skipping must stop exactly where the next copy begins.
TEST_F(FileCopyTest, CopiesInsideOneStreamAreReadAndSkippedExactly) {
    std::string first = Contents(150000, 1);
    std::string second = Contents(70000, 2);
    auto stream = FileWith("backup.dat", "HEAD");
    // Mode 2 seeks from the end, mode 1 from the current position and mode 0 from the start, so
    // Seek(1, 0) just reports the position.
    stream->Seek(2, 0);
    FileWith("a.dat", first)->WriteCopyTo(*stream, 6, 0, nullptr, nullptr);
    int64_t afterFirst = stream->Seek(1, 0);
    FileWith("b.dat", second)->WriteCopyTo(*stream, 0, 0, nullptr, nullptr);
    int64_t end = stream->GetSize();
    EXPECT_EQ(end, afterFirst + 70000);

    auto target = FileWith("target.dat", std::string(200000, 'x'));
    stream->Seek(0, 4);
    target->ReadCopyFrom(*stream, 150000, 0, nullptr, nullptr);
    EXPECT_EQ(stream->Seek(1, 0), afterFirst);
    EXPECT_EQ(ContentsOf(*target), first);
    target->ReadCopyFrom(*stream, 70000, 0, nullptr, nullptr);
    EXPECT_EQ(stream->Seek(1, 0), end);
    EXPECT_EQ(ContentsOf(*target), second);

    stream->Seek(0, 4);
    target->SkipCopyIn(*stream, 150000);
    EXPECT_EQ(stream->Seek(1, 0), afterFirst);
    target->SkipCopyIn(*stream, 70000);
    EXPECT_EQ(stream->Seek(1, 0), end);
}

TEST_F(FileCopyTest, ACopyThatEndsEarlyOrHoldsAnOversizedChunkRaisesAReadError) {
    std::string packed = MarkerBytes() + "\x06";
    {
        auto file = FileWith("a.dat", Contents(150000));
        file->SaveToFile(folder / "whole.cmp", 6, 0, nullptr, nullptr);
    }
    std::string whole = ReadText(folder / "whole.cmp");
    auto chunkWithLength = [](int32_t length) {
        std::string bytes(4, '\0');
        rtl::StoreLE<int32_t>(bytes.data(), length);
        return bytes;
    };
    struct Case {
        const char* What;
        std::string Stream;
        int64_t Size;
        int64_t PositionAfter;  // -1: not checked
    };
    // Size counts uncompressed bytes. A PositionAfter of 21 is 17 bytes of head plus 4 of length:
    // the bad length must be refused before the bytes behind it are read. 131073 is one more than
    // 2 * 65536, and 200000 bytes follow it, so that refusal can't come from the stream running
    // out.
    const Case cases[] = {
        {"compressed, cut inside a chunk", whole.substr(0, whole.size() - 10), 150000, -1},
        {"compressed, cut inside a length", whole.substr(0, 17 + 2), 150000, -1},
        {"compressed, only the head", packed, 10, -1},
        {"compressed, zero length before the end", packed + chunkWithLength(0), 10, -1},
        {"compressed, negative length", packed + chunkWithLength(-5) + "xxxxx", 10, 21},
        {"compressed, length above the buffer", packed + chunkWithLength(131073) + std::string(200000, 'x'),
         10, 21},
        {"plain, cut short", Contents(1000), 2000, -1},
        {"plain, empty", "", 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteText(folder / "stream.dat", c.Stream);
        TEngineFile stream;
        stream.Name = folder / "stream.dat";
        stream.OpenFile();
        auto target = FileWith("target.dat", "");
        EXPECT_EQ(RaisedBy([&] { target->ReadCopyFrom(stream, c.Size, 0, nullptr, nullptr); }).Code,
                  ZELTRA_READERR);
        if (c.PositionAfter >= 0) {
            EXPECT_EQ(stream.Seek(1, 0), c.PositionAfter);  // nothing read past the length
        }
        // Skipping must meet the same errors as reading. For the plain cases that takes a look at
        // the size, since a seek past the end of a file can succeed.
        stream.Seek(0, 0);
        EXPECT_EQ(RaisedBy([&] { target->SkipCopyIn(stream, c.Size); }).Code, ZELTRA_READERR);
    }

    // A stand-alone copy ends with its file, but never inside a chunk; the
    // file loaded over keeps all of its contents.
    WriteText(folder / "cut.cmp", whole.substr(0, whole.size() - 10));
    // Seed 2 differs from the copy's seed 1 at every byte, so even one block loaded before the cut
    // would show.
    const std::string old = Contents(200000, 2);
    auto target = FileWith("target.dat", old);
    EXPECT_EQ(RaisedBy([&] { target->LoadFromFile(folder / "cut.cmp", 0, nullptr, nullptr); }).Code,
              ZELTRA_READERR);
    EXPECT_EQ(ContentsOf(*target), old);
    EXPECT_TRUE(engine.DeleteFile(folder / "cut.cmp", false));  // closed again after the failure
}

TEST_F(FileCopyTest, ASourceCutShortWhileCopiedFailsTheCopy) {
    // Another process cuts the source to 70000 bytes once its size is taken,
    // just before the first read: the copy ends early, not with the file.
    faults::TFaultFileSystem fileSystem;
    faults::TFileSystemScope scope(fileSystem);
    auto cutBeforeReading = [&](const std::string& name) {
        // The cut runs once, right before the next read. It is set after the file has been written
        // and just before the copy starts, so it hits the copy's own reading.
        fileSystem.BeforeNext(faults::TFileOp::Read,
                              [path = folder / name] { std::filesystem::resize_file(path, 70000); });
    };
    for (uint8_t level : {0, 6}) {
        SCOPED_TRACE(static_cast<int>(level));
        auto source = FileWith("source.dat", Contents(150000));
        cutBeforeReading("source.dat");
        // At level 6 the cut leaves one full block and 4464 bytes of the next. A short last block
        // is normal at the end of a file, so only the size taken earlier tells the two apart.
        EXPECT_EQ(RaisedBy([&] { source->SaveToFile(folder / "copy.cmp", level, 0, nullptr, nullptr); }).Code,
                  ZELTRA_READERR);
    }
    WriteText(folder / "plain.copy", Contents(150000));
    auto target = FileWith("target.dat", "");
    cutBeforeReading("plain.copy");
    EXPECT_EQ(RaisedBy([&] { target->LoadFromFile(folder / "plain.copy", 0, nullptr, nullptr); }).Code,
              ZELTRA_READERR);
}

TEST_F(FileCopyTest, AFailingCompressionHookPassesItsErrorOnAndClosesTheNewFile) {
    engine.SetCompressHook([](std::span<const uint8_t>, uint8_t) -> std::vector<uint8_t> {
        throw std::runtime_error("no compression today");
    });
    auto source = FileWith("a.dat", Contents(1000));
    EXPECT_EQ(RaisedBy([&] { source->SaveToFile(folder / "copy.cmp", 6, 0, nullptr, nullptr); }).Code,
              ZELTRA_COMPRESS);
    // A null hook takes the throwing one out again. The check above is an EXPECT, not an ASSERT,
    // so this line is reached even when it fails.
    engine.SetCompressHook(nullptr);
    EXPECT_TRUE(engine.DeleteFile(folder / "copy.cmp", false));
}

// The two threads copy in opposite directions. If a copy locked its source and then its
// destination, one thread could hold left and wait for right while the other did the reverse. 200
// rounds make such an overlap likely, and a deadlock shows as a join that does not return.
TEST_F(FileCopyTest, CopiesBetweenTwoFilesInBothDirectionsAtOnceDoNotDeadlock) {
    for (const char* name : {"Memory\\left.dat", "Memory\\right.dat"}) {
        TEngineFile file;
        file.Name = name;
        file.InMemory = true;
        file.CreateFile();
        file.WriteBuffer("0123456789", 10);
    }
    auto copyRepeatedly = [](const char* from, const char* to) {
        TEngineFile source;
        TEngineFile dest;
        source.Name = from;
        dest.Name = to;
        source.InMemory = dest.InMemory = true;
        source.OpenFile();
        dest.OpenFile();
        for (int i = 0; i < 200; ++i) {
            dest.Seek(0, 0);
            source.WriteCopyTo(dest, 0, 0, nullptr, nullptr);
        }
    };
    std::thread leftToRight(copyRepeatedly, "Memory\\left.dat", "Memory\\right.dat");
    std::thread rightToLeft(copyRepeatedly, "Memory\\right.dat", "Memory\\left.dat");
    // Both threads must end before the deletes, because the engine refuses to delete a file they
    // still have open.
    leftToRight.join();
    rightToLeft.join();
    EXPECT_TRUE(engine.DeleteFile("Memory\\left.dat", true));
    EXPECT_TRUE(engine.DeleteFile("Memory\\right.dat", true));
}

}  // namespace
}  // namespace zeltra
