/*
 * Checks how ConvertConstantValue turns the raw bytes of one constant into another field type, and
 * when it clamps, leaves the target alone or raises. The table of conversions goes through
 * Convert, which builds a source and a target node, runs the conversion over their buffers and
 * hands back the printed target with the range flag. Tests that need prefilled bytes, one shared
 * buffer or a short buffer call the conversion directly.
 */
#include "engine/expr/evaluate/constant_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/value_nodes.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;
namespace ft = fieldtype;

// The span covers the whole capacity, not just DataSize, and borrows the node's memory, so the
// node must outlive it.
std::span<uint8_t> BufferOf(TExpToken& node) {
    return {node.Value(), node.BufferCapacity()};
}

struct Converted {
    std::string value;
    bool rangeFlag;
};

// The target gets the size of a NULL node of its type, and the scale goes both to that node and to
// the conversion.
Converted Convert(const Val& source, uint8_t targetType, uint8_t scale = 0) {
    ExpressionHolder from = MakeNode(source);
    ExpressionHolder to = ResultNode(targetType, MakeNode(Null(targetType))->DataSize(), scale);
    // Starts true, so a row that expects false proves the conversion cleared it.
    bool rangeFlag = true;
    ConvertConstantValue(source.type, BufferOf(*from), targetType, rangeFlag, BufferOf(*to), scale);
    return {Show(*to), rangeFlag};
}

TEST(ConstantConversion, NarrowsWholeNumbersAndClampsWithTheRangeFlag) {
    struct Case {
        Val source;
        uint8_t target;
        const char* expected;
        bool clamped;
        uint8_t scale = 0;
    };
    // Out of range saturates: 70000 becomes 32767 with the flag set. Small(-1) to Word instead
    // keeps its 16 bits as 65535 without the flag, while the wider Int(-1) clamps to 0. 2^53 + 1
    // has no exact double and lands on 2^53 unflagged. The last timestamp lies 0.4 ms before
    // midnight of 2007-03-16 and still gives that date, so milliseconds are rounded before the day
    // is taken.
    const Case cases[] = {
        {Int(70000), ft::SmallInt, "32767", true},
        {Int(-70000), ft::SmallInt, "-32768", true},
        {Int(-5), ft::SmallInt, "-5", false},
        {Word(65535), ft::SmallInt, "32767", true},
        {Int(-1), ft::Word, "0", true},
        {Int(65536), ft::Word, "65535", true},
        {Small(-1), ft::Word, "65535", false},
        {Large(5'000'000'000), ft::Integer, "2147483647", true},
        {Large(-1), ft::Word, "0", true},
        {Word(65535), ft::Integer, "65535", false},
        {Small(-2), ft::LargeInt, "-2", false},
        // Floats and BCD truncate toward zero first.
        {Flt(2.9), ft::Integer, "2", false},
        {Flt(-2.9), ft::Integer, "-2", false},
        {Flt(1e12), ft::Integer, "2147483647", true},
        {Flt(-1e12), ft::Word, "0", true},
        {Flt(1e12), ft::LargeInt, "1000000000000", false},
        {Bcd("12.75"), ft::SmallInt, "12", false},
        {Bcd("-99999.99"), ft::SmallInt, "-32768", true},
        {Bcd("-7.9"), ft::LargeInt, "-7", false},
        // Booleans become 0 or 1, and whole numbers booleans.
        {Bool(2), ft::Integer, "1", false},
        {Bool(0), ft::LargeInt, "0", false},
        {Bool(7), ft::Word, "1", false},
        {Int(5), ft::Boolean, "TRUE", false},
        {Large(0), ft::Boolean, "FALSE", false},
        // Floats, fixed point, dates and timestamps.
        {Int(3), ft::Float, "3", false},
        {Large((int64_t{1} << 53) + 1), ft::Float, "9007199254740992", false},
        {Bcd("1.25"), ft::Float, "1.25", false},
        {Int(3), ft::BCD, "3.00", false, 2},
        {Large(-12), ft::BCD, "-12.0", false, 1},
        {Flt(2.5), ft::BCD, "2.50", false, 2},
        {Flt(1.23456), ft::BCD, "1.2346", false, 4},
        {Flt(-1.23456), ft::BCD, "-1.2346", false, 4},
        {Date(2007, 3, 15), ft::Timestamp, "2007-03-15 00:00:00.000", false},
        {Stamp(2007, 3, 15, 23, 59, 59, 999), ft::Date, "2007-03-15", false},
        {StampMSecs(63309686400000.0 - 0.4), ft::Date, "2007-03-16", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(*MakeNode(c.source)) + " to type " + std::to_string(c.target));
        Converted result = Convert(c.source, c.target, c.scale);
        EXPECT_EQ(result.value, c.expected);
        EXPECT_EQ(result.rangeFlag, c.clamped);
    }
}

// Two equal types count as no conversion too: Int to Integer copies nothing.
TEST(ConstantConversion, PairsWithoutAConversionLeaveTheTarget) {
    struct Case {
        Val source;
        uint8_t target;
    };
    const Case cases[] = {{Date(2007, 3, 15), ft::Integer},
                          {Str("5"), ft::Integer},
                          {Int(5), ft::Date},
                          {Flt(1.5), ft::Boolean},
                          {Time(1, 0), ft::Timestamp},
                          {Int(5), ft::Integer},
                          {Bcd("1.5"), ft::BCD}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(*MakeNode(c.source)) + " to type " + std::to_string(c.target));
        ExpressionHolder from = MakeNode(c.source);
        ExpressionHolder to = ResultNode(c.target, 34);
        // The filler is nonzero, so clearing the buffer would show up in the count below just as
        // writing a value would.
        std::fill_n(to->Value(), 34, uint8_t{0x5A});
        bool rangeFlag = true;
        ConvertConstantValue(c.source.type, BufferOf(*from), c.target, rangeFlag, BufferOf(*to), 0);
        EXPECT_FALSE(rangeFlag);
        EXPECT_EQ(std::count(to->Value(), to->Value() + 34, 0x5A), 34);
    }
}

TEST(ConstantConversion, ConvertsInPlace) {
    ExpressionHolder node = MakeNode(Int(70000));
    bool rangeFlag = false;
    // Source and target are the same buffer, so the four-byte value must be read before the
    // two-byte result overwrites it.
    ConvertConstantValue(ft::Integer, BufferOf(*node), ft::SmallInt, rangeFlag, BufferOf(*node), 0);
    // The conversion sees buffers, not nodes, so the type that Show goes by has to be changed
    // here.
    node->DataType = ft::SmallInt;
    EXPECT_EQ(Show(*node), "32767");
    EXPECT_TRUE(rangeFlag);
}

// Clamping is for floats that fit 64 bits: 1e12 to Integer saturates, but 1e30 raises even for
// SmallInt.
TEST(ConstantConversion, FloatsBeyondSixtyFourBitsAndFixedPointOverflowRaise) {
    bool rangeFlag = false;
    EXPECT_THROW(Convert(Flt(1e30), ft::SmallInt), rtl::EInvalidOp);
    EXPECT_THROW(Convert(Flt(-1e19), ft::LargeInt), rtl::EInvalidOp);
    EXPECT_THROW(Convert(Flt(std::numeric_limits<double>::quiet_NaN()), ft::Integer), rtl::EInvalidOp);
    EXPECT_THROW(Convert(Flt(1e300), ft::BCD), rtl::EInvalidOp);
    EXPECT_THROW(Convert(Large(std::numeric_limits<int64_t>::max()), ft::BCD), rtl::EOverflow);
    // A buffer too small for the value is the caller's fault, not a write past it.
    uint8_t small[2] = {};
    ExpressionHolder from = MakeNode(Int(5));
    EXPECT_THROW(ConvertConstantValue(ft::Integer, BufferOf(*from), ft::LargeInt, rangeFlag, small, 0),
                 std::invalid_argument);
}

}  // namespace
}  // namespace zeltra
