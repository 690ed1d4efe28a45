// The table-password question of a session component on a database of the
// server program: when the server opens an encrypted table whose password
// its session lacks, it asks the client, and the component's OnPassword is
// asked just as when the session opens the table from a folder of its own.
// Each answer is run both ways and must end alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"
#include "server/support/served_tables.h"
#include "server/support/server_program.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// How the handler answers: a password to add for each question, in turn;
// asked once more, it gives up. Without a handler the session has none.
struct TPasswordAnswers {
    const char* Name;
    bool Handler;
    std::vector<std::string> Passwords;
    // The questions asked and how the open ended, on either branch.
    std::string Expected;
};

class RemotePassword : public ::testing::Test {
protected:
    void SetUp() override {
        StartComponents();
        testing::MakeServedTables(localFolder);
        testing::MakeServedTables(servedFolder);
        testing::WriteServerProgramFiles(folder.Path(), [&](TConfiguration& configuration) {
            configuration.AddUser("bob", TConfigUser{.Password = "pw", .MaxConnections = 4});
            configuration.AddDatabase("Data", "", servedFolder);
            configuration.AddDatabaseUser("Data", "bob", kAllRights);
        });
        testing::TStartedProgram started = testing::StartServerProgram(folder.Path());
        server = std::move(started.Process);
        port = started.MainPort;
    }
    void TearDown() override {
        const int status = server->Stop();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit status " << status;
        GlobalEngine->SetActive(false);
        GlobalEngine->ResetDefaults();
    }

    // A fresh session, so no password of an earlier run is known; "asked N"
    // and the first row's name, or the engine error's code.
    std::string OpenSecret(const TPasswordAnswers& answers, bool served) {
        TZELTRASession session(nullptr);
        session.SetSessionName("Asking");
        TZELTRADatabase database(nullptr);
        database.SetSessionName("Asking");
        database.SetDatabaseName("Work");
        if (served) {
            session.SetSessionType(TSessionType::stRemote);
            session.SetRemoteSettings({.Encryption = true,
                                       .EncryptionPassword = testing::kWirePassword,
                                       .Address = "127.0.0.1",
                                       .Port = port,
                                       .User = "bob",
                                       .Password = "pw"});
            database.SetRemoteDatabase("Data");
        } else {
            database.SetDirectory(localFolder);
        }
        std::size_t asked = 0;
        if (answers.Handler) {
            session.OnPassword = [&](TZELTRASession& sender, bool& continueAsking) {
                if (asked < answers.Passwords.size()) {
                    sender.AddPassword(answers.Passwords[asked]);
                    continueAsking = true;
                }
                ++asked;
            };
        }
        database.Open();
        TZELTRATable secret(nullptr);
        secret.SetSessionName("Asking");
        secret.SetDatabaseName("Work");
        secret.SetTableName("Secret");
        std::string ended;
        try {
            secret.Open();
            ended = secret.FieldByName("Name").AsString();
        } catch (const EZELTRAEngineError& error) {
            ended = "error " + std::to_string(error.ErrorCode);
        }
        return "asked " + std::to_string(asked) + ", " + ended;
    }

    ostest::TempFolder folder;
    const std::string localFolder = folder / "local";
    const std::string servedFolder = folder / "served";
    std::unique_ptr<testing::TServerProcess> server;
    uint16_t port = 0;
};

TEST_F(RemotePassword, AnEncryptedTableOnAServerAsksTheSessionsHandlerAsAFolderOfItsOwnDoes) {
    const std::string refused = "error " + std::to_string(ZELTRA_NOTSUFFTABLERIGHTS);
    const std::vector<TPasswordAnswers> rows{
        {"no handler", false, {}, "asked 0, " + refused},
        {"the password", true, {testing::kSecretPassword}, "asked 1, Dora"},
        {"a wrong one, then giving up", true, {"not it"}, "asked 2, " + refused},
        {"giving up at once", true, {}, "asked 1, " + refused},
    };
    for (const TPasswordAnswers& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(OpenSecret(row, false), row.Expected) << "on the local folder";
        EXPECT_EQ(OpenSecret(row, true), row.Expected) << "through the server";
    }
}

}  // namespace
}  // namespace zeltra
