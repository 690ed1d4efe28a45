/*
 * Checks when a text ends in an unescaped run of wildcards with no wildcard before it, which lets
 * it be compared as a prefix.
 */
#include "engine/expr/evaluate/trailing_wildcard.h"

#include <gtest/gtest.h>

#include <string_view>

namespace zeltra {
namespace {

TEST(TrailingWildcard, OnlyAnUnescapedTrailingRunMakesAPrefix) {
    struct Case {
        std::string_view text;
        char wildcard;
        // Zero means that no escape character is in force.
        char escape;
        bool expected;
    };
    // In "ab\%%" the backslash takes the first "%", leaving the last as wildcard; in "ab\%"
    // nothing is left.
    const Case cases[] = {
        {"abc*", '*', 0, true},
        {"ab**", '*', 0, true},
        {"a*b", '*', 0, false},
        {"a*b*", '*', 0, false},
        {"*abc", '*', 0, false},
        {"***", '*', 0, true},
        {"*", '*', 0, true},
        {"abc", '*', 0, false},
        {"", '*', 0, false},
        {"ab\\%", '%', '\\', false},
        {"ab\\%%", '%', '\\', true},
        {"a\\%b%", '%', '\\', true},
        {"a\\%b\\%", '%', '\\', false},
        {"\\%", '%', '\\', true},
        {"\\%a%", '%', '\\', false},
        {"ab!%%", '%', '!', true},
        // A text that begins with the wildcard counts when the escape is the wildcard itself.
        {"%%", '%', '%', true},
        {"%a%", '%', '%', false},
    };
    for (const Case& c : cases) {
        // A zero escape prints as the digit, since a null character would be unreadable in the
        // message.
        SCOPED_TRACE(::testing::Message() << "'" << c.text << "' wildcard " << c.wildcard << " escape "
                                        << (c.escape ? c.escape : '0'));
        EXPECT_EQ(EndsWithWildcard(c.text, c.wildcard, c.escape), c.expected);
    }
}

}  // namespace
}  // namespace zeltra
