/*
 * Answers questions about the process, host, kernel and time from system calls, and makes random
 * GUIDs. The functions keep no state between calls. Both clocks go through one millisecond helper:
 * the monotonic one for ticks, the real-time one for dates.
 */
#include "platform/os/system_info.h"

#include <sys/random.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace os {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 as a date-time value
constexpr double kMsPerDay = 86400000.0;

int64_t ClockMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int32_t GetProcessID() {
    return static_cast<int32_t>(getpid());
}

int32_t GetThreadID() {
    return static_cast<int32_t>(gettid());
}

rtl::ShortString GetComputerNameText() {
    // Zero-filled and passed one byte short, so the text stays terminated even when the name fills
    // the buffer.
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    std::string_view text(name.data());
    return text.substr(0, 15);
}

rtl::Currency VersionFromRelease(std::string_view release) {
    std::size_t i = 0;
    int64_t major = 0;
    for (; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i)
        major = major * 10 + (release[i] - '0');
    if (i == 0 || major > 100000) return rtl::Currency::FromRaw(0);
    // The minor number is read back as the fraction after the separator:
    // "6.1" and "6.10" both give 6.1, as the text conversion does.
    int64_t fraction = 0;
    int digits = 0;
    if (i < release.size() && release[i] == '.') {
        for (++i; i < release.size() && release[i] >= '0' && release[i] <= '9'; ++i) {
            // Digits past the fifth are counted but not kept, so a long fraction cannot overflow
            // and gets no padding below.
            if (digits < 5) fraction = fraction * 10 + (release[i] - '0');
            ++digits;
        }
    }
    // Pads to five digits, then rounds to four: "5.15" gives 15, 15000, then 1500, so the raw
    // value is 51500. A fraction of 99999 rounds to 10000 and carries into the major number.
    for (int d = digits; d < 5; ++d) fraction *= 10;
    return rtl::Currency::FromRaw(major * 10000 + (fraction + 5) / 10);
}

rtl::Currency GetOSVersion() {
    utsname name{};
    if (uname(&name) != 0) return rtl::Currency::FromRaw(0);
    return VersionFromRelease(name.release);
}

int32_t GetOSPlatform() {
    return 2;
}

uint32_t GetTicks() {
    return static_cast<uint32_t>(ClockMilliseconds(CLOCK_MONOTONIC));
}

int32_t TicksBetween(uint32_t start, uint32_t stop) {
    // The unsigned difference survives a wrap: from 0xFFFFFFF0 to 0x10 gives 32. It turns negative
    // when stop precedes start or the gap exceeds 2^31 - 1 ms, about 24.8 days.
    return static_cast<int32_t>(stop - start);
}

double NowUTC() {
    // The division is done in double to keep the time of day: noon on 1 January 1970 gives
    // 25569.5.
    return kUnixEpochDays + static_cast<double>(ClockMilliseconds(CLOCK_REALTIME)) / kMsPerDay;
}

rtl::ShortString NewGUIDText() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted, so filled advances only by
    // what arrived.
    while (filled < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) filled += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    // 38 characters and the terminator.
    std::array<char, 39> text{};
    std::snprintf(text.data(), text.size(),
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return std::string_view(text.data(), 38);
}

}  // namespace os
