// The query component's script runner as far as it stands apart from what
// the statements do: splitting, parameters per statement and back to the
// first, preparation and its errors with positions in the whole script, the
// error handler's answers, the statement handle's life with the database
// link, and the transaction a script holds when one of its statements fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/components/query_component.h"
#include "engine/foundation/values/field_type_codes.h"
#include "faults/fault_file_system.h"
#include "platform/dataset/core/data_link.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;

const std::string kUnknownStatement =
    "ZELTRA Engine Error # 11949 SQL parsing error - Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, "
    "DROP, RENAME, EMPTY, "
    "OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found ";

class QueryComponent : public componenttest::DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        componenttest::CreateTable(*database_, "T", {cursortest::Field(1, "A", fieldtype::Integer)});
        query_ = std::make_unique<TZELTRAQuery>(nullptr);
        query_->SetDatabaseName("Holvane");
    }
    void TearDown() override {
        query_.reset();
        DatasetTest::TearDown();
    }
    void SetSQL(const std::vector<std::string>& lines) {
        query_->SQL().Clear();
        for (const std::string& line : lines) query_->SQL().Add(line);
    }
    // Runs the script with a handler that answers by the statement and the
    // number of the call; lists the statement text of each call.
    std::vector<std::string> RunWithHandler(const std::function<TAbortAction(int call)>& answer,
                                            std::string* failure = nullptr) {
        std::vector<std::string> calls;
        query_->OnQueryError = [&](TZELTRAQuery& sender, const std::exception&, TAbortAction& action) {
            EXPECT_EQ(action, TAbortAction::aaContinue);
            calls.push_back(sender.StatementText());
            action = answer(static_cast<int>(calls.size()));
        };
        const std::string message = MessageOf([&] { query_->ExecSQL(); });
        if (failure != nullptr) *failure = message;
        return calls;
    }

    std::unique_ptr<TZELTRAQuery> query_;
};

TEST_F(QueryComponent, NoTextMeansNoStatement) {
    EXPECT_EQ(MessageOf([&] { query_->ExecSQL(); }), "No SQL statement available");
    EXPECT_EQ(MessageOf([&] { query_->Open(); }), "No SQL statement available");
    EXPECT_EQ(MessageOf([&] { query_->Prepare(); }), "No SQL statement available");
    EXPECT_FALSE(query_->Prepared());
    EXPECT_EQ(query_->Database(), nullptr);
}

TEST_F(QueryComponent, ParametersAreThoseOfTheFirstStatementAndKeepTheirValues) {
    SetSQL({"UPDATE T SET A=:x;", "SELECT * FROM T WHERE A=:x and A<>:y"});
    EXPECT_EQ(query_->StatementText(), "UPDATE T SET A=?\r\n");
    ASSERT_EQ(query_->Params().Count(), 1);
    query_->Params()[0].SetAsInteger(5);

    // The same text changes nothing; another one keeps the values of equal names.
    query_->SQL().SetText("UPDATE T SET A=:x;\r\nSELECT * FROM T WHERE A=:x and A<>:y");
    EXPECT_EQ(query_->Params()[0].AsInteger(), 5);
    query_->SQL().SetText("SELECT * FROM T WHERE A=:y or A=:X");
    ASSERT_EQ(query_->Params().Count(), 2);
    EXPECT_TRUE(query_->Params()[0].IsNull());
    EXPECT_EQ(query_->Params()[1].AsInteger(), 5);

    query_->ParamCheck = false;
    query_->SQL().SetText("SELECT * FROM T WHERE A=:z");
    EXPECT_EQ(query_->Params().Count(), 2);
    EXPECT_EQ(query_->StatementText(), "SELECT * FROM T WHERE A=?\r\n");
}

TEST_F(QueryComponent, ParseErrorsReportPositionsInTheWholeScript) {
    SetSQL({"selec 1;", "", "      selec 2;  selec 3"});
    std::vector<std::string> messages;
    query_->OnQueryError = [&](TZELTRAQuery&, const std::exception& error, TAbortAction&) {
        messages.push_back(error.what());
    };
    query_->ExecSQL();
    EXPECT_EQ(messages, (std::vector<std::string>{
                            kUnknownStatement + "selec in SQL statement at line 1, column 1",
                            kUnknownStatement + "selec in SQL statement at line 3, column 7",
                            kUnknownStatement + "selec in SQL statement at line 3, column 17",
                        }));
    // Afterwards the query describes its first statement again.
    EXPECT_EQ(query_->StatementText(), "selec 1\r\n\r\n      ");
    EXPECT_FALSE(query_->Active());
}

TEST_F(QueryComponent, TheHandlerContinuesRetriesOrAbortsWithActionStartingAsContinue) {
    SetSQL({"selec 1; selec 2; selec 3"});
    using enum TAbortAction;
    EXPECT_EQ(RunWithHandler([](int) { return aaContinue; }),
              (std::vector<std::string>{"selec 1 ", "selec 2 ", "selec 3\r\n"}));
    // The second statement once more, then on.
    EXPECT_EQ(RunWithHandler([](int call) { return call == 2 ? aaRetry : aaContinue; }),
              (std::vector<std::string>{"selec 1 ", "selec 2 ", "selec 2 ", "selec 3\r\n"}));

    std::string failure = "not raised";
    EXPECT_EQ(RunWithHandler([](int call) { return call == 2 ? aaAbort : aaContinue; }, &failure).size(), 2u);
    EXPECT_EQ(failure, "Operation aborted");
    EXPECT_THROW(
        {
            query_->OnQueryError = [](TZELTRAQuery&, const std::exception&, TAbortAction& a) { a = aaAbort; };
            query_->ExecSQL();
        },
        rtl::EAbort);

    // A handler that always retries gives up after the first try and 16 retries, with the error.
    const std::vector<std::string> calls = RunWithHandler([](int) { return aaRetry; }, &failure);
    EXPECT_EQ(calls.size(), 1u + TZELTRAQuery::kMaxRetriesInARow);
    EXPECT_EQ(calls.back(), "selec 1 ");
    EXPECT_EQ(failure, kUnknownStatement + "selec in SQL statement at line 1, column 1");
    EXPECT_EQ(query_->StatementText(), "selec 1 ");
}

TEST_F(QueryComponent, WithoutAHandlerTheFirstErrorStopsTheScript) {
    SetSQL({"selec 1; selec 2"});
    int before = 0;
    query_->BeforeExecute = [&](TZELTRAQuery&) { ++before; };
    EXPECT_EQ(MessageOf([&] { query_->ExecSQL(); }),
              kUnknownStatement + "selec in SQL statement at line 1, column 1");
    EXPECT_EQ(before, 0);
    EXPECT_EQ(query_->Database(), nullptr);
}

TEST_F(QueryComponent, ThePreparedHandleHoldsTheDatabaseUntilUnPrepare) {
    SetSQL({"SELECT * FROM T"});
    query_->Prepare();
    EXPECT_TRUE(query_->Prepared());
    EXPECT_NE(query_->Database(), nullptr);
    // A new text lets go of the handle.
    query_->SQL().Add("WHERE A = 1");
    EXPECT_FALSE(query_->Prepared());
    EXPECT_EQ(query_->Database(), nullptr);

    query_->Prepare();
    query_->SetDatabaseName("Elsewhere");
    EXPECT_FALSE(query_->Prepared());
    EXPECT_EQ(query_->Database(), nullptr);
    query_->SetDatabaseName("Holvane");

    // A failed preparation keeps neither handle nor database.
    query_->SQL().SetText("SELECT * FROM");
    EXPECT_NE(MessageOf([&] { query_->Prepare(); }), "");
    EXPECT_FALSE(query_->Prepared());
    EXPECT_EQ(query_->Database(), nullptr);
    query_->UnPrepare();
}

TEST_F(QueryComponent, TheDatabaseRunsTextThroughTheQueryItIsGiven) {
    TZELTRADatabase other(nullptr);
    other.SetDatabaseName("Other");
    other.SetDirectory(folder_.Path());
    TZELTRAParams params;
    params.Add()->SetName("x");
    params[0].SetAsInteger(3);
    EXPECT_EQ(MessageOf([&] { other.Execute("selec :x", &params, query_.get()); }),
              kUnknownStatement + "selec in SQL statement at line 1, column 1");
    EXPECT_TRUE(other.Connected());
    EXPECT_EQ(query_->DatabaseName(), "Other");
    EXPECT_EQ(query_->SQL().Text(), "selec :x\r\n");
    EXPECT_EQ(query_->Params()[0].AsInteger(), 3);
    EXPECT_EQ(query_->Database(), nullptr);
}

TEST_F(QueryComponent, AMasterLinkMayNotLeadBack) {
    dataset::TDataSource own;
    own.SetDataSet(query_.get());
    EXPECT_EQ(MessageOf([&] { query_->SetDataSource(&own); }), "Circular data links are not allowed");
}

// A script whose files fail where a test says: the fault layer is in place
// before the database opens.
class ScriptTransactions : public QueryComponent {
protected:
    // The values of T in order, joined by ",".
    std::string Rows() {
        TZELTRAQuery rows(nullptr);
        rows.SetDatabaseName("Holvane");
        rows.SQL().Add("SELECT A FROM T ORDER BY A");
        rows.Open();
        std::string values;
        for (; !rows.Eof(); rows.Next())
            values += (values.empty() ? "" : ",") + rows.FieldByName("A").AsString();
        return values;
    }
    // Runs the script without a handler, or with one that aborts.
    std::string RunScript(bool handled) {
        query_->OnQueryError = {};
        if (handled)
            query_->OnQueryError = [](TZELTRAQuery&, const std::exception&, TAbortAction& action) {
                action = TAbortAction::aaAbort;
            };
        return MessageOf([&] { query_->ExecSQL(); });
    }

    faults::TFaultFileSystem faults_;
    faults::TFileSystemScope scope_{faults_};
};

TEST_F(ScriptTransactions, ARefusedStartLeavesTheApplicationsTransactionAndItsRows) {
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "aborted by the handler" : "no handler");
        database_->StartTransaction();
        database_->Execute("INSERT INTO T (A) VALUES (1)");
        SetSQL({"START TRANSACTION;", "INSERT INTO T (A) VALUES (2)"});
        EXPECT_NE(RunScript(handled), "");
        ASSERT_TRUE(database_->InTransaction());
        EXPECT_EQ(Rows(), "1");
        database_->Commit(true);
        EXPECT_EQ(Rows(), "1");
        database_->Execute("DELETE FROM T");
    }
}

TEST_F(ScriptTransactions, AFailedCommitRollsTheScriptsOwnTransactionBackAndRaises) {
    const faults::TFault writeFails{"write fails", faults::Op(faults::TFileOp::Write)};
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "aborted by the handler" : "no handler");
        SetSQL({"START TRANSACTION;", "INSERT INTO T (A) VALUES (2);", "COMMIT FLUSH"});
        query_->BeforeExecute = [&](TZELTRAQuery& sender) {
            if (sender.StatementText().find("COMMIT") != std::string::npos) faults_.Arm(writeFails, 1);
        };
        const std::string failure = RunScript(handled);
        const bool fired = faults_.Fired();
        faults_.Disarm();
        query_->BeforeExecute = {};
        ASSERT_TRUE(fired);
        EXPECT_NE(failure, "");
        EXPECT_FALSE(database_->InTransaction());
        EXPECT_EQ(Rows(), "");
        // The next run starts a transaction of its own and commits it.
        EXPECT_EQ(RunScript(handled), "");
        EXPECT_FALSE(database_->InTransaction());
        EXPECT_EQ(Rows(), "2");
        database_->Execute("DELETE FROM T");
    }
}

}  // namespace
}  // namespace zeltra
