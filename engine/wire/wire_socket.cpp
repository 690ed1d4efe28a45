/*
 * Opens, accepts and drives blocking TCP connections over POSIX sockets. ConnectWireSocket and
 * TListenSocket::Accept both hand a fresh descriptor to a TWireSocket, which owns it from then on.
 * Receives and sends retry after a signal; when they otherwise end without moving bytes they go
 * through Lost, which records the error and calls Close. Close only shuts the connection down, and
 * the descriptor stays open until the socket is destroyed or assigned over.
 */
#include "engine/wire/wire_socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace zeltra {
namespace {

// Polls until ready or the time is up; a signal does not cut the wait short.
bool PollFor(int handle, short events, std::chrono::milliseconds wait) {
    // A fixed deadline keeps repeated signals from stretching the wait: with 250 ms asked and a
    // signal after 100 ms, the next poll gets about 150 ms.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd entry{.fd = handle, .events = events, .revents = 0};
        // A negative timeout would make poll wait without limit, so a deadline already passed is
        // polled with 0, which still reports a ready socket.
        const int result = ::poll(&entry, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (result > 0) return true;
        if (result == 0) return false;
        if (errno != EINTR) return true;  // let the next call report the failure
    }
}

// Turns off Nagle's algorithm, so small messages leave without waiting for earlier ones to be
// acknowledged. A failure is ignored, since the connection works without it.
void SetNoDelay(int handle) {
    const int on = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// The source is left disconnected with handle -1, so its destructor closes nothing.
TWireSocket::TWireSocket(TWireSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      connected_(other.connected_.exchange(false)),
      lastError_(other.lastError_) {}

TWireSocket& TWireSocket::operator=(TWireSocket&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        connected_ = other.connected_.exchange(false);
        lastError_ = other.lastError_;
    }
    return *this;
}

TWireSocket::~TWireSocket() {
    if (handle_ >= 0) ::close(handle_);
}

bool TWireSocket::WaitForData(std::chrono::milliseconds wait) const {
    return IsConnected() && PollFor(handle_, POLLIN, wait);
}

void TWireSocket::Lost(int error) {
    lastError_ = error;
    Close();
}

std::size_t TWireSocket::ReceiveBuf(void* buffer, std::size_t count) {
    if (!IsConnected()) return 0;
    for (;;) {
        const ssize_t received = ::recv(handle_, buffer, count, 0);
        if (received > 0) return static_cast<std::size_t>(received);
        if (received < 0 && errno == EINTR) continue;
        // A result of 0 is the peer's orderly close and is recorded as error 0. Asking for 0 bytes
        // gives the same result, so count must be above 0.
        Lost(received < 0 ? errno : 0);
        return 0;
    }
}

std::size_t TWireSocket::SendBuf(const void* buffer, std::size_t count) {
    if (!IsConnected()) return 0;
    for (;;) {
        const ssize_t sent = ::send(handle_, buffer, count, MSG_NOSIGNAL);
        // The kernel may take only part of the buffer; the caller sends the rest with another
        // call.
        if (sent > 0) return static_cast<std::size_t>(sent);
        if (sent < 0 && errno == EINTR) continue;
        Lost(sent < 0 ? errno : 0);
        return 0;
    }
}

void TWireSocket::Close() {
    // The exchange lets only the first of several callers shut down. handle_ stays as it is
    // because another thread may still be using it in poll or recv.
    if (connected_.exchange(false) && handle_ >= 0) ::shutdown(handle_, SHUT_RDWR);
}

std::string TWireSocket::RemoteAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (handle_ < 0 || ::getpeername(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return {};
    return text;
}

std::optional<TWireSocket> ConnectWireSocket(const std::string& address, int32_t port, int& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0) {
        // The codes getaddrinfo returns are not errno values, so a failed lookup is reported as
        // this one.
        error = EHOSTUNREACH;
        return std::nullopt;
    }
    error = ECONNREFUSED;
    std::optional<TWireSocket> connected;
    // Addresses are tried in the resolver's order until one connects. error keeps the last failure
    // and has meaning only when no socket is returned.
    for (addrinfo* entry = found; entry != nullptr && !connected; entry = entry->ai_next) {
        const int handle = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (handle < 0) {
            error = errno;
            continue;
        }
        if (::connect(handle, entry->ai_addr, entry->ai_addrlen) != 0) {
            error = errno;
            ::close(handle);
            continue;
        }
        SetNoDelay(handle);
        connected.emplace(handle);
    }
    ::freeaddrinfo(found);
    return connected;
}

TListenSocket::TListenSocket(const std::string& address, uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
        throw std::system_error(EINVAL, std::generic_category(), "listen address " + address);
    handle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
    const int on = 1;
    ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t length = sizeof local;
    // getsockname writes the bound address back into local, so a requested port 0 becomes the port
    // really taken.
    if (::bind(handle_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::listen(handle_, 16) != 0 ||
        ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        // close may change errno, so it is saved first. The destructor does not run when the
        // constructor throws, hence the close here.
        const int error = errno;
        ::close(handle_);
        throw std::system_error(error, std::generic_category(), "listen");
    }
    port_ = ntohs(local.sin_port);
}

TListenSocket::~TListenSocket() {
    ::close(handle_);
}

std::optional<TWireSocket> TListenSocket::Accept(std::chrono::milliseconds wait) {
    if (!PollFor(handle_, POLLIN, wait)) return std::nullopt;
    const int handle = ::accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle < 0) return std::nullopt;
    SetNoDelay(handle);
    return TWireSocket(handle);
}

}  // namespace zeltra
