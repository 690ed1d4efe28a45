#pragma once
// The server's scheduled events: at every check (the event timer's tick,
// every 60 seconds) each event that is due and not running is run on a
// thread of its own, which calls the engine's scheduled-event hook. What an
// event does is the host's business; the server decides when, and keeps
// LastRun, the start of the last completed run, in the configuration.
//
// Invariants:
// - An event is marked running before its thread starts, so a thread that
//   is slow to start cannot be run twice; a run ends by clearing the mark
//   on every way out.
// - Every run thread is tracked; the destructor waits for the running ones.
// - The host's handler runs outside every server lock.
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/server/configuration/config_records.h"
#include "platform/rtl/date_time.h"

namespace zeltra {

class TConfiguration;
class TDataEngine;
class TServerLog;

// Whether the event is due at now (local time), running or not.
bool IsEventDue(const TConfigEvent& event, rtl::TDateTime now);

class TScheduledEvents {
public:
    TScheduledEvents(TConfiguration& configuration, TServerLog& log, TDataEngine& engine);
    // Waits for the runs still going.
    ~TScheduledEvents();
    TScheduledEvents(const TScheduledEvents&) = delete;
    TScheduledEvents& operator=(const TScheduledEvents&) = delete;

    // One check: starts every due event that is not running; does not wait.
    void CheckScheduledEvents();
    // Waits for every run started so far.
    void WaitForRuns();

private:
    struct TRun {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };

    void RunScheduledEvent(const std::string& eventName);
    void Execute(const std::string& eventName);
    void JoinFinishedRuns();

    TConfiguration& configuration_;
    TServerLog& log_;
    TDataEngine& engine_;
    std::mutex runsLock_;
    std::list<TRun> runs_;
};

}  // namespace zeltra
