// Scheduled events under a clock the test sets: when an event is due, and
// what a run does with LastRun, the log and the running mark.
#include "engine/server/scheduled_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/configuration/configuration.h"
#include "engine/server/server_log.h"
#include "platform/rtl/clock.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace zeltra {
namespace {

using rtl::EncodeDate;
using rtl::EncodeTime;

// Date and time add up because a date-time counts days, with the time of day as the fraction. The
// hour defaults to noon.
rtl::TDateTime At(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

// An event of the run type, all day and any date unless a test narrows it.
TConfigEvent Event(TEventRunType runType, uint16_t interval = 0) {
    // Opens every window as wide as it goes, so a test sets only the part it is about. No weekday
    // or day of the month is chosen here; weekly and monthly events need theirs set.
    TConfigEvent event;
    // Stored as a plain byte, which lets a test pass a run type that does not exist.
    event.Schedule.RunType = static_cast<uint8_t>(runType);
    event.Schedule.StartDate = EncodeDate(2000, 1, 1);
    event.Schedule.EndDate = EncodeDate(2099, 12, 31);
    event.Schedule.StartTime = 0;
    event.Schedule.EndTime = EncodeTime(23, 59, 59, 999);
    event.Schedule.Interval = interval;
    event.Schedule.Months.fill(1);
    return event;
}

// The days of 2027 on which the event is due at noon.
std::vector<rtl::TDateTime> DueDaysOf2027(const TConfigEvent& event) {
    // Only asks and never runs, so LastRun stays as given and each day is judged by itself.
    std::vector<rtl::TDateTime> days;
    for (rtl::TDateTime day = EncodeDate(2027, 1, 1); day <= EncodeDate(2027, 12, 31); day += 1)
        if (IsEventDue(event, day + 0.5)) days.push_back(day);
    return days;
}

TEST(EventDue, OnceHourlyAndDailyFollowTheirWindowsAndLastRun) {
    TConfigEvent once = Event(TEventRunType::Once);
    once.Schedule.StartDate = EncodeDate(2027, 3, 1);
    once.Schedule.EndDate = EncodeDate(2027, 3, 2);
    once.Schedule.StartTime = EncodeTime(1, 0, 0, 0);
    once.Schedule.EndTime = EncodeTime(2, 0, 0, 0);
    // Copied after the windows are set, so only LastRun differs from the event that is still to
    // run.
    TConfigEvent doneOnce = once;
    doneOnce.LastRun = At(2027, 3, 1, 1);
    TConfigEvent hourly = Event(TEventRunType::Hourly, 0);
    hourly.LastRun = At(2027, 3, 1, 12);
    TConfigEvent everyTwoHours = Event(TEventRunType::Hourly, 2);
    everyTwoHours.LastRun = At(2027, 3, 1, 10);
    TConfigEvent daily = Event(TEventRunType::Daily, 1);
    daily.LastRun = At(2027, 3, 1, 1);
    TConfigEvent unknown = Event(static_cast<TEventRunType>(9));
    struct Case {
        const char* name;
        // A reference, so the events above must outlive the table.
        const TConfigEvent& event;
        rtl::TDateTime now;
        bool due;
    };
    // Both ends of the windows count as inside: 2:00:00 is due and 2:00:01 is not. An interval is
    // over at its exact end, so two hours after 10:00 means due at 12:00:00 but not at 11:59:59. A
    // last run that lies ahead, 10:00 seen from 7:00, holds the event back.
    const Case cases[] = {
        {"once at the window's start", once, At(2027, 3, 1, 1), true},
        {"once at the window's end", once, At(2027, 3, 2, 2), true},
        {"once a second after the time window", once, At(2027, 3, 1, 2, 0, 1), false},
        {"once before the time window", once, At(2027, 3, 1, 0, 59, 59), false},
        {"once past the date window", once, At(2027, 3, 3, 1, 30), false},
        {"once done", doneOnce, At(2027, 3, 2, 1, 30), false},
        {"hourly, interval 0, at once", hourly, At(2027, 3, 1, 12), true},
        {"hourly, interval 0, later", hourly, At(2027, 3, 1, 12, 1), true},
        {"every two hours, after 1:59", everyTwoHours, At(2027, 3, 1, 11, 59, 59), false},
        {"every two hours, after 2:00", everyTwoHours, At(2027, 3, 1, 12), true},
        {"every two hours, last run ahead", everyTwoHours, At(2027, 3, 1, 7), false},
        {"daily, the same day", daily, At(2027, 3, 1, 23), false},
        {"daily, a day later", daily, At(2027, 3, 2, 1), true},
        {"an unknown run type", unknown, At(2027, 3, 2, 1), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsEventDue(c.event, c.now), c.due) << c.name;
}

TEST(EventDue, WeeklyOnItsDaysAtMostOnceAWeek) {
    TConfigEvent weekly = Event(TEventRunType::Weekly, 1);
    // Days counts from 0 for Sunday, whereas DayOfWeek below counts from 1, so Monday is 1 here
    // and 2 there.
    weekly.Schedule.Days[1] = 1;  // Monday
    // 2027-03-01 is a Monday.
    EXPECT_EQ(DueDaysOf2027(weekly).size(), 52u);
    for (const rtl::TDateTime day : DueDaysOf2027(weekly)) EXPECT_EQ(rtl::DayOfWeek(day), 2);
    // The next run needs a Monday and also seven full days: on 8 March 8:00 is an hour short and
    // 9:00 is just enough.
    weekly.LastRun = At(2027, 3, 1, 9);
    EXPECT_FALSE(IsEventDue(weekly, At(2027, 3, 1, 12)));
    EXPECT_FALSE(IsEventDue(weekly, At(2027, 3, 2, 12)));
    EXPECT_FALSE(IsEventDue(weekly, At(2027, 3, 8, 8)));
    EXPECT_TRUE(IsEventDue(weekly, At(2027, 3, 8, 9)));
}

TEST(EventDue, MonthlyOnItsDayOfItsMonths) {
    TConfigEvent the31st = Event(TEventRunType::Monthly);
    the31st.Schedule.DayOfMonth = 31;
    for (const rtl::TDateTime day : DueDaysOf2027(the31st)) {
        const rtl::TDateParts parts = rtl::DecodeDate(day);
        EXPECT_EQ(parts.Day, 31);
        // Together with the check above this means that short months are skipped and the run is
        // not moved to their last day. Seven months of the year have 31 days.
        EXPECT_NE(rtl::DaysInMonth(parts.Year, parts.Month), 30);
    }
    EXPECT_EQ(DueDaysOf2027(the31st).size(), 7u);

    TConfigEvent lastFriday = Event(TEventRunType::Monthly);
    // With 36 as the day, the weekday decides: 6 is Friday, counted from Sunday as 1, and the last
    // one in the month is taken.
    lastFriday.Schedule.DayOfMonth = 36;
    lastFriday.Schedule.DayOfWeek = 6;
    lastFriday.Schedule.Months = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    // The same date still appears in the expected list, although the event has already run on it.
    lastFriday.LastRun = At(2027, 1, 29);  // plays no part
    EXPECT_EQ(DueDaysOf2027(lastFriday),
              (std::vector<rtl::TDateTime>{EncodeDate(2027, 1, 29), EncodeDate(2027, 7, 30)}));

    // No day of the month is set, so the event is never due, even with every month switched on.
    TConfigEvent dayZero = Event(TEventRunType::Monthly);
    EXPECT_TRUE(DueDaysOf2027(dayZero).empty());
}

// A clock the test sets.
class TSetClock : public rtl::TClock {
public:
    rtl::TDateTime Now() const override { return now.load(); }
    // Atomic because the test moves the time while other threads may be reading it.
    std::atomic<rtl::TDateTime> now{0};
};

// Puts one daily event, Nightly, into a real configuration file and collects what the log
// receives. The clock moves only when a test sets it, so whether the event is due never depends on
// the time the test runs.
class ScheduledEvents : public ::testing::Test {
protected:
    ScheduledEvents() {
        rtl::SetClock(&clock);
        // Nine hours after the event's start time and with no run so far, so the first check finds
        // it due.
        clock.now = At(2027, 3, 1, 10);
        engine.IsServer = true;
        engine.SetServerLogEventHook([this](const TServerLogRecord& record) {
            // Runs have threads of their own and log from there, so the entries are guarded here
            // and in Entries.
            std::lock_guard guard(lock);
            entries.push_back(record);
        });
        configuration = Open();
        TEventSchedule daily = Event(TEventRunType::Daily, 1).Schedule;
        daily.StartTime = EncodeTime(1, 0, 0, 0);
        EXPECT_TRUE(configuration->AddEvent("Nightly", daily));
        events = std::make_unique<TScheduledEvents>(*configuration, log, engine);
    }
    ~ScheduledEvents() override {
        // Must come first. It waits for runs still going, which use the clock, the configuration
        // and the entries. Left to the members' own order, the lock and the entries would be
        // destroyed before it.
        events.reset();
        // The clock is a member and is about to go, so the global pointer to it is cleared.
        rtl::SetClock(nullptr);
    }

    // Each call reads the file into a new object. A test can therefore compare what was saved with
    // what the first configuration holds in memory.
    std::unique_ptr<TConfiguration> Open() {
        auto opened = std::make_unique<TConfiguration>(log, engine);
        opened->SetFileName(folder / "dbsrvr.scf");
        opened->Load();
        return opened;
    }
    // The kind and category of each entry with this text.
    std::vector<std::pair<int, int>> Entries(const std::string& message) {
        std::lock_guard guard(lock);
        std::vector<std::pair<int, int>> found;
        for (const TServerLogRecord& record : entries) {
            // The message is stored as a length byte followed by its characters, hence the text at
            // one past the offset and the length at the offset itself.
            const std::string text(reinterpret_cast<const char*>(record.data() + log_record::kMessage + 1),
                                   record[log_record::kMessage]);
            if (text == message) found.emplace_back(record[log_record::kKind], record[log_record::kCategory]);
        }
        return found;
    }
    // One check, and the runs it started are over.
    void Tick() {
        events->CheckScheduledEvents();
        // After this no run is left, so tests may read plain variables set by the hook and may
        // replace the hook.
        events->WaitForRuns();
    }

    TSetClock clock;
    TDataEngine engine;
    TServerLog log{engine};
    ostest::TempFolder folder;
    std::unique_ptr<TConfiguration> configuration;
    std::unique_ptr<TScheduledEvents> events;
    std::mutex lock;
    std::vector<TServerLogRecord> entries;
};

TEST_F(ScheduledEvents, ACompletedRunMovesLastRunToItsSlotAndSaves) {
    int runs = 0;
    engine.SetServerScheduledEventHook([&](const rtl::ShortString& name, bool& completed) {
        EXPECT_EQ(name, "Nightly");
        ++runs;
        completed = true;
    });
    Tick();
    // LastRun becomes the 1:00 start time and not 10:00, when the run took place.
    const rtl::TDateTime slot = At(2027, 3, 1, 1);
    EXPECT_EQ(configuration->GetEvent("Nightly")->LastRun, slot);
    // Read back from the file, so it shows that the new LastRun was saved and not just set in
    // memory.
    EXPECT_EQ(Open()->GetEvent("Nightly")->LastRun, slot);
    EXPECT_EQ(Entries("Scheduled event Nightly started"), (std::vector<std::pair<int, int>>{{0, 15}}));
    EXPECT_EQ(Entries("Scheduled event Nightly completed"), (std::vector<std::pair<int, int>>{{0, 15}}));
    clock.now = At(2027, 3, 1, 23);
    Tick();
    // Exactly one day after the slot, so the event is due again. Had LastRun been 10:00, this
    // check would come nine hours too early and the count would stay at 1.
    clock.now = At(2027, 3, 2, 1);
    Tick();
    EXPECT_EQ(runs, 2);
}

TEST_F(ScheduledEvents, ARunNotCompletedOrFailedKeepsLastRunAndIsDueAtTheNextTick) {
    // The hook leaves the flag untouched, which counts as not completed.
    engine.SetServerScheduledEventHook([](const rtl::ShortString&, bool&) {});
    Tick();
    EXPECT_EQ(Entries("Scheduled event Nightly did not complete"),
              (std::vector<std::pair<int, int>>{{1, 15}}));
    engine.SetServerScheduledEventHook([](const rtl::ShortString&, bool& completed) {
        // Set before the throw to show that an exception outweighs a claim of completion.
        completed = true;
        throw std::runtime_error("disk full");
    });
    Tick();
    EXPECT_EQ(Entries("Scheduled event Nightly error [disk full]"),
              (std::vector<std::pair<int, int>>{{2, 15}}));
    const std::optional<TConfigEvent> event = configuration->GetEvent("Nightly");
    EXPECT_EQ(event->LastRun, 0);
    EXPECT_FALSE(event->Running);
    // The clock has not moved between the two checks, so the second start comes from LastRun
    // staying at 0.
    EXPECT_EQ(Entries("Scheduled event Nightly started").size(), 2u);
}

TEST_F(ScheduledEvents, AnEventIsMarkedRunningBeforeItsThreadStartsAndRunsOnceAtATime) {
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    // Holds the run inside the hook until the gate opens, so the test can look at the event while
    // it is running.
    engine.SetServerScheduledEventHook([&](const rtl::ShortString&, bool& completed) {
        ++runs;
        std::unique_lock guard(gateLock);
        gateChanged.wait(guard, [&] { return open; });
        completed = true;
        finished = true;
    });
    // Tick would never return here, because it waits for a run that the closed gate is holding.
    events->CheckScheduledEvents();
    // Checked without waiting for the thread, so the mark must be set before the check returns.
    // Otherwise the second check could start the event again.
    EXPECT_TRUE(configuration->GetEvent("Nightly")->Running);
    events->CheckScheduledEvents();
    // Makes sure that the run has reached the hook before the shutdown begins.
    ASSERT_TRUE(ostest::WaitUntil([&] { return runs == 1; }));
    // Shutting down waits for the run.
    std::thread shutdown([&] { events.reset(); });
    {
        // The flag changes under the lock so that the waiting run cannot miss it between testing
        // it and going to sleep. The shutdown has a thread of its own because, on this one, it
        // would block before the gate could be opened.
        std::lock_guard guard(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    shutdown.join();
    // Set at the end of the hook, so it proves that the shutdown let the run finish.
    EXPECT_TRUE(finished);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(configuration->GetEvent("Nightly")->Running);
}

}  // namespace
}  // namespace zeltra
