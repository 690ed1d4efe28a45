#pragma once
// Fixes the program's date format and the process's format settings for a
// test, and today's date, and puts everything back afterwards.
#include <string>

#include "app/ui/application_globals.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"

namespace uitest {

// A date as year-month-day, whatever the settings.
inline std::string Iso(rtl::TDateTime value) {
    return rtl::FormatDateTime("yyyy-mm-dd", value, rtl::TFormatSettings{});
}

class ScopedUiSettings {
public:
    explicit ScopedUiSettings(const std::string& programDateFormat = "mm/dd/yyyy",
                              const rtl::TFormatSettings& settings = rtl::TFormatSettings{},
                              rtl::TDateTime today = rtl::EncodeDate(2024, 3, 15))
        : previousFormat_(holvane::ProgramDateFormat),
          previousSettings_(rtl::DefaultFormatSettings()),
          clock_(today) {
        holvane::ProgramDateFormat = programDateFormat;
        rtl::SetDefaultFormatSettings(settings);
    }
    ~ScopedUiSettings() {
        holvane::ProgramDateFormat = previousFormat_;
        rtl::SetDefaultFormatSettings(previousSettings_);
    }
    ScopedUiSettings(const ScopedUiSettings&) = delete;
    ScopedUiSettings& operator=(const ScopedUiSettings&) = delete;

private:
    std::string previousFormat_;
    rtl::TFormatSettings previousSettings_;
    rtl::TScopedFixedClock clock_;
};

}  // namespace uitest
