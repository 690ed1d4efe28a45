#pragma once
// What a connection thread and a server session need of the server object:
// its settings, its log, its wire key and its session list. The server
// object implements it; tests give a small host of their own.
#include <chrono>
#include <cstdint>

#include "engine/foundation/crypto/md5.h"

namespace zeltra {

class TBaseSession;
class TDataEngine;
struct TLogEntry;

class IServerHost {
public:
    virtual ~IServerHost() = default;
    virtual TDataEngine& Engine() = 0;
    // The configuration's ConnectTimeout: how long a connection may stay
    // silent, and how long one message may take from its first byte.
    virtual std::chrono::milliseconds ConnectTimeout() = 0;
    // The largest message taken or sent, before and after inflating.
    virtual uint32_t MaxMessageSize() = 0;
    // The key every connection keys its own cipher with.
    virtual const TMD5Digest& WireKey() = 0;
    virtual void WriteLog(const TLogEntry& entry) = 0;
    // The session's connection has ended: a logged-in session stays
    // detached for a reconnect, any other is removed and freed.
    virtual void ReleaseSession(TBaseSession& session) = 0;
};

}  // namespace zeltra
