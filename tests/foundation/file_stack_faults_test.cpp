// The file stack under injected faults: every read, write, flush, truncation,
// seek, open and create fails (or comes back short) in turn, one step at a
// time, until an operation completes without meeting its fault. An operation
// that met a failure reports it; nothing reports a success that did not
// happen; and after a simulated crash what was flushed is intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/buffered_file.h"
#include "engine/foundation/files/byte_chunk_pool.h"
#include "engine/foundation/files/engine_file.h"
#include "faults/fault_file_system.h"
#include "support/file_results.h"
#include "support/memory_unit_file.h"
#include "support/raised_error.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::MustFail;
using faults::Op;
using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileOp;
using faults::TFileSystemScope;
using os::TOSError;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// Repeats every 23 bytes, counting up from seed: 'a' gives a to w and then a again. Old, new and
// overlapping data get different seeds so that stale bytes show.
std::string Pattern(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i % 23);
    return bytes;
}

class FileStackFaults : public ::testing::Test {
protected:
    TDataEngine& engine_ = GetDataEngine();
    TempFolder folder_;
    TFaultFileSystem faults_;
    TFileSystemScope scope_{faults_};
};

// The body runs again and again with the fault one step later, so it must put back its starting
// files itself. Each round compares what the calls report with what is on disk afterwards.
TEST_F(FileStackFaults, TheRegistryReportsEveryFailureAndChangesNothingItReportsAsFailed) {
    const std::string name = folder_ / "t.dat";
    const std::string renamed = folder_ / "u.dat";
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            std::filesystem::remove(renamed);
            WriteText(name, "before");
            TBaseFile* file = nullptr;
            bool readOnly = false;
            bool attribute = false;
            TFileResult<int32_t> opened =
                engine_.OpenFile(name, false, false, false, false, readOnly, attribute, file);
            if (opened) {
                EXPECT_TRUE(engine_.CloseFile(file, false, opened.Value()));
            } else {
                EXPECT_EQ(Code(opened), ZELTRA_OSEACCES);
                int32_t index = 0;
                EXPECT_FALSE(engine_.FindFileObject(name, false, index));  // a failed open leaves nothing
            }
            TFileResult<> moved = engine_.RenameFile(name, false, renamed);
            // The report and the disk have to agree: the new name exists exactly when moved holds,
            // and the old name exactly when it does not.
            EXPECT_EQ(std::filesystem::exists(renamed), static_cast<bool>(moved));
            EXPECT_NE(std::filesystem::exists(name), static_cast<bool>(moved));
            TFileResult<> deleted = engine_.DeleteFile(moved ? renamed : name, false);
            EXPECT_NE(std::filesystem::exists(moved ? renamed : name), static_cast<bool>(deleted));

            TFileResult<int32_t> created =
                engine_.CreateFile(name, false, os::TCreateMode::Replace, false, file);
            if (created) {
                // The write may fail only if the fault was met, and the handle must still close
                // after a failed write.
                EXPECT_TRUE(file->WriteFile(created.Value(), "new", 3) || faults_.Fired());
                EXPECT_TRUE(engine_.CloseFile(file, false, created.Value()));
            }
            // The checks below use this both ways: a fault that has to fail something must show in
            // at least one of the four results, and otherwise all four must have succeeded.
            bool failed = !opened || !moved || !deleted || !created;
            if (!MustFail(fault, faults_.Fired())) {
                EXPECT_FALSE(failed);
            }
            // The registry writes nothing itself: a write fault hits only the test's own write.
            if (MustFail(fault, faults_.Fired()) && fault.Ops != Op(TFileOp::Write)) {
                EXPECT_TRUE(failed);
            }
        });
    }
}

// The file goes from 70000 bytes of one pattern to 90000 of another and is flushed; then come a
// write and a cut to 50000 that are not. After the crash the disk may hold one of two states, the
// old 70000 bytes or the flushed 90000, and no mixture.
TEST_F(FileStackFaults, EngineFilesRaiseEveryFailureAndKeepWhatWasFlushedThroughACrash) {
    const std::string name = folder_ / "t.dat";
    const std::string before = Pattern(70000, 'a');
    const std::string flushed = Pattern(90000, 'k');
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            WriteText(name, before);
            TEngineFile file;
            file.Name = name;
            bool durable = false;
            std::string read(flushed.size(), '\0');
            TRaised raised = RaisedBy([&] {
                file.OpenFile();
                file.WriteAt(0, flushed.data(), static_cast<int32_t>(flushed.size()));
                file.Truncate(static_cast<int64_t>(flushed.size()));
                file.FlushFile();
                // Reached only if FlushFile returned without raising, so from here on the new
                // contents have to survive. A fault in the calls after it leaves this true.
                durable = true;
                EXPECT_EQ(file.ReadAt(0, read.data(), static_cast<int32_t>(read.size())),
                          static_cast<int32_t>(read.size()));
                file.WriteAt(100, "never flushed", 13);
                file.Truncate(50000);
            });
            bool fired = faults_.Fired();
            // Disarmed before the close and the comparison, which could otherwise meet the fault
            // themselves.
            faults_.Disarm();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0);
            } else if (!file.ReadOnly) {  // not fallen back to reading only after a refused open
                EXPECT_EQ(raised.Code, 0) << raised.Message;
                EXPECT_TRUE(read == flushed);
            }
            // The crash comes before the close, so what survives depends on FlushFile and not on
            // an orderly end.
            faults_.Crash();
            file.CloseFile();
            EXPECT_TRUE(ReadText(name) == (durable ? flushed : before));
        });
    }
}

// At 65536 bytes a block the source makes four chunks, the last from 3392 bytes, so faults can
// also strike between chunks.
TEST_F(FileStackFaults, CompressedCopiesEitherFailOrRoundTripWhole) {
    const std::string source = Pattern(200000, 's');
    WriteText(folder_ / "source.dat", source);
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            WriteText(folder_ / "target.dat", "old contents");
            TEngineFile original;
            original.Name = folder_ / "source.dat";
            TEngineFile target;
            target.Name = folder_ / "target.dat";
            TRaised raised = RaisedBy([&] {
                original.OpenFile();
                original.SaveToFile(folder_ / "copy.cmp", 6, 0, nullptr, nullptr);
                target.OpenFile();
                target.LoadFromFile(folder_ / "copy.cmp", 0, nullptr, nullptr);
            });
            bool fired = faults_.Fired();
            faults_.Disarm();
            original.CloseFile();
            target.CloseFile();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0);
            }
            // Asks for the code alone, whether or not the fault was met: a copy that reported
            // success must be whole, which catches a failure swallowed on the way.
            if (raised.Code == 0) {
                EXPECT_TRUE(ReadText(folder_ / "target.dat") == source);
            }
            std::filesystem::remove(folder_ / "copy.cmp");
        });
    }
}

TEST_F(FileStackFaults, BufferedFilesKeepEveryUnitTheyCouldNotWrite) {
    constexpr int32_t kUnitSize = 100;
    constexpr int32_t kUnits = 20;
    const std::string name = folder_ / "units.dat";
    const std::string image =
        std::string(fixtures::TUnitFile::kHeaderSize, 'h') + Pattern(kUnitSize * kUnits, 'u');
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            WriteText(name, image);
            TEngineFile file;
            file.Name = name;
            file.Exclusive = true;
            fixtures::TFakeTable table;
            fixtures::TFakeCursor cursor;
            cursor.ReadAhead = 4;
            // At most four buffers serve twenty units, so buffers have to be reused during the
            // loop and changed units written out on the way, not just in the final flush.
            fixtures::TUnitFile units{file, table, kUnitSize, /*maxBuffers=*/4, /*readAheadLimit=*/4};
            units.UnitCount = kUnits;
            std::string expected = image;
            TRaised raised = RaisedBy([&] {
                file.OpenFile();
                for (int32_t n = 1; n <= kUnits; ++n) {
                    TBuffer* buffer = nullptr;
                    // ASSERT_TRUE leaves just the lambda here, not the test, so the cleanup below
                    // still runs.
                    ASSERT_TRUE(units.GetBuffer(&cursor, 0, n, true, TReadDirection::Forward, buffer));
                    std::string unit =
                        image.substr(fixtures::TUnitFile::kHeaderSize + (n - 1) * kUnitSize, kUnitSize);
                    EXPECT_TRUE(buffer->SameData(reinterpret_cast<const uint8_t*>(unit.data()))) << n;
                    if (n % 3 == 0) {
                        // Units 3, 6 and so on up to 18 are changed, each to one repeated letter:
                        // unit 3 becomes 100 times D. Units count from 1, so unit 3 starts 200
                        // bytes behind the header.
                        std::string changed(kUnitSize, static_cast<char>('A' + n));
                        buffer->SetData(reinterpret_cast<const uint8_t*>(changed.data()));
                        // The change is expected at once, before it is on disk. If a later call
                        // raises, the buffer still holds it, and the retry has to bring the file
                        // to this state.
                        expected.replace(fixtures::TUnitFile::kHeaderSize + (n - 1) * kUnitSize, kUnitSize,
                                         changed);
                    }
                    units.ReleaseBuffer(buffer);
                }
                units.FlushBuffers(false);
                file.FlushFile();
            });
            bool fired = faults_.Fired();
            faults_.Disarm();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0);
            }
            // A unit whose write failed is still modified: flushing again writes it.
            bool retried = raised.Code != 0 && file.IsOpen && !file.ReadOnly;
            // A retry needs a file that is open and writable. Where the open itself failed or fell
            // back to reading only, nothing can be written back.
            if (retried) {
                EXPECT_EQ(RaisedBy([&] {
                              units.FlushBuffers(false);
                              file.FlushFile();
                          }).Code,
                          0);
            }
            units.FreeAllBuffers();
            file.CloseFile();
            if (raised.Code == 0 || retried) {
                EXPECT_TRUE(ReadText(name) == expected);
            }
        });
    }
}

// A flush that fails may drop what was written since the last good one, and
// the next flush then has to write all of it again, in its order: writes
// larger than the log's chunks of memory, overlapping ones, a cut and a write
// past it. After the machine stops the file holds every byte as written.
TEST_F(FileStackFaults, AFlushAfterOneThatDroppedTheWritesWritesThemAllAgainInOrder) {
    const std::string name = folder_ / "t.dat";
    const std::size_t chunk = TByteChunkPool::kChunkBytes;
    struct TStep {
        int64_t Offset;
        std::string Bytes;  // none: a cut at Offset
    };
    // With c for the chunk size: the first write ends at 2c + 300, the second covers 100 to c +
    // 107, the cut at c + 5 falls inside it, the fourth write starts at 2c and leaves a gap, and
    // the last changes three bytes near the start. Replayed in another order, the result would
    // differ.
    const std::vector<TStep> steps = {{0, Pattern(2 * chunk + 300, 'a')},
                                      {100, Pattern(chunk + 7, 'k')},
                                      {static_cast<int64_t>(chunk) + 5, ""},
                                      {static_cast<int64_t>(2 * chunk), Pattern(chunk / 2, 'q')},
                                      {3, "abc"}};
    std::string expected = Pattern(5000, 'z');
    WriteText(name, expected);
    TEngineFile file;
    file.Name = name;
    file.OpenFile();
    for (const TStep& step : steps) {
        const auto offset = static_cast<std::size_t>(step.Offset);
        if (step.Bytes.empty()) {
            file.Truncate(step.Offset);
            expected.resize(offset);
            continue;
        }
        file.WriteAt(step.Offset, step.Bytes.data(), static_cast<int32_t>(step.Bytes.size()));
        // A write past the end leaves zeros in between: after the cut, the bytes from chunk + 5 up
        // to 2 * chunk read as zero.
        if (expected.size() < offset + step.Bytes.size()) expected.resize(offset + step.Bytes.size(), '\0');
        expected.replace(offset, step.Bytes.size(), step.Bytes);
    }
    faults_.Arm(faults::kFlushDropsWrites, 1);
    EXPECT_NE(RaisedBy([&] { file.FlushFile(); }).Code, 0);
    ASSERT_TRUE(faults_.Fired());
    faults_.Disarm();
    // No write happens between the two flushes, so this one has to send the earlier writes again.
    // Reporting success because nothing is new would lose them in the crash.
    EXPECT_EQ(RaisedBy([&] { file.FlushFile(); }).Code, 0);
    faults_.Crash();
    file.CloseFile();
    EXPECT_TRUE(ReadText(name) == expected);
}

// Each sync lets go of the bytes kept since the last one; the next file's
// writes are kept in that same memory, not in pages fresh from the system.
TEST_F(FileStackFaults, WritesKeptUntilTheirSyncReuseTheMemoryOfAnEarlierSync) {
    const std::string bytes = Pattern(4 * TByteChunkPool::kChunkBytes, 'w');
    const auto writeAndSync = [&](const std::string& name) {
        TEngineFile file;
        file.Name = folder_ / name;
        file.CreateFile();
        file.WriteAt(0, bytes.data(), static_cast<int32_t>(bytes.size()));
        file.FlushFile();
        file.CloseFile();
    };
    writeAndSync("first.dat");
    // Takes the count so far instead of a fixed number, since other tests may have used the shared
    // pool. The memory that held the first file's writes must be enough for the second, which has
    // the same size.
    const uint64_t made = TByteChunkPool::Shared().ChunksMade();
    writeAndSync("second.dat");
    EXPECT_EQ(TByteChunkPool::Shared().ChunksMade(), made);
    EXPECT_TRUE(ReadText(folder_ / "second.dat") == bytes);
}

}  // namespace
}  // namespace zeltra
