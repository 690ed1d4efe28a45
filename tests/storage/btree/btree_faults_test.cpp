// Insertion into a tree whose pages keep leaving a small cache, under every
// kind of file fault at every step: a fault met is reported as an engine
// error, no page stays pinned, and a run that met none leaves a whole tree.
#include <gtest/gtest.h>

#include "engine/foundation/core/data_engine.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using faults::ForEachFaultStep;
using faults::TFault;

class BTreeFaults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!engine_.Started()) engine_.Startup("zeltra.lck");
        // A handful of pages: insertions write and read pages all the time.
        savedBufferSize_ = engine_.MaxTableIndexBufferSize;
        engine_.MaxTableIndexBufferSize = 8 * 1024;
    }
    void TearDown() override { engine_.MaxTableIndexBufferSize = savedBufferSize_; }

    TDataEngine& engine_ = GetDataEngine();
    int32_t savedBufferSize_ = 0;
    ostest::TempFolder folder_;
    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
};

TEST_F(BTreeFaults, AFaultDuringInsertionIsReportedAndReleasesEveryPage) {
    constexpr int32_t kKeys = 150;
    int32_t attempt = 0;
    for (const TFault& fault : faults::EveryFileFault()) {
        const uint32_t met = ForEachFaultStep(faults_, fault, [&] {
            fixtures::TTreeTable table;
            std::unique_ptr<fixtures::TTreeCursor> cursor;
            const TRaised raised = RaisedBy([&] {
                fixtures::MakeTreeTable(table, {.Compression = keycompression::None, .NameSize = 60},
                                        folder_ / ("Tree" + std::to_string(++attempt) + ".idx"), true);
                cursor = std::make_unique<fixtures::TTreeCursor>(table);
                cursor->LoadIndexInfo(1);
                fixtures::FillNumbered(table, *cursor, kKeys);
                table.File->FlushBuffers(false);
                table.File->WriteHeader(false);
            });
            const bool fired = faults_.Fired();
            faults_.Disarm();
            if (faults::MustFail(fault, fired)) {
                EXPECT_NE(raised.Code, 0);
            }
            if (table.File) {
                EXPECT_TRUE(fixtures::NoPagePinned(*table.File));
            }
            if (!fired) {
                ASSERT_EQ(raised.Code, 0) << raised.Message;
                const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor, *table.File);
                EXPECT_EQ(check.Error, "");
                EXPECT_EQ(check.Keys.size(), static_cast<std::size_t>(kKeys));
            }
            if (table.File) table.File->CloseFile();
        });
        // Pages were read back and written out many times over.
        if (fault.Ops == faults::Op(faults::TFileOp::Read) ||
            fault.Ops == faults::Op(faults::TFileOp::Write)) {
            EXPECT_GT(met, 20u) << fault.Name;
        }
    }
}

}  // namespace
}  // namespace zeltra
