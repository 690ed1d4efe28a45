#pragma once
// One TCP listener of the server: accepts connections on a thread of its own
// and serves each on a connection thread made by the factory.
//
// Invariant: the destructor stops accepting, closes every connection and
// joins every connection thread before it frees any of them, so no thread
// outlives what it uses. Threads whose connection ended are freed as new
// connections come.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/server/base_thread.h"
#include "engine/wire/wire_socket.h"

namespace zeltra {

class TServerListener {
public:
    using TThreadFactory = std::function<std::unique_ptr<TBaseThread>(TWireSocket)>;

    // An empty address listens on all addresses; port 0 takes a free one.
    // Raises std::system_error when it cannot listen.
    TServerListener(const std::string& address, uint16_t port, TThreadFactory factory);
    ~TServerListener();
    TServerListener(const TServerListener&) = delete;
    TServerListener& operator=(const TServerListener&) = delete;

    uint16_t Port() const { return socket_.Port(); }

private:
    void AcceptLoop();
    void FreeFinishedThreads();

    TListenSocket socket_;
    TThreadFactory factory_;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<std::unique_ptr<TBaseThread>> threads_;
    std::thread acceptor_;
};

}  // namespace zeltra
