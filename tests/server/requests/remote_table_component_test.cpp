// The table component's whole-table operations on a database of the server
// program: each runs on the server through the client's requests, and what
// it leaves in the server's folder -- the table's files, its definitions and
// its rows -- is read back by a local database of this process after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"
#include "server/support/server_program.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using dataset::TIndexOption;
using dataset::TIndexOptions;

class RemoteTableComponent : public ::testing::Test {
protected:
    void SetUp() override {
        StartComponents();
        fs::create_directories(dataFolder);
        testing::WriteServerProgramFiles(folder.Path(), [&](TConfiguration& configuration) {
            configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 4});
            configuration.AddDatabase("Data", "", dataFolder);
            configuration.AddDatabaseUser("Data", "bob", kAllRights);
        });
        testing::TStartedProgram started = testing::StartServerProgram(folder.Path());
        server = std::move(started.Process);
        session = std::make_unique<TZELTRASession>(nullptr);
        session->SetSessionName("Remote");
        session->SetSessionType(TSessionType::stRemote);
        session->SetRemoteSettings({.Encryption = true,
                                    .EncryptionPassword = testing::kWirePassword,
                                    .Address = "127.0.0.1",
                                    .Port = started.MainPort,
                                    .User = "bob",
                                    .Password = "pw"});
        remote = std::make_unique<TZELTRADatabase>(nullptr);
        remote->SetSessionName("Remote");
        remote->SetDatabaseName("Work");
        remote->SetRemoteDatabase("Data");
        remote->Open();
    }
    void TearDown() override {
        remote.reset();
        session.reset();
        if (server) {
            const int status = server->Stop();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
        }
        GlobalEngine->SetActive(false);
        GlobalEngine->ResetDefaults();
    }

    // Trip: a key, a place with an index of its own, and a memo (so a BLOB file).
    std::unique_ptr<TZELTRATable> RemoteTrip() {
        auto trip = std::make_unique<TZELTRATable>(nullptr);
        trip->SetSessionName("Remote");
        trip->SetDatabaseName("Work");
        trip->SetTableName("Trip");
        trip->FieldDefs().Add("ID", dataset::ftInteger, 0, true);
        trip->FieldDefs().Add("Place", dataset::ftString, 20);
        trip->FieldDefs().Add("Notes", dataset::ftMemo);
        trip->IndexDefs().Add("", "ID", TIndexOptions{TIndexOption::ixPrimary});
        trip->IndexDefs().Add("ByPlace", "Place", TIndexOptions{TIndexOption::ixCaseInsensitive});
        return trip;
    }

    // The files of Trip in the server's folder, by name.
    std::string ServerFiles() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("Trip.")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
        return joined;
    }

    // Look runs on Trip as a local database of this process finds it in the
    // server's folder; nothing stays open afterwards.
    std::string ServerTrip(const std::function<std::string(TZELTRATable&)>& look) const {
        TZELTRADatabase local(nullptr);
        local.SetDatabaseName("Look");
        local.SetDirectory(dataFolder);
        local.Open();
        TZELTRATable trip(nullptr);
        trip.SetDatabaseName("Look");
        trip.SetTableName("Trip");
        return look(trip);
    }
    // Its fields with their sizes, then its indexes.
    std::string ServerDefinition() const {
        return ServerTrip([](TZELTRATable& trip) {
            trip.FieldDefs().Update();
            trip.IndexDefs().Update();
            std::string seen;
            for (int32_t i = 0; i < trip.FieldDefs().Count(); ++i) {
                const TZELTRAFieldDef& field = *trip.FieldDefs().Items(i);
                seen += field.Name() + "/" + std::to_string(field.Size()) + " ";
            }
            seen += "|";
            for (int32_t i = 0; i < trip.IndexDefs().Count(); ++i)
                seen += " " + trip.IndexDefs().Items(i)->DisplayName();
            return seen;
        });
    }
    // Its rows in primary order: ID:Place, and (Notes) where there are any.
    std::string ServerRows() const {
        return ServerTrip([](TZELTRATable& trip) {
            std::string seen;
            trip.Open();
            for (trip.First(); !trip.Eof(); trip.Next()) {
                seen += (seen.empty() ? "" : " ") + trip.FieldByName("ID").AsString() + ":" +
                        trip.FieldByName("Place").AsString();
                const std::string notes = trip.FieldByName("Notes").AsString();
                if (!notes.empty()) seen += "(" + notes + ")";
            }
            trip.Close();
            return seen;
        });
    }

    ostest::TempFolder folder;
    const std::string dataFolder = folder / "data";
    std::unique_ptr<testing::TServerProcess> server;
    std::unique_ptr<TZELTRASession> session;
    std::unique_ptr<TZELTRADatabase> remote;
};

TEST_F(RemoteTableComponent, MaintenanceOnARemoteDatabaseLeavesItsWorkInTheServersFolder) {
    const std::string definition = "ID/0 Place/20 Notes/0 | <Primary> ByPlace";
    const std::string rows = "1:Oslo 2:bergen(window seat) 3:Alta";
    std::unique_ptr<TZELTRATable> trip = RemoteTrip();
    trip->CreateTable();
    EXPECT_EQ(ServerFiles(), "Trip.blb,Trip.dat,Trip.idx");
    EXPECT_EQ(ServerDefinition(), definition);
    EXPECT_EQ(ServerRows(), "");

    // Text files are plain names in the server's folder.
    std::ofstream(dataFolder + "/trip.txt", std::ios::binary) << "1,Oslo\r\n2,bergen\r\n3,Alta\r\n";
    trip->ImportTable({.FileName = "trip.txt", .FieldNames = std::vector<std::string>{"ID", "Place"}});
    trip->Open();
    ASSERT_TRUE(trip->FindKey({dataset::Variant(2)}));
    trip->Edit();
    trip->FieldByName("Notes").SetAsString("window seat");
    trip->Post();
    trip->Close();
    EXPECT_EQ(ServerRows(), rows);
    trip->ExportTable(
        {.FileName = "out.txt", .Headers = true, .FieldNames = std::vector<std::string>{"Place", "ID"}});
    EXPECT_EQ(ostest::ReadText(dataFolder + "/out.txt"),
              "Place,ID\r\n\"Oslo\",1\r\n\"bergen\",2\r\n\"Alta\",3\r\n");

    // Verification and repair report through the component's events, from the server.
    std::vector<std::string> logged;
    trip->OnVerifyLog = [&](dataset::TDataSet&, const std::string& line) { logged.push_back(line); };
    trip->OnRepairLog = [&](dataset::TDataSet&, const std::string& line) { logged.push_back(line); };
    EXPECT_TRUE(trip->VerifyTable());
    EXPECT_TRUE(trip->RepairTable(true));
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_TRUE(logged[0].starts_with("Verification of table Trip started at ")) << logged[0];
    EXPECT_TRUE(logged[2].starts_with("Repair of table Trip started at ")) << logged[2];
    EXPECT_EQ(trip->GetTableVersion(), "4.00");
    EXPECT_EQ(ServerRows(), rows);
    // The repair kept the files as they were beside the table: a delete
    // leaves those, and takes the journal the server's open table keeps.
    const std::string backups = "Trip.bbk,Trip.dbk,Trip.ibk";
    EXPECT_EQ(ServerFiles(), "Trip.bbk,Trip.blb,Trip.dat,Trip.dbk,Trip.ibk,Trip.idx,Trip.rjn");

    // Saved to a stream, deleted and made again, the table takes its rows back from the stream.
    dataset::TMemoryStream stream;
    trip->SaveToStream(stream);
    trip->DeleteTable();
    EXPECT_EQ(ServerFiles(), backups);
    EXPECT_FALSE(trip->Exists());
    trip->CreateTable();
    EXPECT_EQ(ServerRows(), "");
    trip->LoadFromStream(stream);
    EXPECT_EQ(ServerRows(), rows);

    // Altered: a wider place and a new field; the rows stay.
    trip->FieldDefs().Update();
    trip->IndexDefs().Update();
    trip->FieldDefs().Find("Place").SetSize(30);
    trip->FieldDefs().Add("Nights", dataset::ftInteger);
    TTableSettings keep;
    keep.LastAutoIncValue = -1;
    trip->AlterTable(keep);
    EXPECT_EQ(ServerDefinition(), "ID/0 Place/30 Notes/0 Nights/0 | <Primary> ByPlace");
    EXPECT_EQ(ServerRows(), rows);

    trip->DeleteTable();
    EXPECT_EQ(ServerFiles(), backups);
}

}  // namespace
}  // namespace zeltra
