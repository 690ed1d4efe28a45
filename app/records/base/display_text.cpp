/*
 * Formats dates and hours with the application's format settings, read on every call, so a changed
 * setting applies to the next text made.
 */
#include "app/records/base/display_text.h"

#include "app/ui/application_globals.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/float_format.h"

namespace holvane {

std::string ProgramDateText(rtl::TDateTime date) {
    return rtl::FormatDateTime(ProgramDateFormat, date, rtl::DefaultFormatSettings());
}

std::string HourText(double hours) {
    return rtl::FormatFloat(PrefHourFormat, hours);
}

}  // namespace holvane
