#pragma once
// What the engine core needs of the database server: the server subsystem
// implements it and installs a factory, so a client engine carries no server.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/short_string.h"

namespace zeltra {

// Only handed on to the server's constructor; the engine keeps none of it.
struct TServerSettings {
    rtl::ShortString ServerName;
    rtl::ShortString ServerConfigPassword;
    rtl::ShortString ServerConfigFileName;
    rtl::ShortString ServerEncryptionPassword;
    bool ServerEncryptedOnly = false;
    int32_t ServerAdminThreadCacheSize = 0;
    int32_t ServerAdminPort = 0;
    rtl::ShortString ServerAdminAddress;
    int32_t ServerMainThreadCacheSize = 0;
    int32_t ServerMainPort = 0;
    rtl::ShortString ServerMainAddress;
    rtl::ShortString ServerDescription;
};

class TEngineServer {
public:
    virtual ~TEngineServer() = default;
    virtual void StartAdminServer() = 0;
    virtual void StartServer() = 0;
};

using TServerFactory = std::function<std::unique_ptr<TEngineServer>(const TServerSettings&)>;

}  // namespace zeltra
