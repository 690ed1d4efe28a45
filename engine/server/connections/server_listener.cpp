#include "engine/server/connections/server_listener.h"

#include <algorithm>
#include <chrono>

namespace zeltra {

TServerListener::TServerListener(const std::string& address, uint16_t port, int32_t threadCacheSize,
                                 TThreadFactory factory)
    : socket_(address.empty() ? "0.0.0.0" : address, port),
      threadCacheSize_(threadCacheSize),
      factory_(std::move(factory)) {
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TServerListener::~TServerListener() {
    stopping_ = true;
    acceptor_.join();
    std::lock_guard guard(lock_);
    for (auto& thread : threads_) thread->Terminate();
    for (auto& thread : threads_) thread->Join();
    threads_.clear();
}

void TServerListener::AcceptLoop() {
    using namespace std::chrono_literals;
    while (!stopping_) {
        // A short wait, so that a stop is seen soon after it is asked.
        std::optional<TWireSocket> accepted = socket_.Accept(50ms);
        // Also while no connection comes: an ended connection's thread holds
        // its socket's descriptor until it is freed.
        FreeFinishedThreads();
        if (accepted) Serve(std::move(*accepted));
    }
}

void TServerListener::Serve(TWireSocket socket) {
    std::lock_guard guard(lock_);
    for (auto& thread : threads_) {
        if (thread->Reuse(socket)) {
            --waiting_;
            return;
        }
    }
    std::unique_ptr<TBaseThread> thread = factory_(std::move(socket));
    // Counted before it starts: its client may be served before Start returns.
    ++made_;
    thread->Start([this](TBaseThread&) { return KeepForReuse(); });
    threads_.push_back(std::move(thread));
}

bool TServerListener::KeepForReuse() {
    int32_t waiting = waiting_.load();
    do {
        if (stopping_ || waiting >= threadCacheSize_) return false;
    } while (!waiting_.compare_exchange_weak(waiting, waiting + 1));
    return true;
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
