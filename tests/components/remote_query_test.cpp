// The query component on a database of a server: its statements run on the
// server through the statement handle's client, with their parameters, and
// the dataset reads the result through the result cursor the server serves.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "components/support/dataset_table.h"
#include "components/support/loopback_server.h"
#include "engine/components/query_component.h"
#include "platform/dataset/fields/field.h"

namespace zeltra {
namespace {

class RemoteQuery : public componenttest::DatasetTest {
protected:
    void SetUp() override {
        DatasetTest::SetUp();
        componenttest::CreateAbsenceTable(*database_);
        // The server alone opens the files from here on.
        database_->Close();
        loopback_ = std::make_unique<componenttest::TLoopbackServer>(
            folder_.Path(),
            [&](TConfiguration& configuration) { configuration.AddDatabase("Shared", "", folder_.Path()); });
        session_ = std::make_unique<TZELTRASession>(nullptr);
        session_->SetSessionName("Remote");
        session_->SetSessionType(TSessionType::stRemote);
        session_->SetRemoteSettings(loopback_->AdminSettings());
        remote_ = std::make_unique<TZELTRADatabase>(nullptr);
        remote_->SetSessionName("Remote");
        remote_->SetDatabaseName("Work");
        remote_->SetRemoteDatabase("Shared");
        remote_->Open();
        query_ = std::make_unique<TZELTRAQuery>(nullptr);
        query_->SetSessionName("Remote");
        query_->SetDatabaseName("Work");
    }
    void TearDown() override {
        query_.reset();
        remote_.reset();
        session_.reset();
        loopback_.reset();
        DatasetTest::TearDown();
    }
    void SetSQL(const std::string& text) {
        query_->Close();
        query_->SQL().SetText(text);
    }

    std::unique_ptr<componenttest::TLoopbackServer> loopback_;
    std::unique_ptr<TZELTRASession> session_;
    std::unique_ptr<TZELTRADatabase> remote_;
    std::unique_ptr<TZELTRAQuery> query_;
};

TEST_F(RemoteQuery, StatementsRunOnTheServerWithTheirParametersAndTheDatasetReadsTheirResults) {
    SetSQL("SELECT * FROM Absence WHERE Days >= :least");
    query_->Params()[0].SetAsInteger(3);
    query_->Open();
    EXPECT_EQ(componenttest::EmpIDs(*query_), "1,2,3,4");

    SetSQL("UPDATE Absence SET Days = :days WHERE Days < :below");
    query_->Params().ParamByName("days").SetAsInteger(9);
    query_->Params().ParamByName("below").SetAsInteger(4);
    query_->ExecSQL();
    EXPECT_EQ(query_->RowsAffected(), 3);

    SetSQL("select sum(Days) as Total, count(*) as Reccount from Absence");
    query_->Open();
    EXPECT_EQ(query_->FieldByName("Reccount").AsInteger(), 5);
    EXPECT_EQ(query_->FieldByName("Total").AsInteger(), 5 + 9 + 7 + 9 + 9);

    // A live result stays the statement's while the query is prepared: it opens again on it.
    SetSQL("SELECT * FROM Absence WHERE Days = :days");
    query_->Prepare();
    for (const auto& [days, ids] : {std::pair{9, "2,4,5"}, std::pair{7, "3"}}) {
        query_->Close();
        query_->Params().ParamByName("days").SetAsInteger(days);
        query_->Open();
        EXPECT_EQ(componenttest::EmpIDs(*query_), ids);
    }
}

}  // namespace
}  // namespace zeltra
