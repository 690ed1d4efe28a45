// The session component: finding sessions by name, auto-session numbers and
// names, activation (of the engine and "Default" first), live settings that
// reach the core session at once, remote sessions refused, and the
// table-password question.
#include <gtest/gtest.h>

#include <memory>

#include "components/support/component_fixture.h"
#include "components/support/loopback_server.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/remote_connection.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using componenttest::EngineCodeOf;
using componenttest::MessageOf;

// Tests on sessions they make themselves, beside the default session. ComponentTest stops the
// engine after each test, but what a test sets outside the engine's own settings it has to put
// back itself.
class SessionComponent : public componenttest::ComponentTest {
protected:
    // The session comes back named but not active, so a test can still change settings that an
    // active session refuses, such as its type.
    std::unique_ptr<TZELTRASession> NewSession(const std::string& name) {
        auto session = std::make_unique<TZELTRASession>(nullptr);
        session->SetSessionName(name);
        return session;
    }
};

TEST_F(SessionComponent, AnEmptyNameAndTheNameInAnyCaseFindTheDefaultSession) {
    EXPECT_EQ(GlobalEngine->FindSession(""), DefaultSession);
    EXPECT_EQ(GlobalEngine->FindSession("default"), DefaultSession);
    EXPECT_EQ(DefaultSession->SessionName(), "Default");
    EXPECT_TRUE(DefaultSession->IsDefault());
    // GetSession raises for an unknown name, so callers that use it need no null check.
    EXPECT_EQ(MessageOf([] { GlobalEngine->GetSession("Nowhere"); }), "Session name 'Nowhere' is not valid");
}

// Numbers start at 0. With 0, 1 and 2 taken, releasing 1 opens a gap, and the next request fills
// it with 1 instead of going on to 3.
TEST_F(SessionComponent, AutoSessionNumbersTakeTheLowestFreeOne) {
    TZELTRAEngine& engine = *GlobalEngine;
    EXPECT_EQ(engine.AllocAutoSessionNumber(), 0);
    EXPECT_EQ(engine.AllocAutoSessionNumber(), 1);
    EXPECT_EQ(engine.AllocAutoSessionNumber(), 2);
    engine.ReleaseAutoSessionNumber(1);
    // A number below zero is accepted and changes nothing: the next number handed out is still 1.
    engine.ReleaseAutoSessionNumber(-1);
    EXPECT_EQ(engine.AllocAutoSessionNumber(), 1);
    // The engine component outlives the test, so numbers kept here would shift those that later
    // tests get.
    for (int32_t number : {0, 1, 2}) engine.ReleaseAutoSessionNumber(number);
}

// The name is built from the component's name, an underscore and the number, and follows the
// component: renaming S1 to S2 gives "S2_1" with the same number. While it is automatic, it can't
// be set by hand.
TEST_F(SessionComponent, AnAutoSessionIsNamedAfterItsComponentAndNumber) {
    auto session = std::make_unique<TZELTRASession>(nullptr);
    session->SetName("S1");
    session->SetAutoSessionName(true);
    EXPECT_EQ(session->SessionName(), "S1_1");
    EXPECT_EQ(MessageOf([&] { session->SetSessionName("Other"); }),
              "Cannot perform this operation on the active auto-session");
    session->SetName("S2");
    EXPECT_EQ(session->SessionName(), "S2_1");
}

// Nothing is active at first, and one call starts all three. Stopping the engine works the other
// way and takes both sessions down with it.
TEST_F(SessionComponent, ActivatingAnySessionStartsTheEngineAndTheDefaultSessionFirst) {
    auto session = NewSession("Worker");
    ASSERT_FALSE(GlobalEngine->Active());
    session->SetActive(true);
    EXPECT_TRUE(GlobalEngine->Active());
    EXPECT_TRUE(DefaultSession->Active());
    EXPECT_TRUE(session->Active());
    GlobalEngine->SetActive(false);
    EXPECT_FALSE(session->Active());
    EXPECT_FALSE(DefaultSession->Active());
}

// Names are compared without regard to case, so "a" collides with "A". The refused session keeps
// its empty name, and a session without a name can't be activated.
TEST_F(SessionComponent, ASessionNameTakenInAnotherCaseIsRefused) {
    auto first = NewSession("A");
    auto second = std::make_unique<TZELTRASession>(nullptr);
    EXPECT_EQ(MessageOf([&] { second->SetSessionName("a"); }), "Session name 'a' already exists");
    EXPECT_EQ(second->SessionName(), "");
    auto unnamed = std::make_unique<TZELTRASession>(nullptr);
    EXPECT_EQ(MessageOf([&] { unnamed->SetActive(true); }), "Session name is missing");
    EXPECT_FALSE(unnamed->Active());
}

TEST_F(SessionComponent, LiveSettingsReachTheActiveCoreSessionAtOnce) {
    auto session = NewSession("Probe");
    session->SetActive(true);
    // The core session exists only while the component is active, so this reference is good until
    // the session stops.
    TDataSession& core = *session->CoreSession();
    EXPECT_EQ(core.LockRetryCount(), 15);
    EXPECT_EQ(core.LockWaitTime(), 100);
    // Zero is a valid value for both settings and isn't replaced by the defaults of 15 and 100.
    session->SetLockRetryCount(0);
    session->SetLockWaitTime(0);
    EXPECT_EQ(core.LockRetryCount(), 0);
    EXPECT_EQ(core.LockWaitTime(), 0);
    session->SetLockProtocol(lpOptimistic);
    EXPECT_EQ(core.LockProtocol(), lpOptimistic);
    // The type is not a live setting: it can be changed only while the session is stopped.
    EXPECT_EQ(MessageOf([&] { session->SetSessionType(TSessionType::stRemote); }),
              "Cannot perform this operation on an active session");
}

// Two ways of keeping a bound: a remote timeout of 10 is raised to 60 and a ping interval of 5 to
// 30, but progress steps of 150 are ignored.
TEST_F(SessionComponent, SettingsKeepTheirBounds) {
    auto session = NewSession("Bounds");
    session->SetRemoteTimeout(10);
    EXPECT_EQ(session->RemoteTimeout(), 60);
    session->SetRemotePingInterval(5);
    EXPECT_EQ(session->RemotePingInterval(), 30);
    session->SetProgressSteps(50);
    // The valid 50 comes first, so the result shows that 150 left the old value alone rather than
    // being cut down to a limit.
    session->SetProgressSteps(150);
    EXPECT_EQ(session->ProgressSteps(), 50);
}

TEST_F(SessionComponent, ARemoteSessionRaisesOneEngineErrorAndLeavesNoCoreSession) {
    auto session = NewSession("Remote");
    session->SetSessionType(TSessionType::stRemote);
    // Activating a session starts the default session first. It is started here so that its core
    // session is already in the count, and a difference could only come from the failed remote
    // one.
    DefaultSession->SetActive(true);
    const std::size_t coreSessions = GlobalEngine->Core().SessionCount();
    EXPECT_EQ(EngineCodeOf([&] { session->SetActive(true); }), ZELTRA_REMOTECONNECT);
    EXPECT_FALSE(session->Active());
    EXPECT_EQ(session->CoreSession(), nullptr);
    EXPECT_EQ(GlobalEngine->Core().SessionCount(), coreSessions);
}

// The declaration order matters: the session is destroyed before the server, and the server before
// its folder.
TEST_F(SessionComponent, ARemoteSessionLogsInToTheServerAndOutWhenItStops) {
    ostest::TempFolder folder;
    componenttest::TLoopbackServer loopback(folder.Path());
    auto session = NewSession("Remote");
    session->SetSessionType(TSessionType::stRemote);
    // The settings have to be in place before activation, since activating is what connects and
    // logs in.
    session->SetRemoteSettings(loopback.AdminSettings());
    session->SetActive(true);
    ASSERT_NE(session->CoreSession(), nullptr);
    EXPECT_TRUE(session->CoreSession()->Remote());
    EXPECT_TRUE(session->CoreSession()->RemoteConnection()->LoggedIn());
    EXPECT_TRUE(loopback.Program().ReadUntil("log info 6 Login").has_value());
    session->SetActive(false);
    EXPECT_TRUE(loopback.Program().ReadUntil("log info 7 Logout").has_value()) << "logged out";
}

// The handler comes first, then the dialog, and with neither the answer is false. The dialog
// counts its calls, so a count still at 1 proves that the handler answered alone.
TEST_F(SessionComponent, TheTablePasswordQuestionAsksTheHandlerElseTheDialogElseAnswersFalse) {
    auto session = NewSession("Passwords");
    session->SetActive(true);
    const TDataSession& core = *session->CoreSession();
    EXPECT_FALSE(core.DoPassword());

    int dialogs = 0;
    SetSessionPasswordDialog([&](TZELTRASession& asked) {
        EXPECT_EQ(&asked, session.get());
        ++dialogs;
        return true;
    });
    EXPECT_TRUE(core.DoPassword());
    session->OnPassword = [](TZELTRASession&, bool& continueAsking) { continueAsking = false; };
    EXPECT_FALSE(core.DoPassword());
    EXPECT_EQ(dialogs, 1);
    // The dialog is set outside the session and refers to locals of this test, so it must not
    // outlive it.
    SetSessionPasswordDialog({});

    std::string user, password;
    EXPECT_FALSE(session->AskRemoteLogin(user, password));
}

// Both databases use the same folder, yet opening by folder adds a second, temporary one. Stopping
// the session takes the count from 2 to 1: the temporary one is freed, the named one only closed.
TEST_F(SessionComponent, StoppingASessionFreesItsTemporaryDatabasesAndClosesTheOthers) {
    ostest::TempFolder folder;
    auto session = NewSession("Stopper");
    auto kept = std::make_unique<TZELTRADatabase>(session.get());
    kept->SetDatabaseName("Kept");
    kept->SetDirectory(folder.Path());
    kept->Open();
    TZELTRADatabase& temporary = session->OpenDatabase(folder.Path());
    EXPECT_TRUE(temporary.Temporary());
    EXPECT_EQ(session->DatabaseCount(), 2);

    // The reference named temporary is dead after this, so its absence is checked by looking up
    // the folder.
    session->SetActive(false);
    EXPECT_FALSE(kept->Connected());
    EXPECT_EQ(session->DatabaseCount(), 1);
    EXPECT_EQ(session->FindDatabase(folder.Path()), nullptr);
}

}  // namespace
}  // namespace zeltra
