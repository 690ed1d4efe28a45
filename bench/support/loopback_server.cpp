/*
 * Brings up a server ready for logins in its constructor: folder and engine mode first, then
 * limits, user, database and rights, and the start last. The destructor takes it down.
 */
#include "support/loopback_server.h"

#include <filesystem>

#include "server/support/loopback_settings.h"

namespace zeltra::bench {

TLoopbackServer::TLoopbackServer(uint16_t maxConnections) {
    std::filesystem::create_directories(data_);
    engine_.IsServer = true;
    server_ = std::make_unique<TDataServer>(engine_, testing::LoopbackServerSettings(folder_.Path()));
    TConfigSettings configSettings;
    configSettings.DeadSessionInterval = 0;
    configSettings.MaxConnections = maxConnections;
    (void)server_->Configuration().SetSettings(configSettings);
    // The user gets the server's own limit, so one login can hold as many sessions as
    // maxConnections.
    server_->Configuration().AddUser("bench",
                                     TConfigUser{.Password = "pb", .MaxConnections = maxConnections});
    server_->Configuration().AddDatabase("Data", "", data_);
    server_->Configuration().AddDatabaseUser("Data", "bench", kAllRights);
    server_->StartServer();
}

TLoopbackServer::~TLoopbackServer() {
    // Ends the server while its engine and folder still exist.
    server_.reset();
}

}  // namespace zeltra::bench
