/*
 * Runs EvaluateExtract and AssignConvertedValue on nodes built from literal values and compares
 * the text that Show makes of the result. The table tests send each row through a small helper
 * that builds a fresh result node, calls the function and prints the node, so no row sees what an
 * earlier one left. The later cast tests keep one target across several calls instead, because
 * they check what a previous value leaves behind. Expected strings follow Show's form: strings in
 * single quotes, TRUE for a boolean and NULL for a node whose null flag is set.
 */
#include "engine/expr/functions/extract_and_cast.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/values/field_type_codes.h"
#include "expr/support/value_nodes.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using namespace zeltra::fixtures;
namespace op = opcode;
namespace ft = fieldtype;

// The part to extract travels in the result node's opcode, not as an argument, so the opcode has
// to be set before the call. The result node is a four-byte integer whatever the part.
std::string Extract(uint8_t part, const Val& source) {
    ExpressionHolder node = ResultNode(ft::Integer, 4);
    node->Opcode = part;
    EvaluateExtract(*MakeNode(source), *node);
    return Show(*node);
}

// 2007-03-16 at midnight, in milliseconds.
constexpr double kMidnight = 63309686400000.0;

// A part that the source type lacks reads as 0, while a NULL source gives NULL; the two answers
// must stay distinct. A date has an hour of 0, and a time has a year, week and day of 0.
TEST(ExtractAndCast, ExtractTakesEachPartOfDatesTimesAndTimestamps) {
    struct Case {
        uint8_t part;
        Val source;
        const char* expected;
    };
    // Weeks follow the ISO rule: Monday 29 December 2014 already belongs to week 1 of 2015, and
    // Sunday 3 January 2010 still to week 53 of 2009. Monday is day 1 and Sunday day 7. Day 74 of
    // 2007 is 31 + 28 + 15. Doubles near kMidnight are 1/128 apart, so the added 0.5 and 1.5 are
    // exact and test real ties. Rounding comes before the split into parts, which is why 0.4 below
    // midnight already has day 16 and hour 0.
    const Case cases[] = {
        {op::ExtractYear, Date(2007, 3, 15), "2007"},
        {op::ExtractMonth, Date(2007, 3, 15), "3"},
        {op::ExtractDay, Date(2007, 3, 15), "15"},
        {op::ExtractWeek, Date(2007, 3, 15), "11"},
        {op::ExtractDayOfWeek, Date(2007, 3, 15), "4"},
        {op::ExtractDayOfYear, Date(2007, 3, 15), "74"},
        {op::ExtractHour, Date(2007, 3, 15), "0"},
        {op::ExtractMSecond, Date(2007, 3, 15), "0"},
        {op::ExtractWeek, Date(2014, 12, 29), "1"},
        {op::ExtractWeek, Date(2010, 1, 3), "53"},
        {op::ExtractDayOfWeek, Date(2007, 3, 18), "7"},
        {op::ExtractDayOfWeek, Date(2007, 3, 19), "1"},
        {op::ExtractDayOfYear, Date(2007, 12, 31), "365"},
        {op::ExtractDayOfYear, Date(2008, 12, 31), "366"},
        {op::ExtractYear, Date(1, 1, 1), "1"},
        // Times have no date parts.
        {op::ExtractHour, Time(13, 45, 10, 250), "13"},
        {op::ExtractMinute, Time(13, 45, 10, 250), "45"},
        {op::ExtractSecond, Time(13, 45, 10, 250), "10"},
        {op::ExtractMSecond, Time(13, 45, 10, 250), "250"},
        {op::ExtractYear, Time(13, 45, 10, 250), "0"},
        {op::ExtractWeek, Time(13, 45), "0"},
        {op::ExtractDayOfWeek, Time(13, 45), "0"},
        {op::ExtractDayOfYear, Time(13, 45), "0"},
        // A time past midnight reads as the time it reaches on the next day.
        {op::ExtractHour, Time(25, 30), "1"},
        {op::ExtractMinute, Time(25, 30), "30"},
        {op::ExtractHour, Time(24, 0), "0"},
        {op::ExtractDay, Time(25, 30), "0"},
        // Timestamps have all parts, counted from the millisecond they round to (ties to even).
        {op::ExtractYear, Stamp(2008, 2, 29, 23, 59, 59, 999), "2008"},
        {op::ExtractMonth, Stamp(2008, 2, 29, 23, 59, 59, 999), "2"},
        {op::ExtractDay, Stamp(2008, 2, 29, 23, 59, 59, 999), "29"},
        {op::ExtractDayOfYear, Stamp(2008, 2, 29, 23, 59, 59, 999), "60"},
        {op::ExtractHour, Stamp(2008, 2, 29, 23, 59, 59, 999), "23"},
        {op::ExtractMinute, Stamp(2008, 2, 29, 23, 59, 59, 999), "59"},
        {op::ExtractSecond, Stamp(2008, 2, 29, 23, 59, 59, 999), "59"},
        {op::ExtractMSecond, Stamp(2008, 2, 29, 23, 59, 59, 999), "999"},
        {op::ExtractWeek, Stamp(2014, 12, 29, 23), "1"},
        {op::ExtractDayOfWeek, Stamp(2007, 3, 18, 23, 59), "7"},
        {op::ExtractMSecond, StampMSecs(kMidnight + 0.6), "1"},
        {op::ExtractMSecond, StampMSecs(kMidnight + 0.5), "0"},
        {op::ExtractMSecond, StampMSecs(kMidnight + 1.5), "2"},
        {op::ExtractDay, StampMSecs(kMidnight - 0.4), "16"},
        {op::ExtractHour, StampMSecs(kMidnight - 0.4), "0"},
        {op::ExtractDay, StampMSecs(kMidnight - 0.6), "15"},
        {op::ExtractMSecond, StampMSecs(kMidnight - 0.6), "999"},
        // NULL in, NULL out; other types have no parts.
        {op::ExtractYear, Null(ft::Date), "NULL"},
        {op::ExtractHour, Null(ft::Timestamp), "NULL"},
        {op::ExtractYear, Int(2007), "0"},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the trace gives the part number and the printed source of a
        // failing one.
        SCOPED_TRACE("part " + std::to_string(c.part) + " of " + Show(*MakeNode(c.source)));
        EXPECT_EQ(Extract(c.part, c.source), c.expected);
    }
}

// Days count from 1 January of year 1 as day 1: kMidnight divided by 86400000 is 732751, the
// number of 16 March 2007. A stored day of zero and negative milliseconds lie before that start
// and must raise, not come back as 0 or NULL.
TEST(ExtractAndCast, ExtractOfAValueBeforeTheCalendarRaises) {
    EXPECT_THROW(Extract(op::ExtractYear, Val{.type = ft::Date, .bytes = {0, 0, 0, 0}}), rtl::EConvertError);
    EXPECT_THROW(Extract(op::ExtractHour, Time(0, 0, 0, -1)), rtl::EConvertError);
    EXPECT_THROW(Extract(op::ExtractDay, StampMSecs(-1.0)), rtl::EConvertError);
}

// Pairs a source value with the type, size, scale and subtype of the target node. Scale and
// subtype come last with defaults, so that rows which don't need them can stop at the expected
// text.
struct CastCase {
    Val source;
    uint8_t type;
    // In bytes. For a string this includes the terminator, so a size of 4 keeps three characters.
    uint32_t size;
    const char* expected;
    uint8_t scale = 0;
    uint8_t subType = 0;
};

// The target is the first argument here and the source the second, the reverse of EvaluateExtract.
std::string Cast(const CastCase& c) {
    ExpressionHolder target = ResultNode(c.type, c.size, c.scale, c.subType);
    AssignConvertedValue(*target, *MakeNode(c.source));
    return Show(*target);
}

TEST(ExtractAndCast, CastConvertsToTheTargetsTypeSizeAndScale) {
    // Where a number loses digits they are dropped: -2.7 becomes -2, and 1.2345 at scale 2 becomes
    // 1.23. A number out of range gives NULL, as 70000 does for a two-byte integer that ends at
    // 32767. The memo "12" read as an integer is 49 + 50 * 256 = 12849, the character codes with
    // the lowest byte first.
    const CastCase cases[] = {
        {Str("12"), ft::Integer, 4, "12"},
        {Str(" 12 "), ft::Integer, 4, "NULL"},
        {Str("x"), ft::Integer, 4, "NULL"},
        {Str("2007-03-15"), ft::Date, 4, "2007-03-15"},
        {Str("2024-02-30"), ft::Date, 4, "NULL"},
        {Str("13:45:10.250"), ft::Time, 4, "13:45:10.250"},
        {Str("2007-03-15 13:45"), ft::Timestamp, 8, "2007-03-15 13:45:00.000"},
        {Str("true"), ft::Boolean, 2, "TRUE"},
        {Str("1.5"), ft::Float, 8, "1.5"},
        {NullConstant(), ft::Date, 4, "NULL"},
        {Null(ft::String), ft::Integer, 4, "NULL"},
        // Texts are cut to the target's length.
        {Str("abcdef"), ft::String, 4, "'abc'"},
        {Str("abc"), ft::String, 11, "'abc'"},
        {Int(-42), ft::String, 11, "'-42'"},
        {Bcd("12.50"), ft::String, 21, "'12.50'"},
        {Date(2007, 3, 15), ft::String, 11, "'2007-03-15'"},
        {Stamp(2007, 3, 15, 13, 45, 10, 250), ft::String, 30, "'2007-03-15 13:45:10.250'"},
        {Bool(1), ft::String, 6, "'True'"},
        // Numbers into other number types; a value that does not fit is NULL.
        {Flt(2.5), ft::BCD, 34, "2.50", 2},
        {Bcd("1.2345"), ft::BCD, 34, "1.23", 2},
        {Bcd("-1.5"), ft::BCD, 34, "-1.5000", 4},
        {Int(5), ft::Float, 8, "5"},
        {Int(5), ft::Boolean, 2, "TRUE"},
        {Flt(-2.7), ft::Integer, 4, "-2"},
        {Int(70000), ft::SmallInt, 2, "NULL"},
        {Flt(1e30), ft::LargeInt, 8, "NULL"},
        {Stamp(2007, 3, 15, 13, 45), ft::Time, 4, "13:45:00.000"},
        {Stamp(2007, 3, 15, 13, 45), ft::Date, 4, "2007-03-15"},
        {Date(2007, 3, 15), ft::Timestamp, 8, "2007-03-15 00:00:00.000"},
        // Pairs the conversion does not know give NULL.
        {Date(2007, 3, 15), ft::Integer, 4, "NULL"},
        {Int(5), ft::Date, 4, "NULL"},
        {Time(1, 0), ft::Date, 4, "NULL"},
        // BLOBs are copied without conversion, cut to a string's size.
        {Memo("abcdefgh"), ft::String, 6, "'abcde'"},
        {Memo("ab"), ft::String, 6, "'ab'"},
        {Str("abc"), ft::Blob, 1, "'abc'", 0, fieldsubtype::Memo},
        {Memo("12"), ft::Integer, 4, "12849"},  // the text's bytes: "12" and its terminator
        // A BLOB without a buffer (an empty value fetched with no size) copies as nothing.
        {Val{.type = ft::Blob, .subType = fieldsubtype::Memo}, ft::String, 6, "''"},
        {NullConstant(), ft::Blob, 40, "NULL"},
    };
    for (const CastCase& c : cases) {
        // The source type is printed too, because NULLs of different types look alike in Show's
        // text.
        SCOPED_TRACE(Show(*MakeNode(c.source)) + " [type " + std::to_string(c.source.type) + "] as type " +
                     std::to_string(c.type) + " size " + std::to_string(c.size));
        EXPECT_EQ(Cast(c), c.expected);
    }
}

TEST(ExtractAndCast, CastKeepsSizesWhereTheyBelong) {
    // A BLOB target takes the copied value's size; a NULL makes it one byte.
    ExpressionHolder blob = ResultNode(ft::Blob, 1, 0, fieldsubtype::Memo);
    AssignConvertedValue(*blob, *MakeNode(Str("abc")));
    // Three characters and the terminator.
    EXPECT_EQ(blob->DataSize(), 4u);
    AssignConvertedValue(*blob, *MakeNode(NullConstant()));
    EXPECT_TRUE(blob->IsNull);
    EXPECT_EQ(blob->DataSize(), 1u);

    // A binary BLOB has no terminator: nothing of the earlier value follows its bytes.
    ExpressionHolder text = ResultNode(ft::String, 8);
    // Seven characters and the terminator fill all eight bytes, so anything left over would show
    // up behind the two bytes copied next.
    AssignConvertedValue(*text, *MakeNode(Str("zzzzzzz")));
    Val binary{.type = ft::Blob, .bytes = {'a', 'b'}};
    AssignConvertedValue(*text, *MakeNode(binary));
    EXPECT_EQ(Show(*text), "'ab'");

    // A failed conversion zeroes the value and a string is not grown past its size.
    ExpressionHolder number = ResultNode(ft::Integer, 4);
    // A value other than zero goes in first; otherwise the zero checked below could simply come
    // from the fresh node.
    AssignConvertedValue(*number, *MakeNode(Int(77)));
    AssignConvertedValue(*number, *MakeNode(Str("x")));
    EXPECT_TRUE(number->IsNull);
    // Clearing the flag by hand makes Show print the bytes underneath it instead of NULL.
    number->IsNull = false;
    EXPECT_EQ(Show(*number), "0");
}

TEST(ExtractAndCast, CastReadsAtMostFiveHundredTwelveCharactersOfAText) {
    // The target has room for 1000 characters and a terminator, so its size cuts nothing and the
    // shortening to 512 comes from the conversion. The switch to 'b' at 600 lies beyond the limit,
    // so no 'b' may appear.
    std::string longText = std::string(600, 'a') + std::string(400, 'b');
    ExpressionHolder target = ResultNode(ft::String, 1001);
    AssignConvertedValue(*target, *MakeNode(Str(longText)));
    EXPECT_EQ(Show(*target), "'" + std::string(512, 'a') + "'");
}

}  // namespace
}  // namespace zeltra
