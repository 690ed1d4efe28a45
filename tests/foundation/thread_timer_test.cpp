#include "engine/foundation/core/thread_timer.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace zeltra {
namespace {

// Only a safety net: every wait below ends on an event long before.
constexpr uint32_t kSafetyMs = 120'000;

// Spins (no sleeping) until the condition holds or the safety net runs out.
template <typename Condition>
bool SpinUntil(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSafetyMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(ThreadTimer, RunsAThreadOnlyWhenEnabledWithHandlerAndInterval) {
    auto handler = [](TThreadTimer*) {};
    struct Case {
        bool Enabled, Handler;
        int32_t Interval;
        bool Runs;
    };
    for (Case c : {Case{false, true, 10, false}, Case{true, false, 10, false}, Case{true, true, 0, false},
                   Case{true, true, 10, true}}) {
        SCOPED_TRACE(::testing::Message() << c.Enabled << c.Handler << c.Interval);
        TThreadTimer timer;
        EXPECT_EQ(timer.Interval(), 1000);
        EXPECT_FALSE(timer.Enabled());
        timer.SetInterval(c.Interval);
        timer.SetEnabled(c.Enabled);
        if (c.Handler) timer.SetOnTimer(handler);
        EXPECT_EQ(timer.HasThread(), c.Runs);
    }
}

TEST(ThreadTimer, SettingTheHandlerOfAnEnabledTimerStartsIt) {
    os::TEvent fired;
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetEnabled(true);
    EXPECT_FALSE(timer.HasThread());
    TThreadTimer* sender = nullptr;
    timer.SetOnTimer([&](TThreadTimer* s) {
        sender = s;
        fired.Signal();
    });
    EXPECT_TRUE(timer.HasThread());
    ASSERT_TRUE(fired.Wait(kSafetyMs));
    timer.SetEnabled(false);  // joined: sender is settled
    EXPECT_EQ(sender, &timer);
    EXPECT_FALSE(timer.HasThread());
}

TEST(ThreadTimer, AChangedIntervalRestartsTheWait) {
    os::TEvent fired;
    TThreadTimer timer;
    timer.SetInterval(3'600'000);  // an hour: would never fire during the test
    timer.SetOnTimer([&](TThreadTimer*) { fired.Signal(); });
    timer.SetEnabled(true);
    timer.SetInterval(1);
    EXPECT_TRUE(fired.Wait(kSafetyMs));
}

TEST(ThreadTimer, HandlerCallsNeverOverlapAcrossRestarts) {
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> calls{0};
    TThreadTimer::THandler handler = [&](TThreadTimer* sender) {
        if (++inside > 1) overlapped = true;
        // Restarting from within the handler starts a new thread while this
        // call still runs; linger so that the new thread's turn comes now.
        sender->SetInterval(sender->Interval() == 1 ? 2 : 1);
        for (int i = 0; i < 200; ++i) std::this_thread::yield();
        --inside;
        ++calls;
    };
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetEnabled(true);
    // Restarts from the owner's side meanwhile.
    for (int i = 0; i < 200; ++i) timer.SetOnTimer(i % 2 == 0 ? handler : nullptr);
    timer.SetOnTimer(handler);
    EXPECT_TRUE(SpinUntil([&] { return calls >= 20; }));
    timer.SetEnabled(false);
    EXPECT_FALSE(overlapped);
}

TEST(ThreadTimer, DestroyingTheTimerWaitsForTheRunningHandler) {
    os::TEvent entered;
    std::atomic<bool> sawDestruction{false};
    auto timer = std::make_unique<TThreadTimer>();
    timer->SetInterval(1);
    timer->SetOnTimer([&](TThreadTimer* sender) {
        entered.Signal();
        // The destructor disables the timer before it joins; keep using the
        // timer after that, which ASan reports if the join did not wait.
        if (SpinUntil([&] { return !sender->Enabled(); })) sawDestruction = true;
        EXPECT_EQ(sender->Interval(), 1);
    });
    timer->SetEnabled(true);
    ASSERT_TRUE(entered.Wait(kSafetyMs));
    timer.reset();
    EXPECT_TRUE(sawDestruction);
}

TEST(ThreadTimer, AHandlerMayDisableItsOwnTimer) {
    os::TEvent fired;
    std::atomic<int> calls{0};
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TThreadTimer* sender) {
        ++calls;
        sender->SetEnabled(false);
        fired.Signal();
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(fired.Wait(kSafetyMs));
    EXPECT_FALSE(timer.HasThread());
    timer.SetEnabled(true);  // joins the retired thread and starts a new one
    ASSERT_TRUE(fired.Wait(kSafetyMs));
    EXPECT_EQ(calls, 2);
}

// The address space of the process: an ended thread that nobody joined
// keeps its whole stack mapped.
int64_t MappedKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7));
    return -1;
}

int64_t ThreadStackKilobytes() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return static_cast<int64_t>(size / 1024);
}

// Each change restarts the timer on a new thread; the threads the handler
// retired on earlier ticks must end, not pile up while the timer runs.
TEST(ThreadTimer, AHandlerChangingItsTimerOnEveryTickLeavesNoThreadsBehind) {
    constexpr int kTicks = 40;
    os::TEvent done;
    std::atomic<int> calls{0};
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TThreadTimer* sender) {
        if (++calls == kTicks) return done.Signal();
        sender->SetInterval(sender->Interval() == 1 ? 2 : 1);
    });
    const int64_t before = MappedKilobytes();
    timer.SetEnabled(true);
    ASSERT_TRUE(done.Wait(kSafetyMs));
    // The running thread and at most a few retired ones, not one per tick.
    EXPECT_LT(MappedKilobytes() - before, 8 * ThreadStackKilobytes());
}

TEST(ThreadTimer, AFailingHandlerSilencesTheTimerUntilASettingChanges) {
    os::TEvent fired;
    std::atomic<int> calls{0};
    TThreadTimer timer;
    timer.SetInterval(1);
    timer.SetOnTimer([&](TThreadTimer*) {
        ++calls;
        fired.Signal();
        throw std::runtime_error("handler failed");
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(fired.Wait(kSafetyMs));
    timer.SetInterval(2);
    ASSERT_TRUE(fired.Wait(kSafetyMs));
    timer.SetEnabled(false);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace zeltra
