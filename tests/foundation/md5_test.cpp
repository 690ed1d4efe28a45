#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/crypto/md5.h"
#include "foundation/support/hex.h"

namespace zeltra {
namespace {

using test::ToHex;

TEST(MD5, GivesTheRfc1321TestSuiteDigests) {
    struct Case {
        std::string text;
        std::string digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToHex(MD5DigestOfText(c.text)), c.digest) << '"' << c.text << '"';
}

TEST(MD5, PiecewiseUpdatesGiveTheDigestOfTheWhole) {
    // Lengths around the 56- and 64-byte boundaries of padding and blocks.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string data(length, '\0');
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 7 + 3);
        const TMD5Digest whole = MD5DigestOfText(data);
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            TMD5Context context;
            MD5Init(context);
            for (std::size_t at = 0; at < length; at += piece) {
                MD5Update(context, data.data() + at, std::min(piece, length - at));
            }
            TMD5Digest digest;
            MD5Final(digest, context);
            EXPECT_EQ(digest, whole) << length << " bytes in pieces of " << piece;
        }
    }
}

TEST(MD5, FinalWipesTheContext) {
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, "secret password", 15);
    TMD5Digest digest;
    MD5Final(digest, context);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
    EXPECT_EQ(std::count(bytes, bytes + sizeof context, 0), static_cast<long>(sizeof context));
}

TEST(MD5, SameDigestComparesAllSixteenBytes) {
    const TMD5Digest digest = MD5DigestOfText("abc");
    TMD5Digest lastByteDiffers = digest;
    lastByteDiffers[15] ^= 1;
    EXPECT_TRUE(SameDigest(digest, MD5DigestOfText("abc")));
    EXPECT_FALSE(SameDigest(digest, lastByteDiffers));
}

}  // namespace
}  // namespace zeltra
