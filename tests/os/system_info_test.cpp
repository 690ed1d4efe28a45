/*
 * Checks the tick counter, clock, version number and identity calls, partly on fixed inputs and
 * partly against what the system reports through time, gethostname, getpid and gettid.
 */
#include "platform/os/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <ctime>

namespace {

TEST(Ticks, DifferencesSurviveOneWrapOfTheCounter) {
    struct Case {
        uint32_t start, stop;
        int32_t between;
    };
    // The difference is taken modulo 2^32 and read as signed: 0x100 - 0xFFFFFF00 gives 0x200, and
    // the same pair swapped gives -0x200.
    const Case cases[] = {
        {1000, 1500, 500},
        {0xFFFFFF00u, 0x00000100u, 0x200},  // across the wrap
        {0xFFFFFFFFu, 0u, 1},
        {1500, 1000, -500},
        {0x00000100u, 0xFFFFFF00u, -0x200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::TicksBetween(c.start, c.stop), c.between) << c.start << " " << c.stop;
    uint32_t first = os::GetTicks();
    EXPECT_GE(os::TicksBetween(first, os::GetTicks()), 0);
}

TEST(Clock, NowUTCIsTheCurrentTimeInDaysSince1899) {
    // 25569 days lie between 30 December 1899 and 1 January 1970, where time() starts; five
    // seconds of slack cover the gap between the two readings.
    double expected = 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
    EXPECT_NEAR(os::NowUTC(), expected, 5.0 / 86400.0);
}

TEST(OSVersion, MajorAndMinorReadAsAFixedPointNumber) {
    struct Case {
        const char* release;
        int64_t raw;
    };
    // The raw value is the version times 10000 with the minor part read as decimal digits, so 6.10
    // equals 6.1, and 3.123456 rounds to 31235; text without a number gives 0.
    const Case cases[] = {{"4.0", 40000},      {"5.1", 51000}, {"6.1.0-18-amd64", 61000}, {"6.10.3", 61000},
                          {"6.15-rc1", 61500}, {"5", 50000},   {"3.123456", 31235},       {"garbage", 0}};
    for (const auto& c : cases) EXPECT_EQ(os::VersionFromRelease(c.release).raw, c.raw) << c.release;
    EXPECT_GT(os::GetOSVersion().raw, 0);
    EXPECT_EQ(os::GetOSPlatform(), 2);
}

TEST(Identity, GuidsAreFreshAndInRegistryForm) {
    std::string first(os::NewGUIDText().view());
    ASSERT_EQ(first.size(), 38u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        char c = first[i];
        if (i == 0)
            EXPECT_EQ(c, '{');
        else if (i == 37)
            EXPECT_EQ(c, '}');
        else if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(c, '-');
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(c)) << first;
    }
    EXPECT_NE(first, std::string(os::NewGUIDText().view()));
}

TEST(Identity, ComputerNameIsTheHostNameCutTo15Characters) {
    char host[256] = {};
    // The last byte stays zero, so the name is terminated even when it is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(std::string(os::GetComputerNameText().view()), std::string(host).substr(0, 15));
    EXPECT_EQ(os::GetProcessID(), getpid());
    EXPECT_EQ(os::GetThreadID(), gettid());
}

}  // namespace
