#include "platform/rtl/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortString, CutsAt255Bytes) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    for (auto [length, kept] : {Case{0, 0}, Case{1, 1}, Case{254, 254}, Case{255, 255}, Case{256, 255},
                                Case{1000, 255}}) {
        rtl::ShortString s(std::string(length, 'x'));
        EXPECT_EQ(s.size(), kept) << length;
    }
}

TEST(ShortString, KeepsEmbeddedZeroBytesAndCompares) {
    rtl::ShortString a(std::string("a\0b", 3));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.view(), std::string_view("a\0b", 3));
    EXPECT_LT(rtl::ShortString("abc"), rtl::ShortString("abd"));
    EXPECT_EQ(rtl::ShortString("abc"), rtl::ShortString(std::string("abc")));
}

}  // namespace
