/*
 * Pins down the character classes, the 256-bit character set and the raw byte routines with exact
 * values. The class test runs every byte through the predicates and compares whole result strings,
 * so one misplaced character fails it. The byte tests concentrate on the edges: the cap of 254 on
 * counts, zero lengths, a null operand, unsigned ordering and counter wraparound.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/values/byte_helpers.h"

namespace zeltra {
namespace {

TEST(CharClasses, IdentifierDigitSymbolAndSeparatorCharacters) {
    std::string identStart, ident, symbol, separator;
    // The counter is an int because an 8-bit one could not reach 256 and the loop would not end.
    for (int c = 0; c < 256; ++c) {
        const auto ch = static_cast<char>(c);
        if (IsIdentStartChar(ch)) identStart += ch;
        if (IsIdentChar(ch) && !IsIdentStartChar(ch)) ident += ch;
        if (IsIdentSymbolChar(ch)) symbol += ch;
        if (IsSeparatorChar(ch)) separator += ch;
    }
    std::string high;
    // Stops at 254: byte 255 belongs to none of the four strings collected above.
    for (int c = 128; c <= 254; ++c) high += static_cast<char>(c);
    EXPECT_EQ(identStart, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz" + high);
    EXPECT_EQ(ident, "0123456789");
    EXPECT_EQ(symbol, "!$@");
    EXPECT_EQ(separator, "*+,-./:;<=>\\`");
    EXPECT_TRUE(IsDigitChar('0'));
    EXPECT_FALSE(IsDigitChar('a'));
}

TEST(CharClasses, CharSetsListMembersInByteOrderWithoutCharacterZero) {
    TCharSet full;
    full.fill(0xFF);
    const std::string text = CharSetToText(full);
    ASSERT_EQ(text.size(), 255u);
    EXPECT_EQ(static_cast<uint8_t>(text.front()), 1);
    EXPECT_EQ(static_cast<uint8_t>(text.back()), 255);

    // The explicit length 6 keeps the trailing zero character, which a plain literal would lose.
    // It enters the set but is left out of the text form.
    const TCharSet set = TextToCharSet(std::string("zA\xFF a\0", 6));
    EXPECT_EQ(CharSetToText(set), std::string(" Aaz\xFF"));
    EXPECT_TRUE(InCharSet(set, '\0'));
    // 'B' (66) shares byte 8 with 'A' (65), so this fails if only the byte and not the bit is
    // tested.
    EXPECT_FALSE(InCharSet(set, 'B'));
    // Bit n is bit n mod 8 of byte n div 8.
    EXPECT_EQ(set[65 / 8], 1 << (65 % 8));
    EXPECT_TRUE(CharSetToText(TCharSet{}).empty());
}

TEST(ByteHelpers, PrefixAndTrailingZeroCountsStopAt254) {
    std::vector<uint8_t> a(300, 7), b(300, 7);
    EXPECT_EQ(CountEqualPrefixBytes(a.data(), b.data(), 300), 254);
    EXPECT_EQ(CountEqualPrefixBytes(a.data(), b.data(), 10), 10);
    EXPECT_EQ(CountEqualPrefixBytes(a.data(), b.data(), 0), 0);
    b[3] = 8;
    EXPECT_EQ(CountEqualPrefixBytes(a.data(), b.data(), 300), 3);
    b[0] = 8;
    EXPECT_EQ(CountEqualPrefixBytes(a.data(), b.data(), 300), 0);

    std::vector<uint8_t> zeros(300, 0);
    zeros[0] = 1;
    // The pointer names the last byte and the scan runs backwards. 299 zeros end the buffer, but
    // the count stops at 254.
    EXPECT_EQ(CountTrailingZeroBytes(&zeros.back(), 300), 254);
    EXPECT_EQ(CountTrailingZeroBytes(&zeros.back(), 5), 5);
    // The limit 300 exceeds the three bytes available here; the 1 at index 0 ends the scan after
    // two zeros.
    EXPECT_EQ(CountTrailingZeroBytes(&zeros[2], 300), 2);
    EXPECT_EQ(CountTrailingZeroBytes(&zeros[0], 300), 0);

    std::array<uint8_t, 4> buffer{1, 2, 3, 4};
    ZeroFill(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::array<uint8_t, 4>{0, 0, 0, 4}));
}

TEST(ByteHelpers, CompareBytesIsUnsignedAndInvertedWhenDescending) {
    const uint8_t low[] = {1, 2, 0x7F};
    // 0x80 is above 0x7F only when bytes are unsigned; as signed char it would be -128 and sort
    // first.
    const uint8_t high[] = {1, 2, 0x80};
    EXPECT_EQ(CompareBytes(low, high, 3, false), -1);
    EXPECT_EQ(CompareBytes(high, low, 3, false), 1);
    EXPECT_EQ(CompareBytes(low, high, 3, true), 1);
    EXPECT_EQ(CompareBytes(low, high, 2, false), 0);
    EXPECT_EQ(CompareBytes(low, high, 0, false), 0);
    // A null first operand gives 1 in both directions, so descending order does not invert this
    // result.
    EXPECT_EQ(CompareBytes(nullptr, high, 3, false), 1);
    EXPECT_EQ(CompareBytes(nullptr, high, 3, true), 1);
}

TEST(ByteHelpers, ScrambleIsItsOwnInverse) {
    std::vector<uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const auto original = data;
    ScrambleBuffer(data.data(), static_cast<uint16_t>(data.size()), 0xFE, 0x03);
    // Byte 0 is XORed with both seeds, byte 2 with the counters after two steps
    // (0x00 and 0x01), byte 257 after the first counter wrapped twice.
    EXPECT_EQ(data[0], original[0] ^ 0xFE ^ 0x03);
    EXPECT_EQ(data[2], original[2] ^ 0x00 ^ 0x01);
    // 254 + 257 = 511 leaves 0xFF in eight bits, and 3 - 257 = -254 leaves 0x02.
    EXPECT_EQ(data[257], original[257] ^ static_cast<uint8_t>(0xFE + 257) ^ static_cast<uint8_t>(0x03 - 257));
    ScrambleBuffer(data.data(), static_cast<uint16_t>(data.size()), 0xFE, 0x03);
    EXPECT_EQ(data, original);
    ScrambleBuffer(data.data(), 0, 0x12, 0x34);
    EXPECT_EQ(data, original);
}

TEST(ByteHelpers, CounterSkipsZeroAndNegativesAfterTheLargestValue) {
    EXPECT_EQ(IncCounter(0), 1);
    EXPECT_EQ(IncCounter(41), 42);
    EXPECT_EQ(IncCounter(INT32_MAX - 1), INT32_MAX);
    // Wraps to 1, so a counter that has been incremented is not 0 again.
    EXPECT_EQ(IncCounter(INT32_MAX), 1);
}

}  // namespace
}  // namespace zeltra
