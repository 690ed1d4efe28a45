#pragma once
// Identity of the process and machine, the clocks and GUIDs.
#include <cstdint>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/short_string.h"

namespace os {

int32_t GetProcessID();
int32_t GetThreadID();
// The host name, at most 15 characters (the length engine peers expect); empty on failure.
rtl::ShortString GetComputerNameText();

// The kernel release's major.minor as a fixed-point number (6.1 gives 61000).
rtl::Currency GetOSVersion();
// The same from a release text such as "6.1.0-18-amd64"; 0 without a major number.
rtl::Currency VersionFromRelease(std::string_view release);
// Always the NT family (2): no engine path for the 9x family applies here.
int32_t GetOSPlatform();

// Milliseconds of a steady clock, wrapping after 2^32.
uint32_t GetTicks();
// stop - start in 32-bit arithmetic, so one wrap of the tick counter is harmless.
int32_t TicksBetween(uint32_t start, uint32_t stop);
// The current UTC time in days since 30 December 1899, to the millisecond.
double NowUTC();

// A random GUID in the 38-character registry form {8-4-4-4-12}, upper-case hexadecimal.
rtl::ShortString NewGUIDText();

}  // namespace os
