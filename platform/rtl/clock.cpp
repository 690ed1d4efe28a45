/*
 * Routes each request for the current time through one atomic pointer to the installed clock,
 * which starts at the system clock and is never null, since SetClock replaces null with that
 * clock.
 */
#include "platform/rtl/clock.h"

#include <atomic>
#include <ctime>

namespace rtl {

namespace {

class TSystemClock : public TClock {
public:
    TDateTime Now() const override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        tm local{};
        localtime_r(&ts.tv_sec, &local);
        TDateTime day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        // A leap second reads as the last second of its minute.
        TDateTime time = EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                                    static_cast<int32_t>(ts.tv_nsec / 1'000'000));
        return CombineDateTime(day, time);
    }
};

const TSystemClock kSystemClock;
std::atomic<const TClock*> installed{&kSystemClock};

}  // namespace

TDateTime Now() {
    return installed.load()->Now();
}

TDateTime Date() {
    return DateOf(Now());
}

void SetClock(const TClock* clock) {
    installed.store(clock != nullptr ? clock : &kSystemClock);
}

TScopedFixedClock::TScopedFixedClock(TDateTime now) : clock_(now), previous_(installed.load()) {
    SetClock(&clock_);
}

// This body runs before clock_ is destroyed, so the pointer leaves it in time. Nested scopes must
// end in reverse order, or a destroyed clock could be reinstalled.
TScopedFixedClock::~TScopedFixedClock() {
    SetClock(previous_);
}

}  // namespace rtl
