// Local sessions: settings, the bookkeeping of open databases and the callbacks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/lock_file.h"
#include "foundation/support/raised_error.h"
#include "platform/os/file_names.h"
#include "platform/os/own_temp_folder.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

// Drives a local session of the engine and checks what it answers: default settings, how it tidies
// directories, when two opens share a database, and which callback runs with what argument. The
// fixture makes a new session for each test and frees it afterwards, while the engine goes on from
// test to test. So a test that stops the engine has to start it again, and TearDown clears the
// server flag however the test ended. Many of the directories are mere names with backslashes;
// tests that look at real files use a temporary folder.
class DataSession : public ::testing::Test {
protected:
    TDataSession& session_ = *GetDataEngine().CreateSession();

    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }
    void TearDown() override {
        GetDataEngine().IsServer = false;
        GetDataEngine().FreeSession(&session_);
    }
};

TEST_F(DataSession, ANewSessionHasTheDefaultSettings) {
    EXPECT_EQ(session_.LockRetryCount(), 15);
    EXPECT_EQ(session_.LockWaitTime(), 100);
    EXPECT_EQ(session_.LockProtocol(), lpPessimistic);
    EXPECT_EQ(session_.ProgressSteps(), 20);
    EXPECT_FALSE(session_.ForceBufferFlush());
    EXPECT_FALSE(session_.StrictChangeDetection());
    EXPECT_FALSE(session_.Remote());
    EXPECT_EQ(session_.RemotePingInterval(), 60);
    EXPECT_EQ(session_.RemoteTimeout(), 300);
    EXPECT_EQ(session_.RemotePort, 12005);
    EXPECT_EQ(session_.RemoteAddress, "127.0.0.1");
    EXPECT_EQ(session_.RemoteEncryptionPassword, "quintorbale");
    EXPECT_EQ(session_.GetRemoteName(), "");
    EXPECT_EQ(session_.GetPrivateDirectory(), os::OwnTempFolder());
}

// Others share the temporary path: the default private directory is a folder
// of this user's own there, used only while it is one.
TEST_F(DataSession, TheDefaultPrivateDirectoryIsAFolderOfThisUsersOwnInTheTemporaryPath) {
    ostest::TempFolder temporary;
    ostest::ScopedEnvironment environment;
    environment.Set("TMPDIR", temporary.Path());
    const std::string own = temporary / ("zeltra-" + std::to_string(geteuid()));
    const fs::perms othersRead = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
    struct Case {
        const char* What;
        std::function<void()> Plant;
        bool Used;
        fs::perms Mode = fs::perms::none;  // the folder's when used
    } cases[] = {
        {"missing, so made for this user alone", [] {}, true, fs::perms::owner_all},
        {"a folder only this user may write",
         [&] {
             fs::create_directory(own);
             fs::permissions(own, othersRead);
         },
         true, othersRead},
        {"a link to such a folder",
         [&] {
             fs::create_directory(temporary / "elsewhere");
             fs::create_directory_symlink(temporary / "elsewhere", own);
         },
         false},
        {"a folder others may write",
         [&] {
             fs::create_directory(own);
             // With a umask of 022 the new folder would start as 0755, the mode accepted above,
             // and the case would test nothing. Setting the mode outright gives 0777.
             fs::permissions(own, fs::perms::all);
         },
         false},
        {"a file", [&] { ostest::WriteText(own, ""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Takes away what the case before planted. Of a link only the link itself goes, so the
        // folder it led to is removed separately.
        fs::remove_all(own);
        fs::remove_all(temporary / "elsewhere");
        c.Plant();
        // One session serves all the cases, so a folder found good once must be looked at again at
        // each call: the second case passes and the third, on the same path, is refused. Code 0
        // below means that nothing was raised.
        const TRaised raised =
            RaisedBy([&] { EXPECT_EQ(session_.GetPrivateDirectory(), os::OwnTempFolder()); });
        if (c.Used) {
            EXPECT_EQ(raised.Code, 0) << raised.Message;
            // symlink_status does not follow links, so this is the mode of the entry itself. An
            // accepted folder keeps the mode it had: 0755 is not narrowed to 0700.
            EXPECT_EQ(fs::symlink_status(own).permissions(), c.Mode);
        } else {
            EXPECT_EQ(raised.Code, ZELTRA_OSEACCES);
            EXPECT_NE(raised.Message.find(os::OwnTempFolder().str()), std::string::npos) << raised.Message;
        }
    }
    // Set to that folder, as a server gives its sessions, it is checked alike;
    // any other set stays as it is, whatever lies in the temporary path.
    session_.SetPrivateDirectory(os::OwnTempFolder());
    // The plain file of the last case still lies at that path, so the folder set by hand fails as
    // the default did.
    EXPECT_EQ(RaisedBy([&] { session_.GetPrivateDirectory(); }).Code, ZELTRA_OSEACCES);
    session_.SetPrivateDirectory(rtl::ShortString(temporary.Path()));
    EXPECT_EQ(session_.GetPrivateDirectory().str(), temporary.Path() + "\\");
}

// The step is 100 divided by the number of steps with the fraction dropped: 3 steps give 33, and
// 101 give 0. Zero steps cannot divide and give 100, as one step does.
TEST_F(DataSession, TheProgressStepFollowsTheNumberOfSteps) {
    const std::pair<uint16_t, uint16_t> cases[] = {{20, 5}, {0, 100}, {1, 100}, {3, 33}, {100, 1}, {101, 0}};
    for (const auto& [steps, percent] : cases) {
        session_.SetProgressSteps(steps);
        EXPECT_EQ(session_.GetProgressPercentStep(), percent) << steps;
    }
}

TEST_F(DataSession, ThePrivateDirectoryIsTrimmedAndEndsWithADelimiter) {
    session_.SetPrivateDirectory("  \\data\\private ");
    EXPECT_EQ(session_.GetPrivateDirectory(), "\\data\\private\\");
    session_.SetPrivateDirectory("\\data\\other\\");
    EXPECT_EQ(session_.GetPrivateDirectory(), "\\data\\other\\");
    // An empty setting stands for the current directory. Only the start is compared, since the
    // answer also carries the closing delimiter.
    session_.SetPrivateDirectory("");
    const rtl::ShortString current = os::GetCurrentDir();
    EXPECT_EQ(session_.GetPrivateDirectory().view().substr(0, current.size()), current.view());
    EXPECT_EQ(session_.GetPrivateDirectory().view().back(), '\\');
}

TEST_F(DataSession, ARemoteSessionIsRefusedUntilTheWireProtocolExists) {
    session_.RemoteHost = "server.local";
    try {
        session_.SetRemote(true);
        FAIL() << "no error";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, ZELTRA_REMOTECONNECT);
        EXPECT_NE(std::string(e.what()).find("server.local"), std::string::npos) << e.what();
    }
    session_.SetRemote(false);
    EXPECT_FALSE(session_.Remote());
}

TEST_F(DataSession, OpeningADirectoryTwiceSharesOneDatabase) {
    TDataDirectory& first = session_.OpenDataDirectory("Holvane", " \\data\\holvane ", false, false);
    EXPECT_EQ(first.Directory(), "\\data\\holvane\\");
    EXPECT_EQ(first.GetDisplayName(), "\\data\\holvane");
    // Directories match after trimming, with the closing delimiter added and letter case set
    // aside, so this finds the first database although the name differs. The last argument, false
    // here, says whether the name must match as well.
    TDataDirectory& second = session_.OpenDataDirectory("Other name", "\\DATA\\Holvane\\", true, false);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(first.UseCount(), 2);
    EXPECT_FALSE(first.KeepTablesOpen);  // the first open decided
    // With the name to match, another name makes another database.
    TDataDirectory& named = session_.OpenDataDirectory("Other name", "\\data\\holvane", false, true);
    EXPECT_NE(&named, &first);
    EXPECT_EQ(session_.Databases().size(), 2u);

    // Closes are counted against opens: the directory was opened twice, so after this close
    // `first` is still valid, with a count of 1, and only the next one ends it.
    session_.CloseDataDirectory(&first);
    EXPECT_EQ(first.UseCount(), 1);
    session_.CloseDataDirectory(&first);
    session_.CloseDataDirectory(&named);
    EXPECT_TRUE(session_.Databases().empty());
    session_.CloseDataDirectory(&named);  // gone: nothing happens
}

TEST_F(DataSession, DirectoriesThatAreDifferentFoldersAreDifferentDatabases) {
    // A soft hyphen (0xAD) makes another folder name, though a locale's
    // collation would ignore it.
    TDataDirectory& plain = session_.OpenDataDirectory("Holvane", "\\data\\holvane", false, false);
    TDataDirectory& hyphened = session_.OpenDataDirectory("Holvane",
                                                          "\\data\\hol\xAD"
                                                          "vane",
                                                          false, false);
    EXPECT_NE(&hyphened, &plain);
    EXPECT_EQ(plain.UseCount(), 1);
    session_.CloseDataDirectory(&plain);
    session_.CloseDataDirectory(&hyphened);
}

TEST_F(DataSession, TheEngineRefusesToStopWhileADatabaseIsOpen) {
    ostest::TempFolder folder;
    TDataDirectory& database = session_.OpenDataDirectory("Holvane", folder.Path(), false, false);
    EXPECT_THROW(GetDataEngine().Shutdown(), rtl::EDatabaseError);
    EXPECT_TRUE(GetDataEngine().Started());
    // The lock file still works on its own file object.
    EXPECT_EQ(database.Locks().GetTableLocks("Absences").Slot(), 1);
    session_.CloseDataDirectory(&database);
    GetDataEngine().Shutdown();
    EXPECT_FALSE(GetDataEngine().Started());
    // Started again for the second half, and for the tests that follow. The same lock file name
    // matters: the database has to find the file already in the folder.
    GetDataEngine().Startup("zeltra.lck");
    TDataDirectory& again = session_.OpenDataDirectory("Holvane", folder.Path(), false, false);
    // Slot 1 still belongs to Absences in the lock file, which outlived both the database and the
    // engine's stop, so a table new to it gets slot 2.
    EXPECT_EQ(again.Locks().GetTableLocks("Holidays").Slot(), 2);
    session_.CloseDataDirectory(&again);
}

TEST_F(DataSession, MemoryAndTheCurrentDirectoryAreTheDefaultPlaces) {
    // The database of the current directory gets its lock file there.
    ostest::TempFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current directory belongs to the whole process. It is put back at the end, before the
    // temporary folder goes out of scope, so that later tests do not run in a folder that is gone.
    std::filesystem::current_path(folder.Path());
    // Both opens here pass an empty directory, and the name decides: MEMORY gives a database
    // without a directory, the other name one in the current directory.
    TDataDirectory& memory = session_.OpenDataDirectory("MEMORY", "", false, false);
    EXPECT_TRUE(memory.IsInMemory());
    EXPECT_EQ(memory.Directory(), "");
    TDataDirectory& current = session_.OpenDataDirectory("Here", "", false, false);
    EXPECT_FALSE(current.IsInMemory());
    EXPECT_EQ(current.Directory().view().substr(0, os::GetCurrentDir().size()), os::GetCurrentDir().view());
    EXPECT_NE(&current, &memory);
    EXPECT_TRUE(std::filesystem::exists(folder / "zeltra.lck"));
    std::filesystem::current_path(previous);
}

TEST_F(DataSession, DatabaseNamesOver60CharactersAreRefusedAndServersShowThem) {
    // Cut to 60, two long names would name one database.
    EXPECT_EQ(
        RaisedBy([&] { session_.OpenDataDirectory(std::string(61, 'n'), "\\data", false, false); }).Code,
        ZELTRA_REMOTEINVDB);
    EXPECT_TRUE(session_.Databases().empty());
    const std::string longName(60, 'n');
    TDataDirectory& database = session_.OpenDataDirectory(longName, "\\data", false, false);
    EXPECT_EQ(database.DatabaseName(), longName);
    // The shown name hangs on the session's role: a server session shows the database name, any
    // other the directory without its closing delimiter.
    GetDataEngine().IsServer = true;
    EXPECT_TRUE(session_.IsServerSession());
    EXPECT_EQ(database.GetDisplayName(), longName);
    session_.SetInEngineEvent(true);  // the application's own code runs on it
    EXPECT_FALSE(session_.IsServerSession());
    EXPECT_EQ(database.GetDisplayName(), "\\data");
}

TEST_F(DataSession, AnEngineEventKeepsThePasswordCallbackOfTheApplication) {
    session_.SetPasswordCallback({[](void*) { return true; }});
    session_.SetInEngineEvent(true);
    // Set during the event, the empty callback holds only as long as the event: DoPassword finds
    // none and answers false, and once the event is over the application's own answers true again.
    session_.SetPasswordCallback({});
    EXPECT_FALSE(session_.DoPassword());
    session_.SetInEngineEvent(false);
    EXPECT_TRUE(session_.DoPassword());
}

TEST_F(DataSession, CallbacksFollowTheThreadThatServesTheSession) {
    std::vector<void*> seen;
    session_.SetPasswordCallback({[&](void* data) {
        seen.push_back(data);
        return false;
    }});
    session_.SetDatabaseDirectoryCallback(
        {[&](void* data, const rtl::ShortString& name, rtl::ShortString& dir) {
            seen.push_back(data);
            dir = "\\served\\" + name.str();
        }});
    session_.SetDatabaseRightsCallback({[&](void* data, const rtl::ShortString&, uint32_t& rights) {
        seen.push_back(data);
        rights = 7;
    }});
    int thread = 0;
    // The address is merely a mark: the callbacks should get this same pointer as their first
    // argument, and the test compares it by value.
    session_.SetCallbackThread(&thread);

    rtl::ShortString directory;
    uint32_t rights = 0;
    session_.DoPassword();
    session_.DoGetDatabaseDirectory("db", directory);
    session_.DoGetDatabaseRights("db", rights);
    session_.DoCheckDatabaseRight("\\served\\db", 1);  // not set: nothing
    EXPECT_EQ(directory, "\\served\\db");
    EXPECT_EQ(rights, 7u);
    // Three entries for four calls: the password, directory and rights callbacks each ran once,
    // and the check without a callback added none.
    EXPECT_EQ(seen, (std::vector<void*>{&thread, &thread, &thread}));
}

}  // namespace
}  // namespace zeltra
