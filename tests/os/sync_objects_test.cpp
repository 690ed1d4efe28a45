/*
 * Checks events and critical sections, with zero or short waits where the outcome must be a
 * time-out and a second thread where one has to be woken or kept out.
 */
#include "platform/os/sync_objects.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Events, WaitTimesOutUnsignalledAndAnAutoResetSignalReleasesOneWait) {
    os::TEvent* event = os::NewEvent();
    EXPECT_EQ(os::WaitEvent(event, 0), os::wrTimeout);
    EXPECT_EQ(os::WaitEvent(event, 20), os::wrTimeout);
    EXPECT_TRUE(os::SignalEvent(event));
    EXPECT_TRUE(os::SignalEvent(event));  // a second signal before any wait is not counted
    EXPECT_EQ(os::WaitEvent(event, 0), os::wrSignalled);
    EXPECT_EQ(os::WaitEvent(event, 0), os::wrTimeout);
    os::CloseEvent(event);
    // Closing clears the caller's pointer, so the two calls below receive null and must report
    // failure.
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(os::WaitEvent(event, 0), os::wrFailed);
    EXPECT_FALSE(os::SignalEvent(event));
}

TEST(Events, SignalWakesAThreadWaitingWithoutTimeOut) {
    os::TEvent* started = os::NewEvent();
    os::TEvent* go = os::NewEvent();
    int result = -1;
    std::thread waiter([&] {
        // Tells only that the thread runs, not that it already waits; a signal given before the
        // wait stays set, so either order passes.
        os::SignalEvent(started);
        result = os::WaitEvent(go, os::kInfiniteWait);
    });
    ASSERT_EQ(os::WaitEvent(started, 60000), os::wrSignalled);
    os::SignalEvent(go);
    waiter.join();
    EXPECT_EQ(result, os::wrSignalled);
    os::CloseEvent(started);
    os::CloseEvent(go);
}

TEST(CriticalSections, AreReEnteredByTheirHolderAndExcludeOthers) {
    os::TCriticalSection* section = os::NewCriticalSection();
    os::InitCriticalSection(section);
    os::EnterSection(section);
    os::EnterSection(section);
    bool otherGotIn = true;
    // Tried from a second thread because the holder itself could enter again; starting from true,
    // the flag turns false only if the lock was refused.
    std::thread other([&] { otherGotIn = section->Mutex.try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIn);
    os::LeaveSection(section);
    os::LeaveSection(section);
    os::DeleteSection(section);
    os::DisposeCriticalSection(section);
    EXPECT_EQ(section, nullptr);
}

}  // namespace
