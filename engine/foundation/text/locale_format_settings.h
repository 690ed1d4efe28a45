#pragma once
// The date, time, number and currency settings of a locale, with which the
// table upgrade reads texts that old table formats stored in their locale's formats.
#include <cstdint>

#include "platform/rtl/format_settings.h"

namespace zeltra {

// Locale 0 ("ANSI Standard") has fixed settings: the engine's literal formats
// with English names. Any other locale reads the operating system's locale
// data, with the run-time's usual values where that data has nothing.
rtl::TFormatSettings LocaleFormatSettings(int32_t localeID);

}  // namespace zeltra
