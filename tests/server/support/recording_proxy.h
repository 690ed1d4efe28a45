#pragma once
// A TCP proxy on 127.0.0.1 between a client and the server: it records every
// message the client sends, whole, and can cut connections: all of them at
// once, one right after a request of a given code has gone to the server,
// before its reply comes back, or one while such a request is on its way,
// before its last byte reached the server. It can also keep a request from
// the server while the connection stays open.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/wire/wire_socket.h"

namespace zeltra::testing {

class TRecordingProxy {
public:
    explicit TRecordingProxy(uint16_t serverPort);
    ~TRecordingProxy();

    uint16_t Port() const { return listener_.Port(); }
    // The messages clients sent, in order, with the connection they came on.
    struct TMessage {
        int Connection;
        std::vector<uint8_t> Bytes;
        uint16_t ClearCode() const;
    };
    std::vector<TMessage> Messages();
    // Waits (generous bound) until this many messages have gone through.
    bool WaitForMessages(std::size_t count);

    // The next request with this code reaches the server whole; its
    // connection is then cut and the reply dropped.
    void CutAfterRequest(uint16_t code);
    // The next request with this code is cut as soon as its header passed:
    // the server gets what came so far but never its last byte, and a
    // client still sending finds the connection closed. Recorded as far as
    // it came.
    void CutBeforeLastByte(uint16_t code);
    // Closes every open connection on both sides.
    void CutAll();
    // The next request with this code is recorded but never reaches the
    // server, which goes on waiting for it, as the client for its reply.
    void SwallowRequest(uint16_t code);

private:
    struct TLink {
        int Number;
        TWireSocket Client;
        TWireSocket Server;
        std::atomic<bool> DropReplies{false};
        std::thread ToServer;
        std::thread ToClient;
    };
    void Accept();
    void PumpToServer(TLink& link);
    void PumpToClient(TLink& link);
    // True when Pending begins a request to cut before its end, which it then was.
    bool CutBeforeEnd(TLink& link, const std::vector<uint8_t>& pending);

    uint16_t serverPort_;
    TListenSocket listener_{"127.0.0.1", 0};
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TMessage> messages_;
    std::optional<uint16_t> cutAfter_;
    std::optional<uint16_t> cutBefore_;
    std::optional<uint16_t> swallow_;
    std::vector<std::unique_ptr<TLink>> links_;
    std::thread acceptor_;
};

}  // namespace zeltra::testing
