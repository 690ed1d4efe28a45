/*
 * Checks that encoded keys, compared byte by byte with memcmp, sort in the same order as the
 * values they came from. One test pins exact bytes for chosen values; the other sorts edge cases
 * together with thousands of random values and compares neighbouring keys. Both reach the encoders
 * through one template that allocates the key and settles the argument order. Dates and times pass
 * through the integer encoder and timestamps through the float encoder, so they are tested as
 * value ranges of those two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/values/key_encoding.h"

namespace zeltra {
namespace {

using Key = std::vector<uint8_t>;

// Every key is as wide as its value. Exactly sized buffers let the sanitizers
// catch an encoder writing past its width. Some encoders take the value
// first, some the key: both are accepted.
template <typename T, auto Encode>
Key Encoded(T value) {
    Key key(sizeof(T));
    // A uint8_t pointer does not convert to a number, so at most one of the two argument orders
    // can compile for an encoder.
    if constexpr (std::is_invocable_v<decltype(Encode), T, uint8_t*>) {
        Encode(value, key.data());
    } else {
        Encode(key.data(), value);
    }
    return key;
}
// Each constant points to one instantiation with its value type fixed, so it can be called in the
// table below and also be passed as the keyOf function.
constexpr auto IntegerKey = Encoded<int32_t, EncodeIntegerKey>;
constexpr auto SmallIntKey = Encoded<int16_t, EncodeSmallIntKey>;
constexpr auto WordKey = Encoded<uint16_t, EncodeWordKey>;
constexpr auto LargeIntKey = Encoded<int64_t, EncodeLargeIntKey>;
// Takes the amount as an integer scaled by 10000: 12.34 is passed as 123400.
constexpr auto BCDKey = Encoded<int64_t, EncodeBCDKey>;
constexpr auto FloatKey = Encoded<double, EncodeFloatKey>;

TEST(KeyEncoding, WritesTheDocumentedBytes) {
    struct Case {
        const char* what;
        Key key;
        Key expected;
    };
    // Signed integers are stored high byte first with the sign bit flipped, so -1 (7F FF FF FF)
    // sorts below 0 (80 00 00 00); words need only the byte order. Non-negative floats get the
    // sign bit set: 1.0 is 3F F0 in IEEE form and becomes BF F0. Negative floats have all bits
    // inverted, so a larger magnitude gives a smaller key: -1.0 goes from BF F0 to 40 0F. Negative
    // zero is the exception and shares the key of 0.0.
    const Case cases[] = {
        {"integer 0", IntegerKey(0), {0x80, 0x00, 0x00, 0x00}},
        {"integer 1", IntegerKey(1), {0x80, 0x00, 0x00, 0x01}},
        {"integer 1000", IntegerKey(1000), {0x80, 0x00, 0x03, 0xE8}},
        {"integer -1", IntegerKey(-1), {0x7F, 0xFF, 0xFF, 0xFF}},
        {"integer max", IntegerKey(2147483647), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"integer min", IntegerKey(-2147483647 - 1), {0x00, 0x00, 0x00, 0x00}},
        {"smallint 1", SmallIntKey(1), {0x80, 0x01}},
        {"smallint -1", SmallIntKey(-1), {0x7F, 0xFF}},
        {"smallint min", SmallIntKey(-32768), {0x00, 0x00}},
        {"word 1", WordKey(1), {0x00, 0x01}},
        {"word 65535", WordKey(65535), {0xFF, 0xFF}},
        {"largeint 1", LargeIntKey(1), {0x80, 0, 0, 0, 0, 0, 0, 0x01}},
        {"largeint -1", LargeIntKey(-1), {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float 0.0", FloatKey(0.0), {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"float -0.0", FloatKey(-0.0), {0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"float 0.5", FloatKey(0.5), {0xBF, 0xE0, 0, 0, 0, 0, 0, 0}},
        {"float 1.0", FloatKey(1.0), {0xBF, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"float 2.0", FloatKey(2.0), {0xC0, 0x00, 0, 0, 0, 0, 0, 0}},
        {"float -1.0", FloatKey(-1.0), {0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float -2.0", FloatKey(-2.0), {0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"BCD 12.34", BCDKey(123400), {0x80, 0, 0, 0, 0, 0x01, 0xE2, 0x08}},
        {"BCD -12.34", BCDKey(-123400), {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x1D, 0xF8}},
        {"date 2024-01-01", IntegerKey(738886), {0x80, 0x0B, 0x46, 0x46}},
        {"time 12:00", IntegerKey(43200000), {0x82, 0x93, 0x2E, 0x00}},
        {"timestamp 2024-01-01 12:00",
         FloatKey(738886.0 * 86400000.0 + 43200000.0),
         {0xC2, 0xCD, 0x07, 0xEE, 0x1C, 0x2B, 0x00, 0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, c.expected) << c.what;
}

// Sorts the values and checks that consecutive keys compare as their values
// do: equal values give equal keys, a larger value a larger key.
template <typename T>
testing::AssertionResult KeysFollowValueOrder(std::vector<T> values, const std::function<Key(T)>& keyOf) {
    std::sort(values.begin(), values.end());
    // Comparing neighbours is enough, because memcmp order is transitive over keys of equal width.
    for (std::size_t i = 1; i < values.size(); ++i) {
        const Key lower = keyOf(values[i - 1]);
        const Key upper = keyOf(values[i]);
        const int order = std::memcmp(lower.data(), upper.data(), lower.size());
        // After the sort the left value is never the larger one, so "not less" means equal. That
        // includes -0.0 and 0.0, which therefore must give identical keys.
        const bool differ = values[i - 1] < values[i];
        if (differ ? order >= 0 : order != 0) {
            return testing::AssertionFailure()
                   << "keys of " << +values[i - 1] << " and " << +values[i] << " compare " << order;
        }
    }
    return testing::AssertionSuccess();
}

constexpr int kRandomValues = 10000;

// Uniform over the type's bit patterns, so every magnitude and sign shows up.
template <typename T>
std::vector<T> RandomIntegers(std::mt19937_64& random, std::vector<T> edges) {
    // The caller's edge values stay in front and the random ones are added, so the limits are
    // tested whatever the generator draws.
    for (int i = 0; i < kRandomValues; ++i) edges.push_back(static_cast<T>(random()));
    return edges;
}

// For an unsigned type T(-1) wraps to the maximum, and T(0) and T(1) repeat the low end. The
// duplicates exercise the rule that equal values give equal keys.
template <typename T>
std::vector<T> IntegerEdges() {
    using L = std::numeric_limits<T>;
    return {L::min(), static_cast<T>(L::min() + 1), T(-1),   T(0),
            T(1),     static_cast<T>(L::max() - 1), L::max()};
}

std::vector<double> FloatValues(std::mt19937_64& random) {
    using L = std::numeric_limits<double>;
    // For double, L::min() is the smallest positive normal number, so the lowest finite value is
    // -L::max(). The nextafter entries differ from 1.0 and -1.0 in the last mantissa bit only,
    // which must still change the key.
    std::vector<double> values = {
        -L::infinity(),
        -L::max(),
        -2.0,
        -1.0,
        -0.5,
        -L::min(),
        -L::denorm_min(),
        -0.0,
        0.0,
        L::denorm_min(),
        L::min(),
        0.5,
        1.0,
        2.0,
        L::max(),
        L::infinity(),
        std::nextafter(1.0, 2.0),
        std::nextafter(-1.0, -2.0),
    };
    // Random bit patterns spread over the whole exponent range and seldom hit everyday amounts,
    // which this range supplies.
    std::uniform_real_distribution<double> moderate(-1e6, 1e6);
    for (int i = 0; i < kRandomValues; ++i) {
        const double anyBits = std::bit_cast<double>(random());
        // NaN must stay out: it compares false with everything, which breaks the ordering that
        // std::sort requires.
        if (!std::isnan(anyBits)) values.push_back(anyBits);
        values.push_back(moderate(random));
        // Denormals are rare among random bit patterns; add some on purpose.
        values.push_back(std::bit_cast<double>(random() & 0x800F'FFFF'FFFF'FFFFull));
    }
    return values;
}

// Both ends are inclusive and low must not exceed high. The two values at either end are added by
// hand, as random draws could miss them.
std::vector<int32_t> Between(std::mt19937_64& random, int32_t low, int32_t high) {
    std::vector<int32_t> values = {low, low + 1, high - 1, high};
    std::uniform_int_distribution<int32_t> pick(low, high);
    for (int i = 0; i < kRandomValues; ++i) values.push_back(pick(random));
    return values;
}

TEST(KeyEncoding, SortedValuesGiveSortedKeys) {
    // The fixed seed makes a failure repeatable. The generator is shared, so adding or moving a
    // check changes the values that later checks draw.
    std::mt19937_64 random(20240101);
    constexpr int32_t kLastDay = 3652059;  // 31 December 9999
    constexpr int32_t kMsPerDay = 86400000;

    // The type is spelled out because it cannot be deduced from a function pointer through the
    // std::function parameter.
    EXPECT_TRUE(KeysFollowValueOrder<int32_t>(RandomIntegers(random, IntegerEdges<int32_t>()), IntegerKey))
        << "integer";
    EXPECT_TRUE(KeysFollowValueOrder<int16_t>(RandomIntegers(random, IntegerEdges<int16_t>()), SmallIntKey))
        << "small integer";
    EXPECT_TRUE(KeysFollowValueOrder<uint16_t>(RandomIntegers(random, IntegerEdges<uint16_t>()), WordKey))
        << "word";
    EXPECT_TRUE(KeysFollowValueOrder<int64_t>(RandomIntegers(random, IntegerEdges<int64_t>()), LargeIntKey))
        << "large integer";

    // Fixed point: whole and fractional amounts around zero as well as the extremes.
    std::vector<int64_t> fixedPoint = RandomIntegers(random, IntegerEdges<int64_t>());
    // Multiplying by 100 takes cents to the scale of 10000, so 7 cents become 700. The loop covers
    // about -1000.00 to 1000.00, where random 64-bit values hardly ever fall.
    for (int64_t cents = -100000; cents <= 100000; cents += 7) fixedPoint.push_back(cents * 100);
    EXPECT_TRUE(KeysFollowValueOrder<int64_t>(fixedPoint, BCDKey)) << "BCD";

    EXPECT_TRUE(KeysFollowValueOrder<double>(FloatValues(random), FloatKey)) << "float";
    EXPECT_TRUE(KeysFollowValueOrder<int32_t>(Between(random, -kLastDay, kLastDay), IntegerKey)) << "date";
    EXPECT_TRUE(KeysFollowValueOrder<int32_t>(Between(random, 0, kMsPerDay - 1), IntegerKey)) << "time";

    std::vector<double> timestamps;
    for (const int32_t day : Between(random, 1, kLastDay)) {
        const int32_t ms = std::uniform_int_distribution<int32_t>(0, kMsPerDay - 1)(random);
        // The day is cast first because the product overflows 32 bits. The largest sum is about
        // 3.2e14, well below 2^53, so the double holds each millisecond exactly.
        timestamps.push_back(static_cast<double>(day) * kMsPerDay + ms);
        timestamps.push_back(static_cast<double>(day) * kMsPerDay);
    }
    EXPECT_TRUE(KeysFollowValueOrder<double>(timestamps, FloatKey)) << "timestamp";
}

}  // namespace
}  // namespace zeltra
