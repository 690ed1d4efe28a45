// The index file under injected faults: each call of the file layer fails (or
// comes back short) in turn while a file is created with a page and flushed,
// and while it is opened and its page read. A failure is always raised, never
// passed off as done: what was flushed survives a crash, and what is read is
// what was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/index_page.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/index_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::EveryFileFault;
using faults::ForEachFaultStep;
using faults::MustFail;
using faults::TFault;
using faults::TFaultFileSystem;
using faults::TFileSystemScope;
using Bytes = std::vector<uint8_t>;

// Members are built in the order declared, and the initialisers rely on it: path_ needs folder_,
// fields_ adds its fields to table_, and scope_ takes faults_. They are destroyed in reverse, so
// scope_ ends before the fault layer it was given.
class IndexFileFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }

    std::unique_ptr<TIndexFile> NewFile() {
        auto file = std::make_unique<TIndexFile>(table_);
        file->EngineFile().Name = path_;
        return file;
    }
    // An index on the date and a page of it holding three keys.
    void CreateWithPage(TIndexFile& file) {
        fixtures::CreateIndexFile(file, {ByDate()}, fixtures::AbsenceTextIndex(fields_));
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file.GetBuffer(nullptr, 1, 1, false, TReadDirection::None, buffer));
        auto& page = static_cast<TPage&>(*buffer);
        page.SetPageType(pagetype::RootLeaf);
        // Key(n) rises with n, so inserting at positions 0, 1 and 2 keeps the page in key order.
        // Positions count from 0 here, while ExpectWritten reads the entries back as 1 to 3.
        for (int32_t n = 1; n <= 3; ++n) {
            int32_t position = n - 1;
            page.InsertEntry(Key(n).data(), position, n, 0);
        }
        file.ReleaseBuffer(buffer);
        file.SetIndexRoot(1, 1);
        // The page goes out before the header whose root names it, and FlushFile comes last so
        // that it covers both writes.
        file.FlushBuffers(false);
        file.WriteHeader(false);
        file.EngineFile().FlushFile();
    }
    // The file holds what CreateWithPage wrote.
    void ExpectWritten(TIndexFile& file) {
        EXPECT_EQ(file.GetIndexDesc(1), ByDate());
        EXPECT_EQ(file.GetIndexRoot(1), 1);
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file.GetBuffer(nullptr, 1, 1, false, TReadDirection::None, buffer));
        const auto& page = static_cast<const TPage&>(*buffer);
        ASSERT_EQ(page.GetKeyCount(), 3);
        for (int32_t n = 1; n <= 3; ++n) {
            EXPECT_EQ(Bytes(page.GetEntryKey(n), page.GetEntryKey(n) + 9), Key(n));
            EXPECT_EQ(page.GetEntryPointer(n), n);
        }
        file.ReleaseBuffer(buffer);
    }
    TIndexDescriptor ByDate() const {
        return fixtures::MakeIndexDesc(table_, "ByDate", {fields_.Date}, false, keycompression::Full);
    }
    static Bytes Key(int32_t n) { return {1, 0x80, 0, 0x2A, static_cast<uint8_t>(n), 0, 0, 0, 0}; }

    ostest::TempFolder folder_;
    const std::string path_ = folder_ / "Absences.idx";
    fixtures::TIndexTable table_;
    const fixtures::TAbsenceFields fields_ = fixtures::AddAbsenceFields(table_);
    TFaultFileSystem faults_;
    TFileSystemScope scope_{faults_};
};

TEST_F(IndexFileFaults, WhatWasFlushedSurvivesACrashAndFailuresAreRaised) {
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            // A step that failed partway may leave a file behind, and the next one has to start
            // from none. Removing a file that is not there is no error.
            std::filesystem::remove(path_);
            auto file = NewFile();
            const TRaised raised = RaisedBy([&] { CreateWithPage(*file); });
            // Read before Disarm, so that the answer is about the fault of this step. Disarming
            // then lets the crash and the reading back run undisturbed.
            const bool fired = faults_.Fired();
            faults_.Disarm();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0) << fault.Name;
            }
            // A creation that raised makes no promise about what the disk holds, so only a run
            // that reported success goes on to the crash.
            if (raised.Code != 0) return;
            // The first object still exists when the crash comes. The assignment below drops it
            // before OpenFile runs on the new one.
            faults_.Crash();
            file = NewFile();
            file->OpenFile();
            ExpectWritten(*file);
        });
    }
}

TEST_F(IndexFileFaults, ReadingRaisesOrReadsWhatWasWritten) {
    {
        auto file = NewFile();
        CreateWithPage(*file);
    }
    for (const TFault& fault : EveryFileFault()) {
        ForEachFaultStep(faults_, fault, [&] {
            auto file = NewFile();
            const TRaised raised = RaisedBy([&] {
                file->OpenFile();
                // Compared inside RaisedBy: a wrong value fails the test by itself even when
                // nothing is raised.
                ExpectWritten(*file);
            });
            const bool fired = faults_.Fired();
            faults_.Disarm();
            if (MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0) << fault.Name;
            }
        });
    }
}

TEST_F(IndexFileFaults, AHeaderTheDiskRefusedIsStillToBeWritten) {
    auto file = NewFile();
    CreateWithPage(*file);
    const uint32_t written = file->GetChangeCount();
    // One change to the header and one to the descriptors, so that both writes below have
    // something to do.
    file->SetIndexRoot(2, 1);
    file->SetIndexDesc(2, ByDate());
    faults_.Arm({.Name = "write fails", .Ops = faults::Op(faults::TFileOp::Write)}, 1);
    EXPECT_EQ(RaisedBy([&] { file->WriteHeader(false); }).Code, ZELTRA_WRITEERR);
    // Armed afresh so that the descriptor write meets a failure of its own.
    faults_.Arm({.Name = "write fails", .Ops = faults::Op(faults::TFileOp::Write)}, 1);
    EXPECT_EQ(RaisedBy([&] { file->WriteIndexDescs(false); }).Code, ZELTRA_WRITEERR);
    faults_.Disarm();
    // A refused write must leave the count alone and both change marks set; otherwise the retry
    // below would find nothing to write.
    EXPECT_EQ(file->GetChangeCount(), written);
    EXPECT_TRUE(file->HeaderChanged());
    EXPECT_TRUE(file->IndexDescsChanged());
    EXPECT_TRUE(file->WriteHeader(false));
    EXPECT_TRUE(file->WriteIndexDescs(false));
    // Four write calls, yet one step up: the failed ones do not count, and neither does writing
    // the descriptors.
    EXPECT_EQ(file->GetChangeCount(), written + 1);
}

}  // namespace
}  // namespace zeltra
