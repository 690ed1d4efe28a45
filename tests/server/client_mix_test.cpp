// Thirty-two clients at once against one server object on the loopback, a
// bounded mix of everything a server does at the same time: navigation,
// edits, locks and SQL over the wire; configuration changes, dead-session
// sweeps and scheduled-event runs on the server's side. Then the same mix
// once more with the server shut down in the middle of it while an event
// runs: every connection ends, every thread is joined, and nothing is used
// after it was freed. Run by scripts/tsan under ThreadSanitizer; the
// sanitizer build runs it too. Nothing here waits on time: each step waits
// for the state it needs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/server/scheduled_events.h"
#include "server/support/served_cursors.h"

namespace zeltra {
namespace {

using namespace servedtest;

constexpr int kClients = 32;
constexpr int kRounds = 3;
// The second mix goes on until the shutdown ends it; this only bounds it.
constexpr int kMaxRoundsUntilShutdown = 1000;
constexpr int kMaxEventRequests = 100000;

struct TRefused : std::runtime_error {
    explicit TRefused(uint16_t code)
        : std::runtime_error("refused with " + std::to_string(code)), Code(code) {}
    uint16_t Code;
};

TReply Must(TReply reply) {
    if (reply.Code != 0) throw TRefused(reply.Code);
    return reply;
}

enum class TRole { Navigation, Edits, Locks, Sql, AdminChanges, SweepTicks, EventRuns, Search };
constexpr int kRoles = 8;

// The roles that call the server object rather than send requests.
bool OnServerSide(int number) {
    const auto role = static_cast<TRole>(number % kRoles);
    return role == TRole::AdminChanges || role == TRole::SweepTicks || role == TRole::EventRuns;
}

class ClientMix : public ServerCursors {
protected:
    void SetUp() override {
        ServerCursors::SetUp();
        TConfiguration& configuration = server->Configuration();
        configuration.AddUser("mix", TConfigUser{.Password = "pm", .MaxConnections = 4 * kClients});
        configuration.AddDatabaseUser("Data", "mix", kAllRights);
        configuration.AddEvent("Tick", Schedule(TEventRunType::Hourly, clock.Now()));
        engine.SetServerScheduledEventHook([this](const rtl::ShortString& name, bool& completed) {
            completed = true;
            if (name.view() == "Shutdown") RunUntilShutdown();
        });
        // A template of Leave's record for every edit.
        std::unique_ptr<TDataCursor> leave = LocalCursor("Leave");
        cursortest::TImage image(*leave);
        leave->InitRecord(image.data());
        leaveImage = image.bytes();
        nameOffset = leave->FieldDefs()[0].Offset();
        port = Port();
    }

    static TEventSchedule Schedule(TEventRunType runType, rtl::TDateTime now) {
        TEventSchedule schedule;
        schedule.RunType = static_cast<uint8_t>(runType);
        schedule.StartDate = static_cast<int>(now) - 1;
        schedule.EndDate = static_cast<int>(now) + 400;
        schedule.StartTime = 0;
        schedule.EndTime = rtl::EncodeTime(23, 59, 59, 999);
        schedule.Months.fill(1);
        schedule.Days.fill(1);
        return schedule;
    }

    // ---- One client ------------------------------------------------------------------
    struct TClient {
        TClient(uint16_t port, int number)
            : remote(engine, port, static_cast<uint32_t>(1000 + number), "MIX" + std::to_string(number)) {
            Must(remote.Connect());
            if (remote.Login("mix", "pm") != 0) throw std::runtime_error("login refused");
            database = Must(remote.Exchange(REQUEST_OPENDATADIR, [](TMessageWriter& w) {
                           w.WriteText("Data");
                           w.WriteBool(false);
                       })).Params.ReadValue<uint32_t>();
        }
        uint32_t NewCursor(const std::string& table) {
            const uint32_t cursor = Must(remote.Exchange(REQUEST_CREATECURSOR, [&](TMessageWriter& w) {
                                        w.WriteValue(database);
                                    })).Params.ReadValue<uint32_t>();
            Must(remote.Exchange(REQUEST_OPENCURSOR, [&](TMessageWriter& w) {
                w.WriteValue(cursor);
                w.WriteText(table);
                w.WriteBool(false);
                w.WriteBool(false);
            }));
            return cursor;
        }
        // The state every positioned request starts from: the first record.
        TCursorState ToBegin(uint32_t cursor) {
            TReply reply =
                Must(remote.Exchange(REQUEST_SETTOBEGIN, [&](TMessageWriter& w) { w.WriteValue(cursor); }));
            return ReadState(reply.Params);
        }
        static void Position(TMessageWriter& w, uint32_t cursor, const TCursorState& state) {
            w.WriteValue(cursor);
            w.WriteParam(state.Bookmark);
            w.WriteBool(state.Bof);
            w.WriteBool(state.Eof);
        }
        // The next record's image; empty at the end.
        std::vector<uint8_t> Next(uint32_t cursor, TCursorState& state) {
            TReply reply = Must(remote.Exchange(REQUEST_GETNEXTRECORD, [&](TMessageWriter& w) {
                Position(w, cursor, state);
                w.WriteValue<int32_t>(1);
            }));
            const auto result = reply.Params.ReadValue<uint16_t>();
            state = ReadState(reply.Params);
            const std::span<const uint8_t> image = reply.Params.ReadParam();
            return result == 0 ? std::vector<uint8_t>(image.begin(), image.end()) : std::vector<uint8_t>{};
        }
        int32_t Sql(const std::string& sql) {
            const uint32_t statement = Must(remote.Exchange(REQUEST_CREATESTMT, [&](TMessageWriter& w) {
                                           w.WriteValue(database);
                                       })).Params.ReadValue<uint32_t>();
            Must(remote.Exchange(REQUEST_PREPARESTMT, [&](TMessageWriter& w) {
                w.WriteValue(statement);
                w.WriteValue<int32_t>(static_cast<int32_t>(sql.size()));
                w.WriteText(sql);
                w.WriteBool(false);
                w.WriteValue<int32_t>(-1);
                w.WriteValue<int32_t>(1);
                w.WriteValue<int32_t>(1);
            }));
            TReply executed = Must(remote.Exchange(REQUEST_EXECUTESTMT, [&](TMessageWriter& w) {
                w.WriteValue(statement);
                w.WriteValue<int16_t>(0);
                for (int flag = 0; flag < 4; ++flag) w.WriteBool(false);
            }));
            executed.Params.ReadValue<double>();
            const int32_t rows = executed.Params.ReadValue<int32_t>();
            Must(remote.Exchange(REQUEST_FREESTMT, [&](TMessageWriter& w) { w.WriteValue(statement); }));
            return rows;
        }

        TDataEngine engine;
        TRemote remote;
        uint32_t database = 0;
    };

    // ---- The roles, one round each ----------------------------------------------------
    void Navigate(TClient& client) {
        const uint32_t cursor = client.NewCursor("Entry");
        TCursorState state = client.ToBegin(cursor);
        for (int record = 0; record < 20; ++record) ASSERT_FALSE(client.Next(cursor, state).empty());
        Must(client.remote.Exchange(REQUEST_SETTOEND, [&](TMessageWriter& w) { w.WriteValue(cursor); }));
        Must(client.remote.Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue(cursor); }));
    }

    // A row of the client's own appended over a cursor, then changed and deleted by statements.
    void Edit(TClient& client, int number, int round) {
        const uint32_t cursor = client.NewCursor("Leave");
        TCursorState state = client.ToBegin(cursor);
        std::vector<uint8_t> image = leaveImage;
        const std::string name = "M" + std::to_string(number) + "R" + std::to_string(round);
        image[nameOffset] = 1;  // not NULL
        std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(nameOffset) + 1);
        Must(client.remote.Exchange(REQUEST_APPENDRECORD, [&](TMessageWriter& w) {
            TClient::Position(w, cursor, state);
            w.WriteParam(image);
            w.WriteBool(true);
            w.WriteValue<int32_t>(0);
        }));
        EXPECT_EQ(client.Sql("UPDATE Leave SET Days = " + std::to_string(round + 2) + " WHERE Name = '" +
                             name + "'"),
                  1);
        EXPECT_EQ(client.Sql("DELETE FROM Leave WHERE Name = '" + name + "'"), 1);
        Must(client.remote.Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue(cursor); }));
    }

    void Lock(TClient& client, int number) {
        const uint32_t cursor = client.NewCursor("Absence");
        for (uint16_t code : {REQUEST_LOCKSEMAPHORE, REQUEST_UNLOCKSEMAPHORE})
            Must(client.remote.Exchange(code, [&](TMessageWriter& w) {
                w.WriteValue(cursor);
                w.WriteValue<int32_t>(number);
            }));
        // A table lock another client holds is an answer too.
        TReply locked =
            client.remote.Exchange(REQUEST_LOCKTABLE, [&](TMessageWriter& w) { w.WriteValue(cursor); });
        if (locked.Code == 0)
            Must(client.remote.Exchange(REQUEST_UNLOCKTABLE,
                                        [&](TMessageWriter& w) { w.WriteValue(cursor); }));
        Must(client.remote.Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue(cursor); }));
    }

    void Sql(TClient& client, int number) {
        const std::string name =
            "E" + std::string(4 - std::to_string(number + 1).size(), '0') + std::to_string(number + 1);
        EXPECT_EQ(client.Sql("UPDATE Entry SET Days = Days WHERE Name = '" + name + "'"), 1);
        client.Sql("SELECT COUNT(*) FROM Entry WHERE Days > 10");
    }

    // What a host does to the server object beside the wire: under the guard,
    // so the shutdown never frees the server under a call.
    template <typename Action>
    void OnServer(Action&& action) {
        std::shared_lock guard(serverGuard);
        if (server) action(*server);
    }

    void ChangeConfiguration(int number) {
        OnServer([&](TDataServer& served) {
            const std::string user = "temp" + std::to_string(number);
            served.Configuration().AddUser(user, TConfigUser{.Password = "pt"});
            TConfigSettings settings = served.Configuration().GetSettings();
            settings.MaxDeadSessions = static_cast<uint16_t>(32 + number);
            settings.DeadSessionInterval = 0;
            served.Configuration().SetSettings(settings);
            served.Configuration().DeleteUser(user);
        });
    }

    // A session left behind by a dropped connection, then a sweep.
    void Sweep(int number) {
        TDataEngine engine;
        TRemote dropped(engine, port, static_cast<uint32_t>(5000 + number));
        Must(dropped.Connect());
        dropped.Login("mix", "pm");
        dropped.Drop();
        OnServer([](TDataServer& served) { served.RemoveDeadSessions(); });
    }

    void RunEvents() {
        OnServer([&](TDataServer& served) {
            clock.Advance(3600);
            served.CheckScheduledEvents();
        });
    }

    void Search(TClient& client) {
        const uint32_t cursor = client.NewCursor("Entry");
        TCursorState state = client.ToBegin(cursor);
        client.Next(cursor, state);
        Must(client.remote.Exchange(REQUEST_SETTORECNO, [&](TMessageWriter& w) {
            w.WriteValue(cursor);
            w.WriteValue<int32_t>(300);
        }));
        Must(client.remote.Exchange(REQUEST_FREECURSOR, [&](TMessageWriter& w) { w.WriteValue(cursor); }));
    }

    void Round(TClient& client, int number, int round) {
        switch (static_cast<TRole>(number % kRoles)) {
            case TRole::Navigation:
                Navigate(client);
                break;
            case TRole::Edits:
                Edit(client, number, round);
                break;
            case TRole::Locks:
                Lock(client, number);
                break;
            case TRole::Sql:
                Sql(client, number);
                break;
            case TRole::AdminChanges:
                ChangeConfiguration(number);
                break;
            case TRole::SweepTicks:
                Sweep(number);
                break;
            case TRole::EventRuns:
                RunEvents();
                break;
            case TRole::Search:
                Search(client);
                break;
        }
    }

    // ---- The event that runs across the shutdown ----------------------------------------
    // Started before the shutdown, it serves requests until the shutdown closes its connection.
    void RunUntilShutdown() {
        TDataEngine engine;
        TRemote remote(engine, port, 9999);
        Must(remote.Connect());
        remote.Login("mix", "pm");
        {
            std::unique_lock guard(eventLock);
            eventStarted = true;
            eventChanged.notify_all();
            eventChanged.wait(guard, [&] { return shutdownBegun; });
        }
        try {
            for (int request = 0; request < kMaxEventRequests; ++request)
                Must(remote.Exchange(REQUEST_GETDATETIME));
        } catch (const std::exception&) {
            eventEndedByShutdown = true;
        }
    }

    std::vector<uint8_t> leaveImage;
    std::size_t nameOffset = 0;
    uint16_t port = 0;
    std::shared_mutex serverGuard;
    std::mutex eventLock;
    std::condition_variable eventChanged;
    bool eventStarted = false;
    bool shutdownBegun = false;
    std::atomic<bool> eventEndedByShutdown{false};
    std::atomic<bool> stopping{false};
};

TEST_F(ClientMix, ThirtyTwoClientsMixEverythingAServerDoes) {
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int number = 0; number < kClients; ++number)
        clients.emplace_back([&, number] {
            try {
                TClient client(port, number);
                for (int round = 0; round < kRounds; ++round) Round(client, number, round);
            } catch (const std::exception& error) {
                ++failures;
                ADD_FAILURE() << "client " << number << ": " << error.what();
            }
        });
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(failures.load(), 0);
    server->ScheduledEvents().WaitForRuns();
    EXPECT_TRUE(ostest::WaitUntil([&] { return server->GetConnectedSessionCount() == 0; }))
        << "every client's connection has ended";
    // The Leave rows the edits added were all deleted again.
    cursortest::TDatabase served(dataFolder);
    std::unique_ptr<TDataCursor> leave = served.NewCursor("Leave");
    leave->OpenCursor();
    EXPECT_EQ(leave->GetRecordCount(), 3);
}

// The mix's SQL role alone, many times over: sessions of one server process
// updating and querying one table at once wait for each other's locks and
// each get a result table of their own; none is ever refused.
TEST_F(ClientMix, SeveralSessionsRunTheSameStatementsOnOneTableWithoutRefusal) {
    constexpr int kSessions = 6;
    constexpr int kPairs = 40;
    std::vector<std::thread> clients;
    for (int number = 0; number < kSessions; ++number)
        clients.emplace_back([&, number] {
            try {
                TClient client(port, number);
                for (int pair = 0; pair < kPairs; ++pair) Sql(client, number);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "session " << number << ": " << error.what();
            }
        });
    for (std::thread& client : clients) client.join();
}

TEST_F(ClientMix, AShutdownInTheMiddleOfTheMixWithAnEventRunningEndsEveryConnection) {
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    std::mutex startLock;
    std::condition_variable allStarted;
    std::vector<std::thread> clients;
    for (int number = 0; number < kClients; ++number)
        clients.emplace_back([&, number] {
            std::unique_ptr<TClient> client;
            try {
                client = std::make_unique<TClient>(port, number);
                for (int round = 0; round < kMaxRoundsUntilShutdown; ++round) {
                    // Calls on the server object wait for the shutdown rather than meet it.
                    if (OnServerSide(number) && (stopping || round >= kRounds)) break;
                    Round(*client, number, round);
                    if (round == 0) {
                        std::lock_guard guard(startLock);
                        ++started;
                        allStarted.notify_all();
                    }
                }
            } catch (const std::exception&) {
                // The shutdown closed the connection in the middle of a request.
            }
            ++ended;
            std::lock_guard guard(startLock);
            if (started < kClients) ++started;  // a client that could not begin counts as begun
            allStarted.notify_all();
        });
    {
        std::unique_lock guard(startLock);
        allStarted.wait(guard, [&] { return started >= kClients; });
    }
    // An event that is running when the shutdown begins.
    server->Configuration().AddEvent("Shutdown", Schedule(TEventRunType::Once, clock.Now()));
    server->CheckScheduledEvents();
    {
        std::unique_lock guard(eventLock);
        eventChanged.wait(guard, [&] { return eventStarted; });
        shutdownBegun = true;
        eventChanged.notify_all();
    }
    stopping = true;
    {
        std::unique_lock guard(serverGuard);
        server.reset();
    }
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(ended.load(), kClients);
    EXPECT_TRUE(eventEndedByShutdown) << "the event ran until the shutdown closed its connection";
}

}  // namespace
}  // namespace zeltra
