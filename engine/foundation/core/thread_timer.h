#pragma once
// A timer that needs no message loop: its handler runs on a thread of the
// timer's own. Invariants that callers rely on:
// - a stopped thread is joined before the timer forgets it (at the latest when
//   the timer is destroyed), so no handler call outlives the timer;
// - handler calls never overlap, even across the restart of the thread;
// - a handler may change or disable its own timer; it must not destroy it
//   (the thread cannot join itself, and the program stops).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/sync_objects.h"

namespace zeltra {

class TThreadTimer;

// Waits Interval milliseconds at a time on its event and calls the timer's
// handler at each time-out; the event, once signalled, ends it.
class TTimerThread {
public:
    TTimerThread(TThreadTimer& timer, int32_t interval);
    ~TTimerThread();  // stops and joins
    TTimerThread(const TTimerThread&) = delete;
    TTimerThread& operator=(const TTimerThread&) = delete;

    void Stop();
    // Waits for the thread to end; a no-op on the thread itself.
    void Join();
    bool IsCurrentThread() const { return Thread.get_id() == std::this_thread::get_id(); }
    bool Terminated() const { return terminated_.load(); }

private:
    void Execute();

    os::TEvent Event;
    TThreadTimer& Timer;
    int32_t Interval;
    std::atomic<bool> terminated_{false};
    std::thread Thread;  // last: starts once the fields above are ready
};

class TThreadTimer {
public:
    using THandler = std::function<void(TThreadTimer* sender)>;

    TThreadTimer() = default;
    ~TThreadTimer();
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    int32_t Interval() const;
    bool Enabled() const;
    bool HasThread() const;

    // Each change restarts the interval from zero.
    void SetEnabled(bool value);
    void SetInterval(int32_t milliseconds);
    void SetOnTimer(THandler handler);  // restarts even when unchanged

private:
    friend class TTimerThread;
    void UpdateTimer(std::unique_lock<std::mutex>& lock);
    void JoinRetired(std::unique_lock<std::mutex>& lock);
    // Runs on the calling timer thread; returns false when the handler failed.
    bool DoTimer(const TTimerThread& caller);

    mutable std::mutex mutex_;  // guards every field below
    std::condition_variable handlerDone_;
    int32_t interval_ = 1000;
    std::unique_ptr<TTimerThread> thread_;
    THandler onTimer_;
    bool enabled_ = false;
    bool handlerRunning_ = false;
    // Threads stopped from within their own handler; they end once the
    // handler returns and are joined by the next change or the destructor.
    std::vector<std::unique_ptr<TTimerThread>> retired_;
};

}  // namespace zeltra
