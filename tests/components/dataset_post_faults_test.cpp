// A dataset's post of a changed memo meeting a failing file layer, with
// OnPostError answering: the post reports failure exactly when the row was
// not written, and a retry leaves a value every later reader can read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "faults/fault_file_system.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;
using componenttest::TTestTable;
using dataset::TDataAction;

class PostFaults : public componenttest::DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        componenttest::CreateTable(*database_, "Notes",
                                   {cursortest::Field(1, "ID", fieldtype::Integer),
                                    cursortest::Field(2, "Body", fieldtype::Blob, 0, fieldsubtype::Memo)});
        table_ = std::make_unique<TTestTable>(*database_, "Notes");
        table_->Open();
        table_->Append();
        table_->FieldByName("ID").SetAsInteger(1);
        table_->FieldByName("Body").SetAsString("first");
        table_->Post();
        dataset::SetApplicationExceptionHandler(
            [this](const std::exception& error) { told_.emplace_back(error.what()); });
    }
    void TearDown() override {
        dataset::SetApplicationExceptionHandler({});
        table_.reset();
        DatasetTest::TearDown();
    }
    // The memo as a dataset of its own reads it, or the error it meets.
    std::string Stored() {
        TTestTable reader(*database_, "Notes");
        std::string value;
        const std::string error = MessageOf([&] {
            reader.Open();
            value = reader.FieldByName("Body").AsString();
        });
        return error.empty() ? value : error;
    }

    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
    std::unique_ptr<TTestTable> table_;
    std::vector<std::string> told_;
};

TEST_F(PostFaults, APostFailsOnlyUnwrittenAndARetryNeverWritesAStaleMemoReference) {
    struct TCase {
        faults::TFault Fault;
        TDataAction Answer;
    };
    const TCase cases[] = {
        // The release of the edit's lock, after the row is written, among them.
        {{"unlock fails", faults::Op(faults::TFileOp::Unlock)}, TDataAction::daFail},
        {{"unlock fails", faults::Op(faults::TFileOp::Unlock)}, TDataAction::daRetry},
        // Both flushes of a written row fail: the write reports failure with
        // its values already given back, and OnPostError retries it.
        {{"flushes fail", faults::Op(faults::TFileOp::Flush), false, os::TOSError::IOFailure, true},
         TDataAction::daRetry},
    };
    bool unlockTold = false;
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Answer == TDataAction::daFail ? "failed" : "retried");
        int32_t run = 0;
        faults::ForEachFaultStep(faults_, test.Fault, [&] {
            faults_.Disarm();
            const std::string before = Stored();
            const std::string text = "changed " + std::to_string(++run);
            table_->Edit();
            table_->FieldByName("Body").SetAsString(text);
            told_.clear();
            int32_t retries = 0;
            table_->OnPostError = [&](dataset::TDataSet&, const std::exception&, TDataAction& action) {
                faults_.Disarm();
                action = test.Answer == TDataAction::daRetry && ++retries <= 3 ? TDataAction::daRetry
                                                                               : TDataAction::daFail;
            };
            faults_.Arm(test.Fault, static_cast<uint32_t>(run));
            const std::string failure = MessageOf([&] { table_->Post(); });
            faults_.Disarm();
            if (test.Answer == TDataAction::daRetry) {
                EXPECT_EQ(failure, "");
            }
            EXPECT_EQ(Stored(), failure.empty() ? text : before) << failure;
            for (const std::string& message : told_)
                unlockTold = unlockTold || message.find("Cannot unlock") != std::string::npos;
            // A lock whose release was refused goes with the table.
            table_->Close();
            table_->OnPostError = {};
            table_->Open();
        });
    }
    EXPECT_TRUE(unlockTold);
}

}  // namespace
}  // namespace zeltra
