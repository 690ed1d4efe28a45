/*
 * Tests each configured event's schedule against the clock and runs the due ones on their own
 * threads. A check first joins finished threads, then walks the event names and starts what is
 * due. The run thread calls the engine's hook, logs the outcome, clears the running mark and last
 * of all sets Done, which lets a later check join and drop it. runsLock_ guards the list of runs,
 * while the running marks live in the configuration.
 */
#include "engine/server/scheduled_events.h"

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/date_arithmetic.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

// Both ends count, and only the time of day is compared. StartTime must not be later than EndTime:
// with 22:00 to 02:00 no time passes both comparisons.
bool InTimeWindow(const TEventSchedule& schedule, rtl::TDateTime now) {
    const int32_t time = rtl::DateTimeToTimeStamp(now).Time;
    return time >= rtl::DateTimeToTimeStamp(schedule.StartTime).Time &&
           time <= rtl::DateTimeToTimeStamp(schedule.EndTime).Time;
}

bool InDateWindow(const TEventSchedule& schedule, rtl::TDateTime now) {
    const int32_t date = rtl::DateTimeToTimeStamp(now).Date;
    return date >= rtl::DateTimeToTimeStamp(schedule.StartDate).Date &&
           date <= rtl::DateTimeToTimeStamp(schedule.EndDate).Date;
}

bool IsMonthlyDay(const TEventSchedule& schedule, rtl::TDateTime now) {
    const rtl::TDateParts today = rtl::DecodeDate(now);
    if (schedule.Months[static_cast<std::size_t>(today.Month - 1)] == 0) return false;
    // From 1 to 31 the value is a calendar day, so 31 never matches in a 30-day month. Other
    // values select the nth-weekday rule, which also reads DayOfWeek.
    if (schedule.DayOfMonth >= 1 && schedule.DayOfMonth <= 31) return schedule.DayOfMonth == today.Day;
    return IsNthWeekdayOfMonth(schedule.DayOfMonth, schedule.DayOfWeek, now);
}

}  // namespace

bool IsEventDue(const TConfigEvent& event, rtl::TDateTime now) {
    const TEventSchedule& schedule = event.Schedule;
    const bool inWindows = InTimeWindow(schedule, now) && InDateWindow(schedule, now);
    switch (static_cast<TEventRunType>(schedule.RunType)) {
        case TEventRunType::Once:
            // A run that fails or does not complete leaves LastRun at 0, so the event stays due at
            // the next check inside its windows.
            return event.LastRun == 0 && inWindows;
        case TEventRunType::Hourly:
            return HoursBetween(event.LastRun, now) >= schedule.Interval && inWindows;
        case TEventRunType::Daily:
            return DaysBetween(event.LastRun, now) >= schedule.Interval && inWindows;
        case TEventRunType::Weekly:
            // DayOfWeek counts from 1 and Days from 0, hence the subtraction.
            return WeeksBetween(event.LastRun, now) >= schedule.Interval &&
                   schedule.Days[static_cast<std::size_t>(rtl::DayOfWeek(now) - 1)] != 0 && inWindows;
        case TEventRunType::Monthly:
            return IsMonthlyDay(schedule, now) && inWindows;
        default:
            return false;
    }
}

TScheduledEvents::TScheduledEvents(TConfiguration& configuration, TServerLog& log, TDataEngine& engine)
    : configuration_(configuration), log_(log), engine_(engine) {}

TScheduledEvents::~TScheduledEvents() {
    WaitForRuns();
}

void TScheduledEvents::CheckScheduledEvents() {
    JoinFinishedRuns();
    // A copy of the names: events added or deleted meanwhile do not disturb the walk.
    for (const std::string& name : configuration_.GetEventNames()) {
        const std::optional<TConfigEvent> event = configuration_.GetEvent(name);
        // The event may have been deleted since the names were copied.
        if (!event || event->Running) continue;
        if (IsEventDue(*event, rtl::Now())) RunScheduledEvent(name);
    }
}

void TScheduledEvents::RunScheduledEvent(const std::string& eventName) {
    if (!configuration_.SetEventRunning(eventName, true)) return;
    std::lock_guard guard(runsLock_);
    // The thread keeps a reference to its entry, which a std::list leaves valid while others come
    // and go. The lock is held until Thread is assigned, so a run that finishes at once is not
    // joined too early.
    TRun& run = runs_.emplace_back();
    try {
        run.Thread = std::thread([this, &run, eventName] {
            Execute(eventName);
            run.Done = true;
        });
    } catch (...) {
        // Without a thread Done would never be set, so the entry is removed and the mark cleared
        // for a later check to try again.
        runs_.pop_back();
        configuration_.SetEventRunning(eventName, false);
        throw;
    }
}

void TScheduledEvents::Execute(const std::string& eventName) {
    const std::string prefix = "Scheduled event " + eventName;
    log_.WriteServerLog(TLogKind::Information, TLogCategory::ScheduledEvent, prefix + " started");
    // An exception leaving a thread's function would end the process, so both handlers turn it
    // into a log entry.
    try {
        bool completed = false;
        engine_.DoServerScheduledEvent(rtl::ShortString(eventName), completed);
        if (completed) {
            configuration_.EventCompleted(eventName);
            log_.WriteServerLog(TLogKind::Information, TLogCategory::ScheduledEvent, prefix + " completed");
        } else {
            log_.WriteServerLog(TLogKind::Warning, TLogCategory::ScheduledEvent,
                                prefix + " did not complete");
        }
    } catch (const std::exception& e) {
        log_.WriteServerLog(TLogKind::Error, TLogCategory::ScheduledEvent,
                            prefix + " error [" + std::string(e.what()) + "]");
    } catch (...) {
        log_.WriteServerLog(TLogKind::Error, TLogCategory::ScheduledEvent, prefix + " error [unknown error]");
    }
    // Cleared only after EventCompleted, so that no check finds the event idle with its old
    // LastRun.
    configuration_.SetEventRunning(eventName, false);
}

void TScheduledEvents::JoinFinishedRuns() {
    std::lock_guard guard(runsLock_);
    std::erase_if(runs_, [](TRun& run) {
        if (!run.Done) return false;
        run.Thread.join();
        return true;
    });
}

void TScheduledEvents::WaitForRuns() {
    // Runs never take this lock, so joining under it cannot deadlock, but a check started
    // meanwhile waits.
    std::lock_guard guard(runsLock_);
    for (TRun& run : runs_)
        if (run.Thread.joinable()) run.Thread.join();
    runs_.clear();
}

}  // namespace zeltra
