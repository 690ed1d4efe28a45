/*
 * Sets up real TCP connections within one process and puts raw bytes on them, so that wire tests
 * can play either side. A pair is made by connecting to a short-lived listener. Tests then send
 * whole messages or hand-made headers through one end and can check that the other end closes. A
 * failed setup throws, while a failed send is recorded as a test failure.
 */
#include "wire/support/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "engine/wire/wire_format.h"

namespace zeltra::testing {

using namespace std::chrono_literals;

// Port 0 lets the system pick a free port. Connecting before Accept works on one thread because
// the listening socket queues the connection. The listener closes on return, which leaves the
// accepted connection open.
TLoopbackPair MakeLoopbackPair() {
    TListenSocket listener("127.0.0.1", 0);
    int error = 0;
    std::optional<TWireSocket> client = ConnectWireSocket("127.0.0.1", listener.Port(), error);
    if (!client) throw std::runtime_error("no loopback connection");
    std::optional<TWireSocket> server = listener.Accept(60s);
    if (!server) throw std::runtime_error("loopback connection not accepted");
    return TLoopbackPair{std::move(*client), std::move(*server)};
}

// One SendBuf may take only part of the bytes, so the loop goes on from where it stopped.
// ASSERT_GT leaves only this function: the caller runs on after a failure.
void SendAll(TWireSocket& socket, std::span<const uint8_t> bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t done = socket.SendBuf(bytes.data() + sent, bytes.size() - sent);
        ASSERT_GT(done, 0u) << "the peer went away";
        sent += done;
    }
}

// Total and payload length are separate arguments, so a test can announce sizes that disagree or
// that no body backs.
std::vector<uint8_t> RawHeader(const TMD5Digest& digest, int32_t total, uint8_t compression, uint16_t code,
                               int32_t payloadLength) {
    std::vector<uint8_t> bytes(wire_header::kSize);
    WriteWireHeader({digest, total, compression, code, payloadLength}, bytes);
    return bytes;
}

// A receive of 0 bytes is the sign of a closed connection. The one-second waits let the loop look
// at its 60-second deadline even when nothing arrives.
bool PeerCloses(TWireSocket& socket) {
    uint8_t scratch[4096];
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
        if (!socket.WaitForData(1s)) continue;
        if (socket.ReceiveBuf(scratch, sizeof scratch) == 0) return true;
    }
    return false;
}

}  // namespace zeltra::testing
