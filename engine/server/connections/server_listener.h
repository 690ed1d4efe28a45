#pragma once
// One TCP listener of the server: accepts connections on a thread of its own
// and serves each on a connection thread made by the factory.
//
// Invariant: the destructor stops accepting, closes every connection and
// joins every connection thread before it frees any of them, so no thread
// outlives what it uses. Up to the thread cache size of the threads whose
// connection ended wait to serve the next connections; the others end and
// are freed as new connections come.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/server/connections/base_thread.h"
#include "engine/wire/wire_socket.h"

namespace zeltra {

class TServerListener {
public:
    using TThreadFactory = std::function<std::unique_ptr<TBaseThread>(TWireSocket)>;

    // An empty address listens on all addresses; port 0 takes a free one.
    // Raises std::system_error when it cannot listen.
    TServerListener(const std::string& address, uint16_t port, int32_t threadCacheSize,
                    TThreadFactory factory);
    ~TServerListener();
    TServerListener(const TServerListener&) = delete;
    TServerListener& operator=(const TServerListener&) = delete;

    uint16_t Port() const { return socket_.Port(); }
    // Threads made so far, and those now waiting for a connection.
    int32_t ThreadsMade() const { return made_.load(); }
    int32_t ThreadsWaiting() const { return waiting_.load(); }

private:
    void AcceptLoop();
    void FreeFinishedThreads();
    // A connection thread's question when its connection has ended.
    bool KeepForReuse();
    // Hands the connection to a waiting thread, else to a new one.
    void Serve(TWireSocket socket);

    TListenSocket socket_;
    const int32_t threadCacheSize_;
    TThreadFactory factory_;
    std::atomic<int32_t> made_{0};
    std::atomic<int32_t> waiting_{0};
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::vector<std::unique_ptr<TBaseThread>> threads_;
    std::thread acceptor_;
};

}  // namespace zeltra
