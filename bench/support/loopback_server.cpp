#include "support/loopback_server.h"

#include <filesystem>

#include "server/support/remote_client.h"

namespace zeltra::bench {

TLoopbackServer::TLoopbackServer(uint16_t maxConnections) {
    std::filesystem::create_directories(data_);
    engine_.IsServer = true;
    TDataServerSettings settings;
    settings.MainAddress = "127.0.0.1";
    settings.MainPort = 0;
    settings.AdminAddress = "127.0.0.1";
    settings.AdminPort = 0;
    settings.ConfigFileName = folder_ / "server";
    settings.ConfigPassword = "config secret";
    settings.EncryptionPassword = testing::kWirePassword;
    settings.Administrator.Password = "admin secret";
    server_ = std::make_unique<TDataServer>(engine_, settings);
    TConfigSettings configSettings;
    configSettings.DeadSessionInterval = 0;
    configSettings.MaxConnections = maxConnections;
    (void)server_->Configuration().SetSettings(configSettings);
    server_->Configuration().AddUser("bench",
                                     TConfigUser{.Password = "pb", .MaxConnections = maxConnections});
    server_->Configuration().AddDatabase("Data", "", data_);
    server_->Configuration().AddDatabaseUser("Data", "bench", kAllRights);
    server_->StartServer();
}

TLoopbackServer::~TLoopbackServer() {
    server_.reset();
}

}  // namespace zeltra::bench
