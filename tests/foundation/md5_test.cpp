/*
 * Checks MD5 digests made in one call and in steps. The stepwise path is MD5Init, then MD5Update
 * for each piece, then MD5Final, which writes the digest and clears the context. Fixed digests pin
 * the one-call functions, and the stepwise result is then compared with the one-call result.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
    // The expected digests are in capitals, so the comparison relies on ToHex writing capital hex
    // digits.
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

TEST(MD5, DigestOfABufferPadsEveryTailLengthAroundTheBlockEdges) {
    // Published digests of bytes i * 7 + 3: tails that take one last block, two, or none of their own.
    const std::pair<std::size_t, std::string> cases[] = {
        {1, "8666683506AACD900BBD5A74AC4EDF68"},   {55, "52C0E574E1198DE5FE3F8F11440DCB1B"},
        {56, "46C9907FC908EE68B1E7B8E71286A518"},  {57, "1C805DD236C35CAB25FCB1BC73802C51"},
        {63, "A62F6D59E837867693F042F5B8F5A236"},  {64, "7160B8FB5E9E4023D549C3971FBAEEAD"},
        {65, "70BD662E7AEFBDA85A0F7244167B7897"},  {119, "E84905D4214F4D1CA56C2CDCC152B143"},
        {120, "E3EB5A6C8669EA01A8C185B8ABC8A5DC"}, {121, "82F02AFF7C685D5EF5F6ABDFC38FD04F"},
        {127, "ACCE2474D6CC8302120D09C818D17EF7"}, {128, "10B2DA1A82F16D99A81A7203FE9F02CB"},
        {129, "03FEFBBCEBE2959CF2270241AAFE0250"}, {200, "4C79B81AC94BAD7A875519CE6B964C66"},
    };
    // Padding adds one marker byte and an eight-byte length. A tail of 55 bytes just fits, 55 + 1
    // + 8 = 64, while 56 needs a further block; 119 and 120 repeat this edge one block later.
    for (const auto& [length, expected] : cases) {
        std::vector<uint8_t> data(length);
        // The cast keeps the low eight bits, so the values wrap: i = 36 gives 255 and i = 37 gives
        // 6.
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
        EXPECT_EQ(ToHex(MD5DigestOfBuffer(data.data(), data.size())), expected) << length << " bytes";
    }
}

TEST(MD5, PiecewiseUpdatesGiveTheDigestOfTheWhole) {
    // Lengths around the 56- and 64-byte boundaries of padding and blocks.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string data(length, '\0');
        for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 7 + 3);
        const TMD5Digest whole = MD5DigestOfText(data);
        // Pieces of 1, 3, 63 and 65 bytes make block edges fall inside a piece or between small
        // ones, while 64 hands over whole blocks.
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            TMD5Context context;
            MD5Init(context);
            for (std::size_t at = 0; at < length; at += piece) {
                // The last piece is cut to what remains: 1000 bytes in pieces of 64 end with 40
                // bytes at offset 960.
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
    // Looking at the raw bytes covers the whole context, including input that was too short to
    // fill a block and so had to be held until MD5Final.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&context);
    EXPECT_EQ(std::count(bytes, bytes + sizeof context, 0), static_cast<long>(sizeof context));
}

TEST(MD5, SameDigestComparesAllSixteenBytes) {
    const TMD5Digest digest = MD5DigestOfText("abc");
    TMD5Digest lastByteDiffers = digest;
    // Flipping one bit of the last byte catches a comparison that stops early.
    lastByteDiffers[15] ^= 1;
    EXPECT_TRUE(SameDigest(digest, MD5DigestOfText("abc")));
    EXPECT_FALSE(SameDigest(digest, lastByteDiffers));
}

}  // namespace
}  // namespace zeltra
