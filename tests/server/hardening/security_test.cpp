// The server program's safe forms, a row each: what an attacker or a
// careless setup would try, against the real program, and what it must get.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

namespace fs = std::filesystem;

// Each test drives a running server process over its wire ports, sometimes with messages framed by
// hand, and judges it by the reply code together with what is left behind: rows, files, log lines
// or an open connection. Connections are made to the fixture's mainPort and adminPort, while tests
// that need other settings start a second server in a temporary folder and stop it themselves. The
// helpers here read rows, try an append and wait for a log line, so that a test can show both that
// a request was refused and that the table kept its rows. The restart test replaces the fixture's
// process and ports, which later steps then use.
class Security : public HardenedServer {
protected:
    // Reads the program's output up to a line starting with prefix.
    bool Logged(const std::string& prefix) { return server->ReadUntil(prefix).has_value(); }

    // The whole reply is returned rather than checked here, since callers expect a refusal. The
    // body is complete, with position, record and trailing fields, so that a refusal can't be put
    // down to a malformed request.
    TReply AppendAs(TServedCursor& cursor, const std::vector<uint8_t>& record) {
        return cursor.Send(REQUEST_APPENDRECORD, [&](TMessageWriter& w) {
            cursor.WritePosition(w);
            w.WriteParam(record);
            w.WriteBool(false);
            w.WriteValue<int32_t>(0);
        });
    }

    // EXPECT is used because the fatal ASSERT macros need a function that returns void. On a
    // failed read the test is marked failed but goes on with whatever record came back.
    std::vector<uint8_t> FirstRecord(TServedCursor& cursor) {
        TFirstBlock first = ReadFirstBlock(cursor, 1);
        EXPECT_EQ(first.Code, 0);
        return std::move(first.Record);
    }

    // The block is read before State.Count is taken, so the count follows a fresh exchange with
    // the server and not an earlier one on this cursor.
    int32_t RowCount(TServedCursor& cursor) {
        FirstRecord(cursor);
        return cursor.State.Count;
    }
};

TEST_F(Security, PasswordsAreSettingsAndDefaultsAreWarnedOfAtStart) {
    // Lines holds the output read so far, which is why the start warnings can be looked for
    // without reading further.
    for (const std::string& line : server->Lines)
        EXPECT_EQ(line.find("default"), std::string::npos) << "no warning when every secret is set: " << line;

    ostest::TempFolder other;
    WriteSettings(other / "server.ini", other / "server", false);
    TStartedServer defaults = StartServer(other / "server.ini");
    ASSERT_NE(defaults.MainPort, 0);
    // The text is searched for anywhere in a line, so whatever the log puts before a message
    // doesn't matter.
    const auto warned = [&](const std::string& text) {
        return std::any_of(defaults.Process->Lines.begin(), defaults.Process->Lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(warned("The wire encryption password is empty or the default one"));
    EXPECT_TRUE(warned("The administrator \"Admin\" still has the default password"));
    EXPECT_EQ(defaults.Process->Stop(), 0);

    // The fixture's administrator password replaced the built-in one.
    TRemote remote(clientEngine, mainPort);
    ASSERT_EQ(remote.Connect().Code, 0);
    // The refused login and the good one share a connection, which works because a single refusal
    // leaves it open; the third in a row would close it.
    EXPECT_EQ(remote.Login("Admin", "Plinvet"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_EQ(remote.Login("Admin", kAdminPassword), 0);

    // The settings file is the one the fixture's server runs on, so the password option is the
    // sole difference that can stop the start. No line of output and a non-zero status together
    // show that it ended by itself.
    testing::TServerProcess onCommandLine({"--settings=" + settingsFile, "--encryption-password=x"});
    EXPECT_FALSE(onCommandLine.ReadLine().has_value()) << "a password on the command line starts nothing";
    EXPECT_NE(onCommandLine.Stop(), 0);
}

TEST_F(Security, HandlesArePerSession) {
    TOpenLeave own = OpenLeave();
    TOpenLeave others = OpenLeave("carol", "pc");
    // The message is well formed and sent by a logged-in session; what is wrong with it is that
    // the handle was given to the other session. The row count afterwards shows that the refusal
    // didn't free the cursor anyway.
    const TOutcome outcome = own.Database->remote.SendRaw(Framed(
        REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(others.Cursor->Handle); }));
    EXPECT_EQ(outcome, ZELTRA_REMOTEINVREQUEST) << Describe(outcome);
    EXPECT_EQ(RowCount(*others.Cursor), 3) << "the other session's cursor still serves it";
}

TEST_F(Security, SizesPastTheCapAreRefusedBeforeAnythingIsAllocated) {
    const auto remote = Connected();
    std::vector<uint8_t> huge = Framed(REQUEST_PING, nullptr);
    // The total in the header is overwritten with 8 more than the cap while the bytes sent stay
    // those of a short ping. The server therefore has to decide from the header, and it answers by
    // closing the connection instead of replying.
    rtl::StoreLE<int32_t>(huge.data() + wire_header::kTotal, static_cast<int32_t>(kMessageCap) + 8);
    EXPECT_EQ(remote->SendRaw(huge), kClosed);

    TOpenLeave open = OpenLeave();
    const TOutcome outcome =
        open.Database->remote.SendRaw(Framed(REQUEST_READFIRSTRECORDBLOCK, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(open.Cursor->Handle);
            // The largest int32 asks for 2147483647 records in a message that is itself tiny, so
            // the cap on message size doesn't catch it. Multiplied by a record size of even 2
            // bytes it would pass the int32 range. Here an error reply is expected, not a closed
            // connection.
            w.WriteValue<int32_t>(0x7FFFFFFF);
        }));
    EXPECT_EQ(outcome, ZELTRA_REMOTEUNKNOWN) << Describe(outcome);
    // TearDown checks the server's peak memory.
}

TEST_F(Security, AMessageBegunMustBeWholeWithinTheConnectTimeout) {
    // A server whose configuration holds a time-out the admin requests
    // would not lower this far (they keep at least a minute).
    ostest::TempFolder other;
    {
        // The configuration is written with the server's own classes, inside a block that ends
        // before the server starts, so that the engine, log and configuration objects are gone by
        // then.
        TDataEngine engine;
        TServerLog log(engine);
        TConfiguration configuration(log, engine);
        configuration.SetFileName(other / "server.scf");
        configuration.SetPassword("config secret");
        configuration.Load();
        TConfigSettings settings = configuration.GetSettings();
        settings.ConnectTimeout = 1;
        ASSERT_TRUE(configuration.SetSettings(settings));
        ASSERT_EQ(configuration.Save(), "");
    }
    // The path given here is that of the saved configuration without its .scf extension, so the
    // new server picks up the short time-out.
    WriteSettings(other / "server.ini", other / "server");
    TStartedServer quick = StartServer(other / "server.ini");
    ASSERT_NE(quick.MainPort, 0);

    const auto stalled = Stalled(quick.MainPort);
    EXPECT_TRUE(stalled->ClosedByServer()) << "a body that stalls is not waited for";

    const std::vector<uint8_t> begun = BegunMessage();

    TRemote trickling(clientEngine, quick.MainPort);
    // A byte at a time, each soon after the last: the deadline counts from the first.
    bool closed = false;
    for (int n = 0; n < 600 && !closed; ++n) {
        // The index n % 20 walks through bytes 0 to 19 and starts again, so begun must hold at
        // least 20 bytes. At 50 ms a step, 600 steps allow about 30 seconds before the loop gives
        // up.
        closed = !trickling.SendBytes(std::span(begun).subspan(static_cast<std::size_t>(n % 20), 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A send can still succeed just after the other end has closed, so the loop may run out
    // without seeing it; the second test asks the connection directly.
    EXPECT_TRUE(closed || trickling.ClosedByServer()) << "a trickled body is not waited for";
    EXPECT_EQ(quick.Process->Stop(), 0);
}

TEST_F(Security, FileNamesOfBackupsStayInTheDatabasesFolder) {
    TOpenLeave open = OpenLeave();
    const std::string absolute = folder / "absolute.bkp";
    // The names cover a step to the parent, an absolute path, a subfolder, and a plain name inside
    // the folder that already belongs to a table.
    for (const std::string& name :
         std::vector<std::string>{"../escaped.bkp", absolute, "sub/dir.bkp", "Leave.dat"}) {
        const TOutcome outcome = open.Database->remote.SendRaw(Framed(REQUEST_BACKUP, [&](TMessageWriter& w) {
            w.WriteValue<uint32_t>(open.Database->Handle);
            w.WriteText(name);
            w.WriteText("");
            w.WriteValue<uint8_t>(0);
            w.WriteValue<int32_t>(0);
            w.WriteBool(false);
            w.WriteBool(false);
        }));
        EXPECT_TRUE(kErrorReply.Holds(outcome)) << name << ": " << Describe(outcome);
    }
    // An error reply alone wouldn't show a file written before the refusal, so the places the
    // names lead to are looked at as well.
    EXPECT_FALSE(fs::exists(folder / "escaped.bkp"));
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_TRUE(fs::exists(dataFolder + "/Leave.dat")) << "the table's own file is untouched";
}

TEST_F(Security, EveryRequestChecksTheUsersRights) {
    TOpenLeave reader = OpenLeave("carol", "pc");
    const std::vector<uint8_t> record = FirstRecord(*reader.Cursor);
    EXPECT_EQ(AppendAs(*reader.Cursor, record).Code, ZELTRA_REMOTENOTAUTH);
    for (const uint16_t code :
         {REQUEST_ADDRECORDBLOCK, REQUEST_UPDATERECORDBLOCK, REQUEST_DELETERECORDBLOCK}) {
        // The body holds just the cursor's handle, and the answer must still be about rights, not
        // about a body that ends too soon.
        const TOutcome outcome = reader.Database->remote.SendRaw(
            Framed(code, [&](TMessageWriter& w) { w.WriteValue<uint32_t>(reader.Cursor->Handle); }));
        EXPECT_EQ(outcome, ZELTRA_REMOTENOTAUTH) << code << ": " << Describe(outcome);
    }
    EXPECT_EQ(reader.Cursor
                  ->Send(REQUEST_DELETERECORD,
                         [&](TMessageWriter& w) {
                             reader.Cursor->WritePosition(w);
                             w.WriteParam(record);
                             w.WriteBool(false);
                         })
                  .Code,
              ZELTRA_REMOTENOTAUTH);
    EXPECT_EQ(RowCount(*reader.Cursor), 3) << "nothing changed";

    // A right taken away holds at the next request of a session holding the database open.
    TOpenLeave writer = OpenLeave();
    // The writer's session is opened before this change; opened afterwards, it would test the
    // rights at opening instead.
    Administer(
        [](TAdminClient& a) { ASSERT_EQ(a.SetRights(REQUEST_MODIFYDBUSER, "Data", "bob", drRead), 0); });
    // The first record can still be read because drRead is kept, so the refusal falls on the
    // append alone.
    EXPECT_EQ(AppendAs(*writer.Cursor, FirstRecord(*writer.Cursor)).Code, ZELTRA_REMOTENOTAUTH);
    EXPECT_EQ(RowCount(*writer.Cursor), 3);
}

TEST_F(Security, SessionIDsCannotBeGuessed) {
    std::vector<std::unique_ptr<TRemote>> remotes;
    std::set<uint32_t> ids;
    for (int n = 0; n < 8; ++n) {
        // The remotes are kept in the vector so that the eight sessions are alive together when
        // their ids are compared.
        remotes.push_back(Connected());
        ids.insert(remotes.back()->SessionID);
    }
    EXPECT_EQ(ids.size(), 8u);
    EXPECT_FALSE(ids.contains(0));
    // The set is ordered, so the last id minus the first can't wrap below zero. Eight ids counted
    // up would span 7, far below the 1048576 asked for.
    EXPECT_GT(*ids.rbegin() - *ids.begin(), 1u << 20) << "ids spread over their range, not counted up";
    // A neighbour of a live id names no session to take over.
    TRemote guesser(clientEngine, mainPort);
    const uint32_t guess = *ids.begin() + 1;
    // The smallest id plus one could by chance be another live session, and then the check is
    // skipped.
    if (!ids.contains(guess)) {
        EXPECT_EQ(guesser.Reconnect(guess).Code, ZELTRA_REMOTECONNECT);
    }
}

// The identification and tag are the client's to choose: another user who
// sends a client's pair reaches an in-memory database of its own.
TEST_F(Security, AClientsMemoryTablesAreReachedOnlyAsItsUser) {
    Administer([](TAdminClient& a) { ASSERT_EQ(a.AddUser("eve", "pe", false), 0); });
    struct TMemoryClient {
        std::unique_ptr<TRemote> Remote;
        uint32_t Handle = 0;
    };
    const auto memoryOf = [&](const std::string& user, const std::string& password) {
        // Both users connect with the same identification and tag, which leaves the login as the
        // difference between them.
        TMemoryClient client{std::make_unique<TRemote>(clientEngine, mainPort, 4242, "HOST4242")};
        EXPECT_EQ(client.Remote->Connect().Code, 0);
        EXPECT_EQ(client.Remote->Login(user, password), 0);
        TReply opened = testing::OpenDatabase(*client.Remote, "MEMORY");
        EXPECT_EQ(opened.Code, 0) << user;
        client.Handle = opened.Params.ReadValue<uint32_t>();
        return client;
    };
    const auto tableNames = [](TRemote& remote, uint32_t database) {
        TReply reply = remote.Exchange(REQUEST_GETTABLENAMES,
                                       [&](TMessageWriter& w) { w.WriteValue<uint32_t>(database); });
        EXPECT_EQ(reply.Code, 0);
        std::set<std::string> names;
        // The reply holds a count and then that many names. Collecting them in a set makes the
        // comparisons independent of their order.
        for (auto count = reply.Params.ReadValue<int32_t>(); count > 0; --count)
            names.insert(reply.Params.ReadText());
        return names;
    };
    const auto create = [](TMemoryClient& client, const std::string& table) {
        const uint32_t statement = CreateStatement(*client.Remote, client.Handle);
        ASSERT_EQ(PrepareStatement(*client.Remote, statement, "CREATE TABLE " + table + " (A INTEGER)").Code,
                  0);
        ASSERT_EQ(ExecuteStatement(*client.Remote, statement), 0);
    };

    TMemoryClient owner = memoryOf("bob", "pw");
    create(owner, "Mine");
    TMemoryClient other = memoryOf("eve", "pe");
    EXPECT_EQ(tableNames(*other.Remote, other.Handle), std::set<std::string>{}) << "eve sees bob's tables";
    // Eve's table is made after hers were listed as empty, and bob's are listed again after it, so
    // the separation is checked in both directions.
    create(other, "Theirs");
    EXPECT_EQ(tableNames(*owner.Remote, owner.Handle), std::set<std::string>{"Mine"});

    // The owner's connection drops; its reconnect finds its tables where they were.
    const uint32_t session = owner.Remote->SessionID;
    owner.Remote->Drop();
    TRemote again(clientEngine, mainPort, 4242, "HOST4242");
    ASSERT_EQ(again.Reconnect(session).Code, 0);
    EXPECT_EQ(tableNames(again, owner.Handle), std::set<std::string>{"Mine"});
    EXPECT_EQ(tableNames(*other.Remote, other.Handle), std::set<std::string>{"Theirs"});
}

TEST_F(Security, NoPasswordIsReturnedOrLogged) {
    // The secrets enter by different ways: a new user's password, a refused login, a table
    // password that is also used in SQL, and a literal without its closing quote.
    const std::vector<std::string> secrets{"dave-Secret-77", "wrong-Secret-99", "table-Secret-55",
                                           "unended-Secret-33"};
    Administer([&](TAdminClient& a) {
        ASSERT_EQ(a.AddUser("dave", secrets[0], false), 0);
        ASSERT_EQ(a.SetRights(REQUEST_ADDDBUSER, "Data", "dave", drRead), 0);
        TReply user = a.Request(REQUEST_GETUSER, {"dave"});
        ASSERT_EQ(user.Code, 0);
        EXPECT_EQ(user.Params.ReadText(), "") << "the stored password is never returned";
    });
    {
        TRemote wrong(clientEngine, mainPort);
        ASSERT_EQ(wrong.Connect().Code, 0);
        EXPECT_EQ(wrong.Login("dave", secrets[1]), ZELTRA_REMOTEINVLOGIN);
    }
    TOpenLeave open = OpenLeave("dave", secrets[0]);
    TRemote& remote = open.Database->remote;
    EXPECT_EQ(remote.Exchange(REQUEST_ADDPASSWORD, [&](TMessageWriter& w) { w.WriteText(secrets[2]); }).Code,
              0);
    const uint32_t statement = CreateStatement(remote, open.Database->Handle);
    // Refused by the parser, the second also by the scanner: its literal never ends.
    for (const std::string& sql :
         {"CREATE TABLE Hidden (A INTEGER) ENCRYPTED WITH '" + secrets[2] + "' NO SUCH CLAUSE",
          "CREATE TABLE Hidden (A INTEGER) ENCRYPTED WITH '" + secrets[3]})
        EXPECT_EQ(PrepareStatement(remote, statement, sql).Code, ZELTRA_SQLPARSE) << sql;
    remote.Exchange(REQUEST_LOGOUT);
    // Reading up to the logout line brings the earlier output into Lines; without this wait the
    // search below could miss lines not yet read.
    ASSERT_TRUE(Logged("log info 7 Logout"));
    for (const std::string& line : server->Lines)
        for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(Security, ConfigurationSavesAreAtomicAndSurviveARestart) {
    Administer([](TAdminClient& a) {
        ASSERT_EQ(a.AddUser("erin", "pe", false), 0);
        ASSERT_EQ(a.AddUser("fred", "pf", false), 0);
    });
    EXPECT_TRUE(fs::exists(configFile + ".scf"));
    EXPECT_TRUE(fs::exists(configFile + ".scb")) << "the file before the last save is kept";
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "no temporary file is left";
    // Stop gives a wait status, so WIFEXITED tells a normal end from one by a signal before the
    // exit code is looked at.
    const int status = server->Stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    TStartedServer again = StartServer(settingsFile);
    ASSERT_NE(again.MainPort, 0);
    server = std::move(again.Process);
    mainPort = again.MainPort;
    adminPort = again.AdminPort;
    // The memory figure has to be taken again, since the earlier one belongs to the process that
    // was stopped.
    peakBefore = PeakResident();
    TRemote fred(clientEngine, mainPort);
    ASSERT_EQ(fred.Connect().Code, 0);
    // Fred was added last, so his login depends on the final save, not on the one before it.
    EXPECT_EQ(fred.Login("fred", "pf"), 0) << "the last change was saved whole";
}

TEST_F(Security, ThreeRefusedLoginsEndTheConnection) {
    TRemote main(clientEngine, mainPort);
    ASSERT_EQ(main.Connect().Code, 0);
    EXPECT_EQ(main.Login("bob", "guess 1"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_EQ(main.Login("bob", "guess 2"), ZELTRA_REMOTEINVLOGIN);
    // The third refusal is still answered with its code, and the close comes after it.
    EXPECT_EQ(main.Login("bob", "guess 3"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_TRUE(main.ClosedByServer());

    // The administration port is tried on its own, with a new connection and its own three
    // refusals.
    TAdminClient admin(clientEngine, adminPort);
    ASSERT_EQ(admin.Connect().Code, 0);
    EXPECT_EQ(admin.Login("Admin", "guess 1"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_EQ(admin.Login("Admin", "guess 2"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_EQ(admin.Login("Admin", "guess 3"), ZELTRA_REMOTEINVLOGIN);
    EXPECT_TRUE(admin.ClosedByServer());
}

}  // namespace
}  // namespace zeltra::hardening
