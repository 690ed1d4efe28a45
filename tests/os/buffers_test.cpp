/*
 * Tests the buffer resizing and the rounding helper with plain calls and fixed expectations. The
 * resizing test carries one pointer and its size through a chain of calls, so each step starts
 * from what the one before left, and the last steps free the memory.
 */
#include "platform/os/buffers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

TEST(ResizeBuffer, GrowsZeroFilledShrinksOnlyWhenAskedAndFreesAtZero) {
    void* buffer = nullptr;
    int32_t size = 0;
    os::ResizeBuffer(10, buffer, size, false);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 10);
    const char zeros[20] = {};
    EXPECT_EQ(std::memcmp(buffer, zeros, 10), 0);
    std::memset(buffer, 'x', 10);

    os::ResizeBuffer(20, buffer, size, false);
    EXPECT_EQ(size, 20);
    EXPECT_EQ(std::memcmp(buffer, "xxxxxxxxxx", 10), 0);
    EXPECT_EQ(std::memcmp(static_cast<char*>(buffer) + 10, zeros, 10), 0);

    // Without the shrink flag a smaller size leaves the buffer and its recorded size at 20.
    os::ResizeBuffer(4, buffer, size, false);
    EXPECT_EQ(size, 20);
    os::ResizeBuffer(4, buffer, size, true);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(buffer, "xxxx", 4), 0);

    os::ResizeBuffer(0, buffer, size, false);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
    os::ResizeBuffer(-1, buffer, size, false);
    EXPECT_EQ(size, 0);
}

TEST(RoundUpToMultiple, RoundsUpInSigned32BitArithmetic) {
    struct Case {
        int32_t value, multiple, result;
    };
    // A multiple of 0 returns the value unchanged, and -5 with 4 gives 0, not -4.
    const Case cases[] = {
        {4097, 4096, 8192},         {8192, 4096, 8192},        {0, 4096, 0}, {1, 8, 8}, {-5, 4, 0}, {7, 0, 7},
        {INT32_MIN, -1, INT32_MIN}, {INT32_MAX, 2, INT32_MIN},  // wraps as the 32-bit arithmetic does
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::RoundUpToMultiple(c.value, c.multiple), c.result) << c.value << " " << c.multiple;
    }
}

}  // namespace
