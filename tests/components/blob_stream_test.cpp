// The BLOB stream over a dataset's current record: writes replace, sizes
// cut and grow, reads stop at the end, positions past the largest value are
// refused rather than wrapped, and two streams of one edit share the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"

namespace zeltra {
namespace {

using componenttest::EngineCodeOf;
using componenttest::MessageOf;
using componenttest::TTestTable;
using dataset::TBlobStreamMode;
using dataset::TSeekOrigin;

class BlobStream : public componenttest::DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        componenttest::CreateTable(
            *database_, "Notes",
            {cursortest::Field(1, "ID", fieldtype::Integer), cursortest::Field(2, "Body", fieldtype::Blob)});
        table_ = std::make_unique<TTestTable>(*database_, "Notes");
        table_->Open();
        table_->Append();
        table_->FieldByName("ID").SetAsInteger(1);
        table_->FieldByName("Body").SetAsString(std::string(100, 'a'));
        table_->Post();
    }
    void TearDown() override {
        table_.reset();
        DatasetTest::TearDown();
    }
    dataset::TField& Body() { return table_->FieldByName("Body"); }
    std::unique_ptr<dataset::TStream> Stream(TBlobStreamMode mode) {
        return table_->CreateBlobStream(Body(), mode);
    }

    std::unique_ptr<TTestTable> table_;
};

TEST_F(BlobStream, WritingTenBytesOverAHundredLeavesTen) {
    table_->Edit();
    Stream(TBlobStreamMode::bmWrite)->Write("0123456789", 10);
    table_->Post();
    EXPECT_EQ(Body().AsString(), "0123456789");
}

TEST_F(BlobStream, SetSizeCutsAndAnEqualSizeDoesNothing) {
    table_->Edit();
    {
        auto stream = Stream(TBlobStreamMode::bmReadWrite);
        stream->SetSize(100);
        stream->SetSize(50);
        EXPECT_EQ(stream->Size(), 50);
    }
    table_->Post();
    EXPECT_EQ(Body().AsString(), std::string(50, 'a'));
}

TEST_F(BlobStream, ReadingAtTheEndGivesNothing) {
    auto stream = Stream(TBlobStreamMode::bmRead);
    EXPECT_EQ(stream->Seek(0, TSeekOrigin::soEnd), 100);
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1), 0);
    EXPECT_EQ(stream->Seek(-10, TSeekOrigin::soEnd), 90);
    char tail[20] = {};
    EXPECT_EQ(stream->Read(tail, 20), 10);
}

// Nothing of this size is ever allocated: each call is refused before it.
TEST_F(BlobStream, PositionsPastTheLargestValueAreRefusedNeverWrapped) {
    constexpr int64_t kPastFourGiB = (int64_t{1} << 32) + 10;
    constexpr int64_t kPastLargest = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    table_->Edit();
    {
        auto stream = Stream(TBlobStreamMode::bmReadWrite);
        EXPECT_EQ(stream->Seek(kPastFourGiB, TSeekOrigin::soBeginning), kPastFourGiB);
        char byte = 0;
        EXPECT_EQ(stream->Read(&byte, 1), 0);
        EXPECT_EQ(EngineCodeOf([&] { stream->Write("x", 1); }), ZELTRA_INVALIDBLOBOFFSET);
        EXPECT_EQ(stream->Position(), kPastFourGiB);
        for (const int64_t size : {kPastFourGiB, kPastLargest})
            EXPECT_EQ(EngineCodeOf([&] { stream->SetSize(size); }), ZELTRA_INVALIDBLOBOFFSET) << size;
        // A write whose end passes the largest value, from a position inside it.
        stream->Seek(kPastLargest - 1, TSeekOrigin::soBeginning);
        EXPECT_EQ(EngineCodeOf([&] { stream->Write("xy", 2); }), ZELTRA_INVALIDBLOBOFFSET);
        EXPECT_EQ(stream->Size(), 100);
    }
    table_->Post();
    EXPECT_EQ(Body().AsString(), std::string(100, 'a'));
}

TEST_F(BlobStream, AWriteStreamNeedsAnEditOrInsert) {
    EXPECT_EQ(MessageOf([&] { Stream(TBlobStreamMode::bmWrite); }), "Table is not in edit or insert mode");
    Body().SetReadOnly(true);
    table_->Edit();
    EXPECT_EQ(MessageOf([&] { Stream(TBlobStreamMode::bmWrite); }), "Field 'Body' cannot be modified");
    table_->Cancel();
}

TEST_F(BlobStream, TwoStreamsOfOneEditShareTheValue) {
    table_->Edit();
    Stream(TBlobStreamMode::bmWrite)->Write("first", 5);
    {
        auto second = Stream(TBlobStreamMode::bmReadWrite);
        EXPECT_EQ(second->Size(), 5);
        second->Seek(0, TSeekOrigin::soEnd);
        second->Write("+second", 7);
    }
    table_->Post();
    EXPECT_EQ(Body().AsString(), "first+second");
    // A cancelled edit leaves the value as it was.
    table_->Edit();
    Stream(TBlobStreamMode::bmWrite)->Write("lost", 4);
    table_->Cancel();
    EXPECT_EQ(Body().AsString(), "first+second");
}

// A record given up on takes its new BLOB values with it: the next write of
// another record meets none of them.
TEST_F(BlobStream, ACancelledRecordLeavesNoValueBehindForTheNextWrite) {
    const std::function<void()> leaveRecord[] = {
        [&] { table_->Append(); },
        [&] { table_->Edit(); },
    };
    for (const auto& enter : leaveRecord) {
        enter();
        Body().SetAsString("given up");
        table_->Cancel();
        table_->First();
        table_->Edit();
        Body().SetAsString("kept");
        table_->Post();
        EXPECT_EQ(Body().AsString(), "kept");
    }
    table_->Append();
    Body().SetAsString("given up");
    table_->Cancel();
    table_->First();
    table_->Delete();
    EXPECT_EQ(table_->RecordCount(), 0);
}

}  // namespace
}  // namespace zeltra
