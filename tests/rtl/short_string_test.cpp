/*
 * Checks a string type that holds at most 255 bytes, and the functions that load and store such
 * texts as one length byte followed by the characters. The store cases compare the whole field, so
 * stale bytes left behind the text would fail them.
 */
#include "platform/rtl/short_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShortString, CutsAt255Bytes) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    for (auto [length, kept] :
         {Case{0, 0}, Case{1, 1}, Case{254, 254}, Case{255, 255}, Case{256, 255}, Case{1000, 255}}) {
        rtl::ShortString s(std::string(length, 'x'));
        EXPECT_EQ(s.size(), kept) << length;
    }
    EXPECT_TRUE(rtl::ShortString(std::string_view()).empty());
}

TEST(ShortString, KeepsEmbeddedZeroBytesAndCompares) {
    // The explicit length 3 is needed: built from the bare literal, the string would end at the
    // zero byte and hold only "a".
    rtl::ShortString a(std::string("a\0b", 3));
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.view(), std::string_view("a\0b", 3));
    EXPECT_LT(rtl::ShortString("abc"), rtl::ShortString("abd"));
    EXPECT_EQ(rtl::ShortString("abc"), rtl::ShortString(std::string("abc")));
}

TEST(ShortString, StoredTextsNeverReachPastTheirRecord) {
    // A length byte beyond the bytes that follow it reads only those.
    const uint8_t stored[] = {200, 'a', 'b', 'c'};
    EXPECT_EQ(rtl::LoadShortString(stored), "abc");
    EXPECT_EQ(rtl::LoadShortString(std::span<const uint8_t>()), "");

    // Storing cuts to the field and zeroes what the text does not use.
    uint8_t field[5];
    std::fill(std::begin(field), std::end(field), 0xEE);
    rtl::StoreShortString(field, "abcdef");
    // One of the five bytes goes to the length, so four characters of "abcdef" fit. The literal is
    // split because "\x04abcd" would be read as one long hex escape.
    EXPECT_EQ(std::string(field, field + 5),
              "\x04"
              "abcd");
    rtl::StoreShortString(field, "z");
    EXPECT_EQ(std::string(field, field + 5), std::string("\x01z\0\0\0", 5));
    rtl::StoreShortString(field, {});
    EXPECT_EQ(std::string(field, field + 5), std::string(5, '\0'));
}

}  // namespace
