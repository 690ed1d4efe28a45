// The server program's sessions keep their result tables in its temporary
// folder: by default the own folder of the user who runs the server, also
// when the configuration was saved by a server of another user, as when an
// administrator sets a server up as root and runs it as a service's user.
// Neither server then makes, writes or takes the other's folder, and a
// folder that is refused is named to the client as a local session names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/text/path_names.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_session.h"
#include "server/support/server_fixture.h"
#include "server/support/server_program.h"
#include "storage/support/process_probes.h"
#include "support/only_as_root.h"
#include "support/other_user.h"
#include "support/temp_folder.h"
#include "support/users_files.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kRoot = 0;
// Ordered by a field without an index: its rows go into a result table.
constexpr const char* kSelect = "SELECT Name, Days FROM Leave ORDER BY Days";

struct TOutcome {
    std::string Result;  // "ok <rows>" or "fail <code>"
    std::string Message;
};

class ServerTemporaryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        fs::create_directory(data);
        {
            cursortest::TDatabase database(data);
            cursortest::CreateLeave(database, {{"Ann", 3}, {"Bob", 1}, {"Cid", 2}});
        }
        // Saved at its first change, as the server of the user who sets it up saves it.
        testing::WriteServerProgramFiles(folder.Path(), [&](TConfiguration& configuration) {
            ASSERT_TRUE(configuration.AddDatabase("Data", "", data));
        });
        fs::create_symlink(ZELTRA_SERVER_PROGRAM, closedProgram);
    }

    // The server program on the configuration, run by the user. Another user
    // is given the program by a path he may not pass through, as in a clone
    // only its owner may enter, wherever this one lies.
    testing::TStartedProgram Start(uid_t user) const {
        if (user == geteuid()) return testing::StartServerProgram(folder.Path());
        return testing::StartServerProgram(folder.Path(), fixtures::HelperPath("as_user"),
                                           {std::to_string(user), closedProgram});
    }

    // The SELECT through the server, as its administrator.
    TOutcome Select(const testing::TStartedProgram& server) {
        TDataSession& session = *clientEngine.CreateSession<TDataSession>();
        TOutcome outcome;
        try {
            LoggedInSession(session, {.Port = server.MainPort, .User = "Admin", .Password = "admin secret"});
            TDataDirectory& database = session.OpenDataDirectory("Data", "", false, false);
            TQueryStatement statement(database);
            statement.Prepare(kSelect, 1, 1);
            TDataCursor* result = nullptr;
            std::string plan;
            statement.Execute(result, {}, false, plan, false, false, false);
            outcome.Result = "ok " + std::to_string(result != nullptr ? result->GetRecordCount() : -1);
        } catch (const EZELTRAEngineError& error) {
            outcome = {"fail " + std::to_string(error.ErrorCode), error.what()};
        }
        clientEngine.FreeSession(&session);
        return outcome;
    }

    ostest::TempFolder folder;
    const std::string data = folder / "data";
    ostest::TempFolder closed;  // only its owner may enter it
    const std::string closedProgram = closed / "zeltra-server";
    // Made after the server's folders, which lie in the test's own temporary path.
    ostest::SharedTemporaryPath temporary;
    TDataEngine clientEngine;
};

// Root sets the server up and runs it, then hands its files to a service's
// user, whose server runs on the same configuration, root's folder standing
// or gone; then root runs it again.
TEST_F(ServerTemporaryFolder, TheDefaultFolderIsTheOwnFolderOfTheUserWhoRunsTheServer) {
    ONLY_AS_ROOT("only root can run a server as another user");
    const std::string rootsFolder = temporary.OwnFolderOf(kRoot);
    for (const bool rootsFolderStands : {true, false}) {
        SCOPED_TRACE(rootsFolderStands ? "root's folder standing" : "root's folder gone");
        EXPECT_EQ(Select(Start(kRoot)).Result, "ok 3");
        ASSERT_TRUE(fs::is_directory(rootsFolder));
        if (!rootsFolderStands) fs::remove_all(rootsFolder);
        ostest::GiveTo(folder.Path(), ostest::kOtherUser);
        const std::string rootsFolderSeen = ostest::Seen(rootsFolder);
        const std::map<std::string, std::string> rootsFiles = ostest::FilesOf(rootsFolder, kRoot);

        const TOutcome served = Select(Start(ostest::kOtherUser));
        EXPECT_EQ(served.Result, "ok 3") << served.Message;
        EXPECT_EQ(ostest::Seen(rootsFolder), rootsFolderSeen);
        EXPECT_EQ(ostest::FilesOf(rootsFolder, kRoot), rootsFiles);
        EXPECT_EQ(ostest::FilesOf(rootsFolder, ostest::kOtherUser), (std::map<std::string, std::string>{}));
        EXPECT_TRUE(fs::is_directory(temporary.OwnFolderOf(ostest::kOtherUser)));

        const TOutcome own = Select(Start(kRoot));
        EXPECT_EQ(own.Result, "ok 3") << own.Message;
        fs::remove_all(temporary.OwnFolderOf(ostest::kOtherUser));
    }
}

// A link planted where the server's own folder belongs: its sessions'
// statements that need the folder are refused, naming the folder.
TEST_F(ServerTemporaryFolder, AFolderRefusedToTheSessionsIsNamedToTheClient) {
    const std::string own = temporary.OwnFolderOf(geteuid());
    const std::string elsewhere = folder / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, own);
    const TOutcome refused = Select(Start(geteuid()));
    EXPECT_EQ(refused.Result, "fail " + std::to_string(ZELTRA_OSEACCES));
    EXPECT_NE(refused.Message.find(NormalizePathDelimiters(own).str()), std::string::npos) << refused.Message;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace zeltra
