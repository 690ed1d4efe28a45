/*
 * Accepts connections on one thread and gives each a connection thread from the factory. The
 * accept loop adds to threads_ and, before each addition, drops those that have finished. Shutdown
 * ends the loop first, then the connections.
 */
#include "engine/server/server_listener.h"

#include <algorithm>
#include <chrono>

namespace zeltra {

TServerListener::TServerListener(const std::string& address, uint16_t port, TThreadFactory factory)
    : socket_(address.empty() ? "0.0.0.0" : address, port), factory_(std::move(factory)) {
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TServerListener::~TServerListener() {
    stopping_ = true;
    // Once the acceptor is joined, no thread can be added behind the loops below.
    acceptor_.join();
    std::lock_guard guard(lock_);
    // All are told to end before the first join, so they wind down together.
    for (auto& thread : threads_) thread->Terminate();
    for (auto& thread : threads_) thread->Join();
    threads_.clear();
}

void TServerListener::AcceptLoop() {
    using namespace std::chrono_literals;
    while (!stopping_) {
        // A short wait, so that a stop is seen soon after it is asked.
        std::optional<TWireSocket> accepted = socket_.Accept(50ms);
        if (!accepted) continue;
        // Called before lock_ is taken here, because it takes the same non-recursive mutex.
        FreeFinishedThreads();
        std::unique_ptr<TBaseThread> thread = factory_(std::move(*accepted));
        std::lock_guard guard(lock_);
        thread->Start();
        threads_.push_back(std::move(thread));
    }
}

void TServerListener::FreeFinishedThreads() {
    std::lock_guard guard(lock_);
    std::erase_if(threads_, [](const std::unique_ptr<TBaseThread>& thread) {
        if (!thread->Finished()) return false;
        thread->Join();
        return true;
    });
}

}  // namespace zeltra
