// Word wrap: lines break after the last break character that fits, never
// inside a word, and breaks already in the text start a new line.
#include "platform/rtl/wrap_text.h"

#include <gtest/gtest.h>

namespace rtl {
namespace {

TEST(WrapText, BreaksAfterTheLastBreakCharacterThatFits) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string wrapped;
    };
    const Case cases[] = {
        {"aaaa bbbb cccc", 9, "aaaa |bbbb cccc"},
        {"aaaa bbbb", 9, "aaaa bbbb"},
        {"abcdefghijkl", 5, "abcdefghijkl"},
        {"abcd\nefgh ij", 6, "abcd\nefgh |ij"},
        {"a-b,c", 2, "a-|b,|c"},
        {"", 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, "|", kDefaultWrapBreakChars, c.width), c.wrapped);
    }
}

}  // namespace
}  // namespace rtl
