#include "engine/foundation/core/thread_timer.h"

#include <utility>

namespace zeltra {

TTimerThread::TTimerThread(TThreadTimer& timer, int32_t interval)
    : Timer(timer), Interval(interval), Thread([this] { Execute(); }) {}

TTimerThread::~TTimerThread() {
    Stop();
    Join();
}

void TTimerThread::Stop() {
    terminated_ = true;
    Event.Signal();
}

void TTimerThread::Join() {
    if (Thread.joinable() && !IsCurrentThread()) Thread.join();
}

void TTimerThread::Execute() {
    // The interval is counted from the end of the previous handler call.
    while (!terminated_) {
        // Windows-style wait: a negative interval is a very long (or endless) wait.
        if (Event.Wait(static_cast<uint32_t>(Interval))) break;
        if (!Timer.DoTimer(*this)) break;
    }
}

TThreadTimer::~TThreadTimer() {
    std::unique_lock lock(mutex_);
    enabled_ = false;
    UpdateTimer(lock);
    JoinRetired(lock);
}

int32_t TThreadTimer::Interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

bool TThreadTimer::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

bool TThreadTimer::HasThread() const {
    std::lock_guard lock(mutex_);
    return thread_ != nullptr;
}

void TThreadTimer::SetEnabled(bool value) {
    std::unique_lock lock(mutex_);
    if (value == enabled_) return;
    enabled_ = value;
    UpdateTimer(lock);
}

void TThreadTimer::SetInterval(int32_t milliseconds) {
    std::unique_lock lock(mutex_);
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    UpdateTimer(lock);
}

void TThreadTimer::SetOnTimer(THandler handler) {
    std::unique_lock lock(mutex_);
    onTimer_ = std::move(handler);
    UpdateTimer(lock);
}

void TThreadTimer::UpdateTimer(std::unique_lock<std::mutex>& lock) {
    // The new thread first: when it cannot be started, the running one stays.
    // It cannot call the handler before this lock is released.
    std::unique_ptr<TTimerThread> fresh;
    if (interval_ != 0 && enabled_ && onTimer_) fresh = std::make_unique<TTimerThread>(*this, interval_);
    std::unique_ptr<TTimerThread> old = std::exchange(thread_, std::move(fresh));
    if (!old) return;
    old->Stop();
    handlerDone_.notify_all();  // a thread waiting for its turn must see that it ended
    if (old->IsCurrentThread()) {
        retired_.push_back(std::move(old));
        // Threads this handler retired on earlier ticks have ended: join them
        // now, so a handler that changes its timer on every tick leaves one behind.
        JoinRetired(lock);
        return;
    }
    // The old thread may be waiting for this lock (its handler's turn, or a
    // handler changing this timer): join it with the lock released.
    lock.unlock();
    old.reset();
    lock.lock();
    JoinRetired(lock);
}

void TThreadTimer::JoinRetired(std::unique_lock<std::mutex>& lock) {
    std::vector<std::unique_ptr<TTimerThread>> joinable;
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->IsCurrentThread()) {
            ++it;
        } else {
            joinable.push_back(std::move(*it));
            it = retired_.erase(it);
        }
    }
    if (joinable.empty()) return;
    lock.unlock();
    joinable.clear();
    lock.lock();
}

bool TThreadTimer::DoTimer(const TTimerThread& caller) {
    THandler handler;
    {
        std::unique_lock lock(mutex_);
        // A handler still running on a thread stopped from within it keeps
        // its turn; this thread waits, or ends if it is stopped meanwhile.
        handlerDone_.wait(lock, [&] { return !handlerRunning_ || caller.Terminated(); });
        if (caller.Terminated() || !onTimer_) return true;
        handler = onTimer_;  // a copy: the handler may replace the timer's own
        handlerRunning_ = true;
    }
    bool succeeded = true;
    try {
        handler(this);
    } catch (...) {
        // Nothing can catch it on this thread; as on a failed wait, the timer
        // stays quiet until one of its settings changes.
        succeeded = false;
    }
    {
        std::lock_guard lock(mutex_);
        handlerRunning_ = false;
    }
    handlerDone_.notify_all();
    return succeeded;
}

}  // namespace zeltra
