#pragma once
// The clock that "now" and "today" come from. The system clock by default;
// tests install a fixed clock so that results depending on the current date
// are reproducible.
#include "platform/rtl/date_time.h"

namespace rtl {

class TClock {
public:
    virtual ~TClock() = default;
    // The local date and time.
    virtual TDateTime Now() const = 0;
};

// The local date and time from the installed clock.
TDateTime Now();
// Today at midnight.
TDateTime Date();

// Installs a clock (nullptr for the system clock); the caller keeps it alive while installed.
void SetClock(const TClock* clock);

class TFixedClock : public TClock {
public:
    explicit TFixedClock(TDateTime now) : now_(now) {}
    TDateTime Now() const override { return now_; }

private:
    TDateTime now_;
};

// Installs a fixed clock for the lifetime of the object and restores the previous one.
class TScopedFixedClock {
public:
    explicit TScopedFixedClock(TDateTime now);
    ~TScopedFixedClock();
    TScopedFixedClock(const TScopedFixedClock&) = delete;
    TScopedFixedClock& operator=(const TScopedFixedClock&) = delete;

private:
    TFixedClock clock_;
    const TClock* previous_;
};

}  // namespace rtl
