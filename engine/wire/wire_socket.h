#pragma once
// A connected TCP socket in blocking mode, as both sides use it: readiness
// waits, receives and sends of at most what is asked, and a close that any
// thread may call while another waits on the socket.
//
// Invariants: the descriptor is closed only by the destructor, so a thread
// blocked in a wait never finds it reused; Close shuts the connection down,
// which wakes such a thread at once. Sends never raise SIGPIPE.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zeltra {

class TWireSocket {
public:
    TWireSocket() = default;
    explicit TWireSocket(int handle) : handle_(handle), connected_(handle >= 0) {}
    TWireSocket(TWireSocket&& other) noexcept;
    TWireSocket& operator=(TWireSocket&& other) noexcept;
    ~TWireSocket();

    bool IsConnected() const { return connected_.load(); }
    // True when bytes can be read, or the peer has closed, within the time.
    bool WaitForData(std::chrono::milliseconds wait) const;
    // Bytes received, at most count; 0 when the connection is gone (the
    // socket then counts as disconnected).
    std::size_t ReceiveBuf(void* buffer, std::size_t count);
    // Bytes sent, at most count; 0 when the connection is gone.
    std::size_t SendBuf(const void* buffer, std::size_t count);
    void Close();
    // The peer's numeric address ("127.0.0.1"); empty when unknown.
    std::string RemoteAddress() const;
    // The socket error of the last failed call (errno), for the engine's record.
    int LastError() const { return lastError_; }

private:
    void Lost(int error);

    int handle_ = -1;
    std::atomic<bool> connected_{false};
    int lastError_ = 0;
};

// A connection to address (numeric, or a host name) and port; none with the
// socket error in error when it cannot be opened.
std::optional<TWireSocket> ConnectWireSocket(const std::string& address, int32_t port, int& error);

// A listening socket, for the server's listeners and for tests.
class TListenSocket {
public:
    // Port 0 takes an ephemeral port; raises std::system_error when it cannot listen.
    TListenSocket(const std::string& address, uint16_t port);
    ~TListenSocket();
    TListenSocket(const TListenSocket&) = delete;
    TListenSocket& operator=(const TListenSocket&) = delete;

    uint16_t Port() const { return port_; }
    // The next connection, or none when nothing came within the time.
    std::optional<TWireSocket> Accept(std::chrono::milliseconds wait);

private:
    int handle_ = -1;
    uint16_t port_ = 0;
};

}  // namespace zeltra
