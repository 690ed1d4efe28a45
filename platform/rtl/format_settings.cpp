#include "platform/rtl/format_settings.h"

namespace rtl {

namespace {
TFormatSettings& Defaults() {
    static TFormatSettings settings;
    return settings;
}
}  // namespace

const TFormatSettings& DefaultFormatSettings() { return Defaults(); }

// Called at start-up, before any other thread runs; readers take no lock.
void SetDefaultFormatSettings(const TFormatSettings& settings) { Defaults() = settings; }

}  // namespace rtl
