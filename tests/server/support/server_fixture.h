#pragma once
// A server object on 127.0.0.1 (ephemeral ports) in a fresh folder, under a
// clock the test moves, with the texts of its log entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/data_server.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/trace_record.h"
#include "platform/rtl/clock.h"
#include "server/support/loopback_settings.h"
#include "server/support/remote_client.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace zeltra {

// A clock the test moves by hand.
class TManualClock : public rtl::TClock {
public:
    rtl::TDateTime Now() const override { return now_.load(); }
    void Advance(int seconds) { now_ = now_.load() + seconds / 86400.0; }

private:
    std::atomic<rtl::TDateTime> now_{46000.5};
};

// Where and as whom a remote session logs in. Requests, where given,
// collects the codes of what the session asks of the server, from its trace.
struct TRemoteLogin {
    uint16_t Port = 0;
    std::string User = "bob";
    std::string Password = "pw";
    bool Encryption = false;
    std::vector<uint16_t>* Requests = nullptr;
};

// The session made remote and logged in with the test servers' wire password.
inline TDataSession& LoggedInSession(TDataSession& session, const TRemoteLogin& login) {
    session.RemotePort = login.Port;
    session.RemoteUser = login.User;
    session.RemotePassword = login.Password;
    session.RemoteEncryptionPassword = testing::kWirePassword;
    if (login.Encryption) session.RemoteEncryption = true;
    if (login.Requests != nullptr) {
        session.SetRemoteTraceEvent([requests = login.Requests](const TTraceRecord& record) {
            if (record.EventType == TTraceEventType::Request) requests->push_back(record.RequestCode);
        });
        session.SetRemoteTrace(true);
    }
    session.SetRemote(true);
    session.RemoteLogin(nullptr);
    return session;
}

class DataServer : public ::testing::Test {
protected:
    DataServer() {
        rtl::SetClock(&clock);
        engine.IsServer = true;
        engine.SetServerLogEventHook([this](const TServerLogRecord& record) {
            std::lock_guard guard(lock);
            messages.emplace_back(reinterpret_cast<const char*>(record.data() + log_record::kMessage + 1),
                                  record[log_record::kMessage]);
            changed.notify_all();
        });
    }
    ~DataServer() override {
        server.reset();
        rtl::SetClock(nullptr);
    }

    // The sweep runs only when a test calls it.
    void Start(TConfigSettings configSettings = {}, bool listen = true) {
        configSettings.DeadSessionInterval = 0;
        settings = testing::LoopbackServerSettings(folder.Path(), settings);
        server = std::make_unique<TDataServer>(engine, settings);
        ASSERT_FALSE(server->Configuration().SetSettings(configSettings).SaveError.size());
        TConfigUser user{.Password = "pw", .MaxConnections = 2};
        server->Configuration().AddUser("bob", user);
        if (listen) server->StartServer();
    }

    uint16_t Port() { return server->BoundMainPort(); }

    // Waits (generous bound) for a log entry with this text.
    bool WaitForMessage(const std::string& message, std::size_t count = 1) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] {
            return std::count(messages.begin(), messages.end(), message) >=
                   static_cast<std::ptrdiff_t>(count);
        });
    }

    // A session of the user whose connection then ended: its ID.
    uint32_t DeadSession(const std::string& user, const std::string& password, uint32_t tag = 4711) {
        testing::TRemote remote(clientEngine, Port(), tag);
        EXPECT_EQ(remote.Connect().Code, 0);
        EXPECT_EQ(remote.Login(user, password), 0);
        remote.Drop();
        EXPECT_TRUE(WaitUntil([&] { return server->GetConnectedSessionCount() == 0; }));
        return remote.SessionID;
    }

    // Waits (generous bound) until the server's state says so.
    static bool WaitUntil(const std::function<bool()>& condition) { return ostest::WaitUntil(condition); }

    std::size_t Count(const std::string& message) {
        std::lock_guard guard(lock);
        return std::count(messages.begin(), messages.end(), message);
    }

    std::vector<uint32_t> SessionIDs() {
        std::vector<uint32_t> ids;
        TSessionInfo info;
        for (int32_t number = 1; server->GetSessionInfo(number, info); ++number)
            ids.push_back(info.SessionID);
        return ids;
    }

    TManualClock clock;
    TDataEngine engine;
    TDataEngine clientEngine;
    ostest::TempFolder folder;
    TDataServerSettings settings;
    std::unique_ptr<TDataServer> server;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> messages;
};

}  // namespace zeltra
