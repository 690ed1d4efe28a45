/*
 * Checks that numbers are stored and loaded in the requested byte order, looking at single bytes
 * so that two matching mistakes can't cancel out.
 */
#include "platform/rtl/endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(Endian, StoresAndLoadsInBothOrders) {
    std::array<uint8_t, 8> b{};
    rtl::StoreLE<uint32_t>(b.data(), 0x11223344u);
    EXPECT_EQ(b[0], 0x44);
    EXPECT_EQ(b[3], 0x11);
    EXPECT_EQ(rtl::LoadLE<uint32_t>(b.data()), 0x11223344u);

    // In 16-bit two's complement -2 is 0xFFFE, so the high byte 0xFF comes first.
    rtl::StoreBE<int16_t>(b.data(), -2);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_EQ(rtl::LoadBE<int16_t>(b.data()), -2);

    // As an IEEE 754 double, 1.0 has the bits 0x3FF0000000000000.
    rtl::StoreBE<double>(b.data(), 1.0);
    EXPECT_EQ(b[0], 0x3F);
    EXPECT_EQ(b[1], 0xF0);
    EXPECT_EQ(rtl::LoadBE<double>(b.data()), 1.0);

    rtl::StoreLE<int64_t>(b.data(), INT64_MIN);
    EXPECT_EQ(b[7], 0x80);
    EXPECT_EQ(rtl::LoadLE<int64_t>(b.data()), INT64_MIN);
}

TEST(Endian, WorksAtUnalignedOffsets) {
    std::array<uint8_t, 16> b{};
    rtl::StoreLE<uint64_t>(b.data() + 3, 0x0102030405060708ull);
    EXPECT_EQ(b[3], 0x08);
    EXPECT_EQ(rtl::LoadLE<uint64_t>(b.data() + 3), 0x0102030405060708ull);
}

}  // namespace
