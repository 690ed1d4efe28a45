// What a remote session asks and tells its program, against the server
// program with the test's server procedures: a reply held back past
// the time-out asks the core session's time-out handler, also after a
// callback, and the session component's remote events fire with their
// arguments, its live remote settings reach the connection and its login
// handler lives as long as the login. The server holds a reply back until
// the test releases it (or a proxy keeps the client's answer from it), so
// the time-out has come first whatever the machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/remote/remote_procedure.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/wire/remote_connection.h"
#include "platform/rtl/endian.h"
#include "server/support/loopback_settings.h"
#include "server/support/procedure_host.h"
#include "server/support/recording_proxy.h"
#include "server/support/remote_client.h"
#include "server/support/served_tables.h"
#include "server/support/server_fixture.h"
#include "server/support/statement_runs.h"
#include "support/engine_error_code.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

// A reply waits long enough for a loaded machine; only a held one times out.
constexpr uint16_t kPatientSeconds = 300;
constexpr uint16_t kHeldSeconds = 1;

class RemoteSessionEvents : public ::testing::Test {
protected:
    void SetUp() override {
        StartComponents();
        std::filesystem::create_directories(folder / "data");
        testing::TStartedProgram started = testing::StartProcedureHost(folder.Path());
        host = std::move(started.Process);
        port = started.MainPort;
    }
    void TearDown() override {
        GlobalEngine->SetActive(false);
        GlobalEngine->ResetDefaults();
    }

    // Hold (number) on the session's server, under the short wait; 0 when
    // its reply came, else the engine error's code. The hold is released
    // afterwards in any case, and the session waits patiently again.
    uint16_t CallHeld(TDataSession& session, int32_t number) {
        session.SetRemoteTimeout(kHeldSeconds);
        TParamBlock in = testing::IntParams({number});
        const uint16_t code =
            ostest::EngineErrorCodeOf([&] { CallServerProcedure(session, "Hold", in.View()); });
        Release(number);
        session.SetRemoteTimeout(kPatientSeconds);
        return code;
    }
    // A request of the session is served: the server session is there for it.
    static void ExpectServed(TDataSession& session) {
        TParamBlock in = testing::IntParams({21});
        TParamBlock out = CallServerProcedure(session, "Double", in.View());
        EXPECT_EQ(rtl::LoadLE<int32_t>(out.Buffer.data() + out.Definitions[0].Offset() + 1), 42);
    }
    void Release(int32_t number) { std::ofstream(folder / ("release-" + std::to_string(number))); }
    // The component made remote as bob, through the proxy at proxyPort, and activated.
    static void Activate(TZELTRASession& session, uint16_t proxyPort, TSessionRemoteSettings remote = {}) {
        session.SetSessionName("Heard");
        session.SetSessionType(TSessionType::stRemote);
        remote.EncryptionPassword = testing::kWirePassword;
        remote.Port = proxyPort;
        session.SetRemoteSettings(remote);
        session.SetActive(true);
    }

    ostest::TempFolder folder;
    std::unique_ptr<testing::TServerProcess> host;
    uint16_t port = 0;
};

TEST_F(RemoteSessionEvents, AReplyPastTheTimeOutAsksTheHandlerWhichMayWaitOnOrEndTheConnection) {
    struct TRow {
        const char* Name;
        // The handler's answer; none: no handler.
        std::optional<bool> StayConnected;
        uint16_t Code;
    };
    const TRow rows[] = {
        {"no handler", std::nullopt, ZELTRA_REMOTECOMMLOST},
        {"keep waiting", true, 0},
        {"give up", false, ZELTRA_REMOTECOMMLOST},
    };
    int32_t number = 0;
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        ++number;
        TDataEngine clientEngine;
        TDataSession& session = LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = port});
        int asked = 0;
        if (row.StayConnected) {
            session.SetRemoteTimeoutEvent([&, number](bool& stayConnected) {
                EXPECT_FALSE(stayConnected) << "the question starts with no";
                ++asked;
                // Waiting on, the held reply is let go: it comes in the next wait or a later one.
                if (*row.StayConnected) Release(number);
                stayConnected = *row.StayConnected;
            });
        }
        EXPECT_EQ(CallHeld(session, number), row.Code);
        // Waiting on may take more than one wait; giving up takes one.
        if (row.StayConnected) {
            EXPECT_TRUE(*row.StayConnected ? asked >= 1 : asked == 1) << "asked " << asked;
        }
        EXPECT_EQ(session.RemoteConnection()->Connected(), row.Code == 0);
        // The session goes on: the next request takes the server session back.
        ExpectServed(session);
        session.RemoteConnection()->Logout();
        clientEngine.FreeSession(&session);
    }
}

// A client that gave up a reconnect still waiting for the session's held
// connection to end sends the next one. The older one gives way at once,
// while the connection is still held: left waiting, it would take the
// session from the newer one, whose client would lose it.
TEST_F(RemoteSessionEvents, AReconnectGivenUpWhileTheOldConnectionIsHeldGivesWayToTheNewerOne) {
    const int32_t number = 1;
    TDataEngine clientEngine;
    TDataSession& session = LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = port});
    session.SetRemoteTimeoutEvent([](bool& stayConnected) { stayConnected = false; });
    session.SetRemoteTimeout(kHeldSeconds);
    TParamBlock held = testing::IntParams({number});
    EXPECT_EQ(ostest::EngineErrorCodeOf([&] { CallServerProcedure(session, "Hold", held.View()); }),
              ZELTRA_REMOTECOMMLOST);
    session.SetRemoteTimeout(kPatientSeconds);

    // Both as the session's own client; the server may take them in either order.
    const uint32_t sessionID = session.RemoteConnection()->SessionID();
    testing::TRemote first(clientEngine, port, RemoteClientTag(), RemoteClientText());
    testing::TRemote second(clientEngine, port, RemoteClientTag(), RemoteClientText());
    auto reconnect = [&](testing::TRemote& remote) {
        return std::async(std::launch::async, [&remote, sessionID] {
            uint16_t code = 0;
            const uint16_t lost = ostest::EngineErrorCodeOf([&] { code = remote.Reconnect(sessionID).Code; });
            return lost != 0 ? lost : code;
        });
    };
    std::future<uint16_t> firstCode = reconnect(first);
    std::future<uint16_t> secondCode = reconnect(second);
    // Nothing can take the session while the hold lasts: the first answer is the older one's way given.
    std::future<uint16_t>* answered = nullptr;
    while (answered == nullptr) {
        for (std::future<uint16_t>* code : {&firstCode, &secondCode}) {
            if (code->wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) answered = code;
        }
    }
    EXPECT_EQ(answered->get(), ZELTRA_REMOTECONNECT);
    Release(number);
    EXPECT_EQ((answered == &firstCode ? secondCode : firstCode).get(), 0)
        << "the newer one takes the session";

    // The session goes on for its own connection too.
    ExpectServed(session);
    session.RemoteConnection()->Logout();
    clientEngine.FreeSession(&session);
}

// Each event of the session component is heard with the arguments it
// gives, while the component's remote session does what sets it off.
TEST_F(RemoteSessionEvents, TheSessionComponentsRemoteEventsFireWithTheirArguments) {
    testing::TRecordingProxy proxy(port);
    TZELTRASession session(nullptr);
    session.SetRemoteTrace(true);
    Activate(session, proxy.Port(), {.User = "bob", .Password = "pw"});
    TZELTRADatabase database(nullptr);
    database.SetSessionName("Heard");
    database.SetDatabaseName("Work");
    database.SetRemoteDatabase("Data");

    using THeard = std::vector<std::string>;
    auto openDatabase = [&] {
        const uint16_t code = ostest::EngineErrorCodeOf([&] { database.Open(); });
        return code == 0 ? std::string("opened") : "error " + std::to_string(code);
    };
    // The percent done at the start and at the end of each message; the
    // steps between depend on how the bytes arrive.
    auto hearProgress = [&](THeard& heard) {
        return [&session, &heard](TZELTRASession& sender, int32_t numBytes, uint16_t percentDone) {
            EXPECT_EQ(&sender, &session);
            if (percentDone != 0 && percentDone != 100) return;
            const std::string line =
                (numBytes == 0 ? "0 bytes " : "some bytes ") + std::to_string(percentDone);
            if (heard.empty() || heard.back() != line) heard.push_back(line);
        };
    };
    struct TRow {
        const char* Event;
        std::function<void(THeard& heard)> Listen;
        std::function<std::string()> Act;
        THeard Expected;
    };
    const std::vector<TRow> rows{
        {"OnRemoteSendProgress",
         [&](THeard& heard) { session.OnRemoteSendProgress = hearProgress(heard); },
         openDatabase,
         {"0 bytes 0", "some bytes 100", "opened"}},
        {"OnRemoteReceiveProgress",
         [&](THeard& heard) { session.OnRemoteReceiveProgress = hearProgress(heard); },
         openDatabase,
         {"0 bytes 0", "some bytes 100", "opened"}},
        {"OnRemoteTrace",
         [&](THeard& heard) {
             session.OnRemoteTrace = [&](TZELTRASession& sender, const TTraceRecord& record) {
                 EXPECT_EQ(&sender, &session);
                 EXPECT_EQ(record.RemoteUser.str(), "bob");
                 EXPECT_EQ(record.RemotePort, proxy.Port());
                 if (record.EventType == TTraceEventType::Request)
                     heard.push_back("request " + std::to_string(record.RequestCode) + " " +
                                     record.RequestName.str());
                 else if (record.EventType == TTraceEventType::Reply)
                     heard.push_back("reply " + std::to_string(record.ReplyCode));
             };
         },
         openDatabase,
         {"request 60 REQUEST_OPENDATADIR", "reply 0", "opened"}},
        {"OnRemoteReconnect",
         [&](THeard& heard) {
             session.OnRemoteReconnect = [&](TZELTRASession& sender, bool& continueReconnect,
                                             bool& stopAsking) {
                 EXPECT_EQ(&sender, &session);
                 heard.push_back("continue " + std::to_string(continueReconnect) + ", stop asking " +
                                 std::to_string(stopAsking));
             };
         },
         [&] {
             // The request reaches the server, its reply never the client.
             proxy.CutAfterRequest(REQUEST_OPENDATADIR);
             return openDatabase();
         },
         {"continue 1, stop asking 0", "error " + std::to_string(ZELTRA_REMOTECOMMLOST)}},
        {"OnRemoteProcedureProgress",
         [&](THeard& heard) {
             session.OnRemoteProcedureProgress = [&](TZELTRASession& sender, const std::string& status,
                                                     uint16_t percentDone, bool& abort) {
                 EXPECT_EQ(&sender, &session);
                 heard.push_back(status + " " + std::to_string(percentDone) + ", abort " +
                                 std::to_string(abort));
                 abort = true;
             };
         },
         [&] {
             TParamBlock in = testing::IntParams({21});
             TParamBlock out = CallServerProcedure(*session.CoreSession(), "Double", in.View());
             return std::to_string(rtl::LoadLE<int32_t>(out.Buffer.data() + out.Definitions[0].Offset() + 1));
         },
         {"half 50, abort 0", "-1"}},
        {"OnRemoteTimeout",
         [&](THeard& heard) {
             session.OnRemoteTimeout = [&](TZELTRASession& sender, bool& stayConnected) {
                 EXPECT_EQ(&sender, &session);
                 if (heard.empty()) heard.push_back("stay connected " + std::to_string(stayConnected));
                 Release(1);
                 stayConnected = true;
             };
         },
         [&] { return "code " + std::to_string(CallHeld(*session.CoreSession(), 1)); },
         {"stay connected 0", "code 0"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Event);
        THeard heard;
        row.Listen(heard);
        const std::string result = row.Act();
        session.OnRemoteSendProgress = nullptr;
        session.OnRemoteReceiveProgress = nullptr;
        session.OnRemoteTrace = nullptr;
        session.OnRemoteReconnect = nullptr;
        session.OnRemoteProcedureProgress = nullptr;
        session.OnRemoteTimeout = nullptr;
        heard.push_back(result);
        EXPECT_EQ(heard, row.Expected);
        database.Close();
    }
}

// The live remote settings of an active session reach its connection at
// once: the next request goes with the new compression level and is traced,
// and the keep-alive starts and takes the new interval, without a new
// activation.
TEST_F(RemoteSessionEvents, LiveRemoteSettingsReachTheConnectedSessionAtOnce) {
    testing::TRecordingProxy proxy(port);
    TZELTRASession session(nullptr);
    Activate(session, proxy.Port(), {.User = "bob", .Password = "pw"});
    TRemoteConnection& connection = *session.CoreSession()->RemoteConnection();
    TZELTRADatabase database(nullptr);
    database.SetSessionName("Heard");
    database.SetDatabaseName("Work");
    database.SetRemoteDatabase("Data");
    auto lastOpenRequest = [&] {
        const auto messages = proxy.Messages();
        const auto last = std::find_if(messages.rbegin(), messages.rend(), [](const auto& message) {
            return message.ClearCode() == REQUEST_OPENDATADIR;
        });
        return last == messages.rend() ? std::vector<uint8_t>() : last->Bytes;
    };

    session.SetRemoteCompression(6);
    std::vector<std::string> traced;
    session.OnRemoteTrace = [&](TZELTRASession&, const TTraceRecord& record) {
        if (record.EventType == TTraceEventType::Request)
            traced.push_back(record.RequestName.str() + " at level " + std::to_string(record.Compression));
    };
    session.SetRemoteTrace(true);
    database.Open();
    database.Close();
    // A payload this small goes uncompressed, with the sender's level in the tens digit.
    const std::vector<uint8_t> request = lastOpenRequest();
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(request[wire_header::kCompression], 60);
    EXPECT_EQ(traced, (std::vector<std::string>{"REQUEST_OPENDATADIR at level 6",
                                                "REQUEST_CLOSEDATADIR at level 6"}));
    // Off again, at once: the pings below are not heard.
    session.SetRemoteTrace(false);
    session.OnRemoteTrace = nullptr;

    // The core's own interval, below the component's least, so that pings come soon.
    session.CoreSession()->SetRemotePingInterval(1);
    const std::size_t before = proxy.Messages().size();
    session.SetRemotePing(true);
    ASSERT_TRUE(proxy.WaitForMessages(before + 1)) << "no ping came";
    EXPECT_EQ(proxy.Messages()[before].ClearCode(), REQUEST_PING);
    session.SetRemotePingInterval(45);
    EXPECT_EQ(connection.PingInterval(), 45);
}

// The component answers the login question only while its session logs in:
// afterwards the core session keeps no handler of a login that ended, done
// or refused.
TEST_F(RemoteSessionEvents, TheLoginHandlerIsHeldOnlyWhileTheLoginRuns) {
    TZELTRASession session(nullptr);
    int asked = 0;
    session.OnRemoteLogin = [&](TZELTRASession&, std::string& user, std::string& password, bool&) {
        ++asked;
        user = "bob";
        password = "pw";
    };
    Activate(session, port);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(session.CoreSession()->RemoteConnection()->Events().Login);

    TDataEngine clientEngine;
    TDataSession& refused = *clientEngine.CreateSession<TDataSession>();
    refused.RemotePort = port;
    refused.RemoteEncryptionPassword = testing::kWirePassword;
    refused.SetRemote(true);
    const uint16_t code = ostest::EngineErrorCodeOf([&] {
        refused.RemoteLogin([](std::string& user, std::string& password) {
            user = "bob";
            password = "wrong";
            return true;
        });
    });
    EXPECT_EQ(code, ZELTRA_REMOTEINVLOGIN);
    EXPECT_FALSE(refused.RemoteConnection()->Events().Login);
    clientEngine.FreeSession(&refused);
}

// A wait for the reply that follows a callback the client served (a
// statement's progress) ends like the first wait of the request when its
// time-out handler gives up: the connection ends with 11276, and the next
// request takes the server session back.
TEST_F(RemoteSessionEvents, ATimeOutGivenUpAfterAServedCallbackEndsTheConnectionWith11276) {
    cursortest::StartedEngine();
    testing::MakeEntryTable(folder / "data", 20);
    testing::TRecordingProxy proxy(port);
    TDataEngine clientEngine;
    TDataSession& session =
        LoggedInSession(*clientEngine.CreateSession<TDataSession>(), {.Port = proxy.Port()});
    TDataDirectory& data = session.OpenDataDirectory("Data", "", false, false);
    {
        TQueryStatement statement(data);
        int reports = 0;
        statement.SetQueryProgressCallback({.Code = [&](void*, int32_t, bool&) { ++reports; }});
        int asked = 0;
        session.SetRemoteTimeoutEvent([&](bool& stayConnected) {
            ++asked;
            stayConnected = false;
        });
        statement.Prepare("SELECT * FROM Entry WHERE Days > 3", 1, 1);
        // The answer to the first progress never reaches the server, which goes on waiting for it.
        proxy.SwallowRequest(REQUEST_CALLBACKRESPONSE);
        session.SetRemoteTimeout(kHeldSeconds);
        TDataCursor* result = nullptr;
        std::string plan;
        const uint16_t code = ostest::EngineErrorCodeOf(
            [&] { statement.Execute(result, {}, false, plan, true, false, false); });
        EXPECT_EQ(code, ZELTRA_REMOTECOMMLOST);
        EXPECT_EQ(reports, 1);
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(session.RemoteConnection()->Connected());

        session.SetRemoteTimeout(kPatientSeconds);
        ASSERT_TRUE(statement.Execute(result, {}, false, plan, true, false, false));
        int32_t rows = 0;
        std::vector<uint8_t> record(result->RecordSize());
        result->SetToBegin();
        while (result->GetNextRecord(record.data()) == 0) ++rows;
        int32_t expected = 0;
        for (int32_t n = 1; n <= 20; ++n) expected += n * 37 % 50 > 3;
        EXPECT_EQ(rows, expected);
        EXPECT_TRUE(session.RemoteConnection()->Connected());
    }
    session.CloseDataDirectory(&data);
    session.RemoteConnection()->Logout();
    clientEngine.FreeSession(&session);
}

}  // namespace
}  // namespace zeltra
