#pragma once
// A server object on 127.0.0.1 (ephemeral port) in a fresh folder, serving
// that folder's "data" as the database "Data" to the user "bench" (password
// "pb") with every right, for the server's benchmarks and soak program.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/data_server.h"
#include "support/temp_folder.h"

namespace zeltra::bench {

class TLoopbackServer {
public:
    // The data folder exists before the server starts; maxConnections bounds the sessions.
    explicit TLoopbackServer(uint16_t maxConnections = 100);
    ~TLoopbackServer();

    const std::string& DataFolder() const { return data_; }
    uint16_t Port() { return server_->BoundMainPort(); }
    TDataServer& Server() { return *server_; }

private:
    ostest::TempFolder folder_;
    const std::string data_ = folder_ / "data";
    TDataEngine engine_;
    std::unique_ptr<TDataServer> server_;
};

}  // namespace zeltra::bench
