// The database component: its names and folders, the in-memory database,
// temporary databases of the session, names unique within a session, and
// transactions, also as another process sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "components/support/component_fixture.h"
#include "components/support/loopback_server.h"
#include "components/support/row_names.h"
#include "cursor/support/editing_fixture.h"
#include "engine/storage/tables/data_directory.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;

class DatabaseComponent : public componenttest::ComponentTest {
protected:
    // Returned closed, so that a test can still change it. It has no owner component, which leaves
    // the unique_ptr to free it, and it names no session, so it belongs to the default one.
    std::unique_ptr<TZELTRADatabase> NewDatabase(const std::string& name, const std::string& directory) {
        auto database = std::make_unique<TZELTRADatabase>(nullptr);
        database->SetDatabaseName(name);
        database->SetDirectory(directory);
        return database;
    }

    ostest::TempFolder folder_;
};

TEST_F(DatabaseComponent, APathIsNoDatabaseName) {
    auto database = std::make_unique<TZELTRADatabase>(nullptr);
    EXPECT_EQ(MessageOf([&] { database->SetDatabaseName("C:\\Data"); }),
              "Database name 'C:\\Data' is not valid");
    // The message shows backslashes for the slashes passed in: the name is converted before it is
    // checked.
    EXPECT_EQ(MessageOf([&] { database->SetDatabaseName("/srv/data"); }),
              "Database name '\\srv\\data' is not valid");
    // A refused name is not kept, which is why the Open below finds none at all.
    EXPECT_EQ(database->DatabaseName(), "");
    EXPECT_EQ(MessageOf([&] { database->Open(); }), "Database name is missing");
}

TEST_F(DatabaseComponent, AFolderIsKeptWithEngineDelimitersAndOpensTheRealFolder) {
    auto database = std::make_unique<TZELTRADatabase>(nullptr);
    database->SetDirectory("x/y/");
    // Slashes become backslashes and the trailing one is dropped.
    EXPECT_EQ(database->Directory(), "x\\y");

    const std::string real = folder_ / "shared";
    std::filesystem::create_directory(real);
    database = NewDatabase("Shared", real + "/");
    database->Open();
    EXPECT_TRUE(database->Connected());
    // The directory is held with backslashes, yet the lock file turns up under the real path, so
    // opening converts it back.
    EXPECT_TRUE(std::filesystem::exists(real + "/zeltra.lck"));
    // The folder is fixed while the database is open.
    EXPECT_EQ(MessageOf([&] { database->SetDirectory(folder_.Path()); }),
              "Cannot perform this operation on an open database");
}

// The name alone decides, in any case of letters. The folder given does not exist, and opening
// neither fails on it nor creates it.
TEST_F(DatabaseComponent, MemoryOpensTheInMemoryDatabaseWhateverTheDirectory) {
    auto database = NewDatabase("memory", folder_ / "nowhere");
    database->Open();
    ASSERT_NE(database->CoreDatabase(), nullptr);
    EXPECT_TRUE(database->CoreDatabase()->IsInMemory());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "nowhere"));
}

TEST_F(DatabaseComponent, ATemporaryDatabaseGoesWithItsLastUserUnlessConnectionsAreKept) {
    TZELTRASession& session = *DefaultSession;
    session.KeepConnections = false;
    TZELTRADatabase& first = session.OpenDatabase(folder_.Path());
    EXPECT_TRUE(first.Temporary());
    // Directory() answers with the engine's delimiters, so the path is converted before the two
    // are compared.
    std::string engineFolder = folder_.Path();
    std::replace(engineFolder.begin(), engineFolder.end(), '/', '\\');
    EXPECT_EQ(first.Directory(), engineFolder);
    // A second open of the same folder gives the same object and counts one more user. The first
    // close takes the count from 2 to 1 and the database stays; the second takes it to 0 and the
    // session drops it, so first is not touched after that.
    EXPECT_EQ(&session.OpenDatabase(folder_.Path()), &first);
    EXPECT_EQ(first.UserCount(), 2);
    session.CloseDatabase(&first);
    EXPECT_NE(session.FindDatabase(folder_.Path()), nullptr);
    session.CloseDatabase(&first);
    EXPECT_EQ(session.FindDatabase(folder_.Path()), nullptr);

    session.KeepConnections = true;
    TZELTRADatabase& kept = session.OpenDatabase(folder_.Path());
    session.CloseDatabase(&kept);
    EXPECT_EQ(session.FindDatabase(folder_.Path()), &kept);
    EXPECT_TRUE(kept.Connected());
    // With no user left, giving up the kept connection closes the database at once but does not
    // free it, so the test deletes it below.
    kept.SetKeepConnection(false);
    EXPECT_FALSE(kept.Connected());
    delete &kept;
}

TEST_F(DatabaseComponent, ANameIsUniqueInItsSessionUnlessTheHolderIsAnUnusedTemporaryDatabase) {
    auto first = NewDatabase("Holvane", folder_.Path());
    auto second = std::make_unique<TZELTRADatabase>(nullptr);
    // Names are compared without regard to case, so HOLVANE meets Holvane.
    EXPECT_EQ(MessageOf([&] { second->SetDatabaseName("HOLVANE"); }),
              "Database name 'HOLVANE' already exists");
    first.reset();

    // Keeps the temporary database in the session after its last user has left. Otherwise the
    // close below would remove it, and there would be no unused holder to take the name from.
    DefaultSession->KeepConnections = true;
    TZELTRADatabase& temporary = DefaultSession->OpenDatabase("Memory");
    EXPECT_EQ(MessageOf([&] { second->SetDatabaseName("MEMORY"); }), "Database name 'MEMORY' already exists");
    DefaultSession->CloseDatabase(&temporary);
    // The same call that was refused two lines up succeeds now, because the temporary database has
    // no user any more and gives way.
    second->SetDatabaseName("MEMORY");
    EXPECT_EQ(DefaultSession->FindDatabase("memory"), second.get());
}

TEST_F(DatabaseComponent, TransactionsRefuseASecondStartAndAnEndWithoutOne) {
    auto database = NewDatabase("Holvane", folder_.Path());
    EXPECT_FALSE(database->InTransaction());
    EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }),
              "Cannot perform this operation on a closed database");
    database->Open();
    EXPECT_EQ(MessageOf([&] { database->Commit(true); }), "Database 'Holvane' has no active transaction");
    EXPECT_EQ(MessageOf([&] { database->Rollback(); }), "Database 'Holvane' has no active transaction");
    database->StartTransaction();
    EXPECT_TRUE(database->InTransaction());
    // The refused second start leaves the first transaction running, as the Rollback that follows
    // still finds it.
    EXPECT_EQ(MessageOf([&] { database->StartTransaction(); }),
              "Database 'Holvane' already has an active transaction");
    database->Rollback();
    EXPECT_FALSE(database->InTransaction());
}

TEST_F(DatabaseComponent, ARemoteDatabaseOpensByNameOnTheServerAndRunsItsTransactionsThere) {
    // The folder is known only to the server, under the name Shared; the client below never gives
    // a path.
    componenttest::TLoopbackServer loopback(folder_.Path(), [&](TConfiguration& configuration) {
        configuration.AddDatabase("Shared", "", folder_.Path());
    });
    auto session = std::make_unique<TZELTRASession>(nullptr);
    session->SetSessionName("Remote");
    session->SetSessionType(TSessionType::stRemote);
    session->SetRemoteSettings(loopback.AdminSettings());
    auto database = std::make_unique<TZELTRADatabase>(nullptr);
    database->SetSessionName("Remote");
    // The client's own name for the database. It need not match the server's: the core database
    // answers with Shared once it is open.
    database->SetDatabaseName("Work");
    database->SetRemoteDatabase("\\Missing\\");
    // The delimiters around the name, of either kind, are stripped before the server is asked;
    // what fails here is the name, which it does not have.
    EXPECT_EQ(componenttest::EngineCodeOf([&] { database->Open(); }), ZELTRA_REMOTENODB);
    EXPECT_FALSE(database->Connected());
    database->SetRemoteDatabase("/Shared/");
    database->Open();
    ASSERT_TRUE(database->Connected());
    EXPECT_TRUE(database->CoreDatabase()->IsRemote());
    EXPECT_EQ(database->CoreDatabase()->DatabaseName(), "Shared");
    database->StartTransaction();
    EXPECT_TRUE(database->InTransaction());
    database->Commit(true);
    EXPECT_FALSE(database->InTransaction());
    database->Close();
    // Closing takes the database out of the core session's list, not merely out of use.
    EXPECT_TRUE(session->CoreSession()->Databases().empty());
    session->SetActive(false);
}

TEST_F(DatabaseComponent, ADatabaseWhoseSessionIsFreedFallsBackToDefaultClosed) {
    auto session = std::make_unique<TZELTRASession>(nullptr);
    session->SetSessionName("Private");
    auto database = std::make_unique<TZELTRADatabase>(nullptr);
    database->SetSessionName("Private");
    database->SetDatabaseName("Holvane");
    database->SetDirectory(folder_.Path());
    database->Open();
    EXPECT_EQ(database->Session(), session.get());
    // Freed while the database is open and still refers to it. The database has to be closed and
    // moved to the default session, or Session() would point at freed memory.
    session.reset();
    EXPECT_FALSE(database->Connected());
    EXPECT_EQ(database->Session(), DefaultSession);
    EXPECT_EQ(database->SessionName(), "");
}

// Two tables of one database changed in one transaction.
class DatabaseTransactions : public DatabaseComponent {
protected:
    // Each table is created under exclusive use and then reopened shared, so that the helper
    // process can open it beside this one. The order of the names matters: Names(0) reads Leave
    // and Names(1) Absence.
    void OpenTables(TZELTRADatabase& database) {
        for (const char* name : {"Leave", "Absence"}) {
            auto cursor = std::make_unique<TDataCursor>(*database.CoreDatabase());
            cursor->SetTableName(name);
            cursor->Exclusive = true;
            TTableDesign design = cursortest::LeaveDesign();
            cursor->CreateTable(design, true);
            cursor->CloseCursor();
            cursor->Exclusive = false;
            cursor->OpenCursor();
            cursors_.push_back(std::move(cursor));
        }
    }
    void AppendToBoth(const std::string& name) {
        for (auto& cursor : cursors_) cursortest::AppendAbsence(*cursor, name, 1);
    }
    std::string Names(int n) { return componenttest::RowNames(*cursors_[static_cast<std::size_t>(n)]); }

    std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

TEST_F(DatabaseTransactions, ACommitWithFlushIsSeenByAnotherProcessAndARollbackUndoesBothTables) {
    auto database = NewDatabase("Holvane", folder_.Path());
    database->Open();
    OpenTables(*database);
    ostest::HelperProcess other(fixtures::HelperPath("component_user"));
    // Asked only after OpenTables, when both tables exist for the helper to open.
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");

    database->StartTransaction();
    AppendToBoth("Jones");
    AppendToBoth("Smith");
    // Commits with a flush, after which the helper must see both rows in both tables.
    database->Commit(true);
    EXPECT_EQ(other.Ask("names Leave"), "ok Jones,Smith");
    EXPECT_EQ(other.Ask("names Absence"), "ok Jones,Smith");

    database->StartTransaction();
    AppendToBoth("Brown");
    database->Rollback();
    // The cursors that made the change are checked as well as the other process: Brown must be
    // gone from both views.
    EXPECT_EQ(Names(0), "Jones,Smith");
    EXPECT_EQ(Names(1), "Jones,Smith");
    EXPECT_EQ(other.Ask("names Leave"), "ok Jones,Smith");
    EXPECT_EQ(other.Ask("names Absence"), "ok Jones,Smith");
    // The cursors work on the core database of a local variable, while cursors_ belongs to the
    // fixture and would outlive it, so they go first.
    cursors_.clear();
}

TEST_F(DatabaseTransactions, ARollbackUndoesBothTablesOfTheInMemoryDatabase) {
    auto database = NewDatabase("Memory", "");
    database->Open();
    OpenTables(*database);
    database->StartTransaction();
    AppendToBoth("Jones");
    database->Rollback();
    // Nothing was committed before the transaction, so undoing it leaves both tables empty.
    EXPECT_EQ(Names(0), "");
    EXPECT_EQ(Names(1), "");
    cursors_.clear();
}

}  // namespace
}  // namespace zeltra
