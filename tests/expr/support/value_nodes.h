#pragma once
// Typed values for operator tests: a value is written as a copyable
// description (so tables can hold it), made into a node when a case runs,
// and a node's value is read back as one line of text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/expression_tree.h"

namespace zeltra::fixtures {

struct Val {
    uint8_t type = 0;
    std::vector<uint8_t> bytes;  // the record form; empty with no buffer
    bool isNull = false;
    uint8_t scale = 0;
    uint8_t subType = 0;
};

Val Small(int16_t value);
Val Int(int32_t value);
Val Word(uint16_t value);
Val Large(int64_t value);
Val Flt(double value);
// A BCD written in fixed notation; its scale is the number of digits after ".".
Val Bcd(std::string_view text);
Val Bool(uint16_t value);
Val Str(std::string_view text);
Val Memo(std::string_view text);
Val Bytes(std::vector<uint8_t> bytes);
Val Date(int32_t year, int32_t month, int32_t day);
// Milliseconds since midnight; hours past 23 give a time beyond one day.
Val Time(int32_t hour, int32_t minute, int32_t second = 0, int32_t msec = 0);
Val Stamp(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0, int32_t second = 0,
          int32_t msec = 0);
// A timestamp of exactly these milliseconds (which may hold a fraction).
Val StampMSecs(double msecs);
// A NULL of the type: zero bytes of its size; a NULL text is the empty text.
Val Null(uint8_t type);
// The NULL constant: no type, NULL flag set.
Val NullConstant();
// A value without a type whose NULL flag is clear.
Val Untyped();

ExpressionHolder MakeNode(const Val& value);
// A node as the verifier leaves a result: typed and sized, value bytes zero.
ExpressionHolder ResultNode(uint8_t type, uint32_t size, uint8_t scale = 0, uint8_t subType = 0);

// "NULL" for a NULL node, otherwise its value as text by its type: numbers as
// decimals, booleans TRUE and FALSE, dates yyyy-mm-dd, times hh:mm:ss.zzz,
// timestamps both, BCD in fixed notation with the decimals of its own scale,
// bytes in hexadecimal.
std::string Show(const TExpToken& node);

}  // namespace zeltra::fixtures
