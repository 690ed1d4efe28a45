/*
 * Checks the Blowfish block cipher against known vectors, first on single blocks and then chained,
 * and after that the data engine's buffer encryption built on it. The engine tests derive a key
 * from a password with MD5, let the engine make a context from it and encrypt vectors in place.
 * They pin down that only whole 8-byte blocks change, that the chain starts afresh for each
 * buffer, and that replaceable hooks see the blocks and the reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/blowfish.h"
#include "engine/foundation/crypto/md5.h"
#include "foundation/support/hex.h"

namespace zeltra {
namespace {

using test::FromHex;
using test::ToHex;

// Returns the context by value, so each caller advances a chain of its own.
TBlowfishContext Keyed(const std::vector<uint8_t>& key, const uint8_t* iv = nullptr) {
    auto context = std::make_unique<TBlowfishContext>();
    BlowfishInit(*context, key.data(), key.size(), iv);
    return *context;
}

TEST(Blowfish, GivesThePublishedEcbTestVectors) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        // Keys shorter than a word wrap around while the P-array is keyed.
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
    };
    for (const auto& c : cases) {
        const TBlowfishContext context = Keyed(FromHex(c.key));
        const std::vector<uint8_t> plain = FromHex(c.plain);
        uint8_t block[8];
        BlowfishEncryptBlock(context, plain.data(), block);
        EXPECT_EQ(ToHex(block, 8), c.cipher) << "key " << c.key;
        // Input and output are the same array, so this also requires decryption to work in place.
        BlowfishDecryptBlock(context, block, block);
        EXPECT_EQ(ToHex(block, 8), c.plain) << "key " << c.key;
    }
}

TEST(Blowfish, ChainsBlocksFromTheInitialisationVector) {
    // The published CBC vector: 28 bytes of text padded with zeros to whole blocks.
    const std::vector<uint8_t> iv = FromHex("FEDCBA9876543210");
    // The context is not const here: each chained call stores the block that the next one is
    // combined with.
    TBlowfishContext context = Keyed(FromHex("0123456789ABCDEFF0E1D2C3B4A59687"), iv.data());
    std::string data = "7654321 Now is the time for ";
    data.resize(32, '\0');
    std::vector<uint8_t> buffer(data.begin(), data.end());
    // Blocks must go in order, since each cipher block feeds into the next.
    for (std::size_t at = 0; at < buffer.size(); at += 8)
        BlowfishEncryptCBC(context, &buffer[at], &buffer[at]);
    EXPECT_EQ(ToHex(buffer), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");

    // Encryption leaves the chain at the last cipher block. Without going back to the initial
    // vector, the first block would decrypt to the wrong text.
    BlowfishResetChain(context);
    for (std::size_t at = 0; at < buffer.size(); at += 8)
        BlowfishDecryptCBC(context, &buffer[at], &buffer[at]);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), data);
}

// Shared setup for the engine tests. GoogleTest builds a new fixture for each test, so hooks set
// on the engine in one test do not reach another.
class EngineCipher : public ::testing::Test {
protected:
    std::unique_ptr<TCryptoContext> Context(const char* password) {
        const TMD5Digest key = MD5DigestOfText(password);
        // Starts at 0 so that the expected size can only come from CryptoInit.
        int32_t contextBytes = 0;
        auto context = engine_->CryptoInit(key, contextBytes);
        EXPECT_EQ(contextBytes, 4184);
        return context;
    }

    static std::vector<uint8_t> Plain(std::size_t length) {
        std::vector<uint8_t> plain(length);
        // The values wrap at 256 and repeat only after 256 bytes, so no two blocks of the lengths
        // used here are alike.
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 13 + 1);
        return plain;
    }

    std::unique_ptr<TDataEngine> engine_ = std::make_unique<TDataEngine>();
};

TEST_F(EngineCipher, EncryptsWholeBlocksAndKeepsTheTail) {
    auto context = Context("holvane");
    for (std::size_t length : {0u, 1u, 7u, 8u, 20u, 64u}) {
        const std::vector<uint8_t> plain = Plain(length);
        std::vector<uint8_t> buffer = plain;
        engine_->EncryptBuffer(*context, buffer);
        // Integer division drops the tail: 20 bytes give 16 to encrypt and 4 left as they were,
        // while 0, 1 and 7 give none.
        const std::size_t whole = length / 8 * 8;
        EXPECT_TRUE(std::equal(buffer.begin() + whole, buffer.end(), plain.begin() + whole)) << length;
        for (std::size_t block = 0; block < whole; block += 8) {
            EXPECT_FALSE(
                std::equal(buffer.begin() + block, buffer.begin() + block + 8, plain.begin() + block))
                << length << " bytes, block at " << block;
        }

        // The chain restarts for every buffer, so equal buffers give equal cipher text.
        std::vector<uint8_t> again = plain;
        engine_->EncryptBuffer(*context, again);
        EXPECT_EQ(again, buffer) << length;

        // A context made separately from the same password must decrypt the buffer, so nothing may
        // depend on state left in the one that encrypted it.
        auto secondContext = Context("holvane");
        engine_->DecryptBuffer(*secondContext, buffer);
        EXPECT_EQ(buffer, plain) << length;
    }
}

TEST_F(EngineCipher, IsBlowfishChainedFromAZeroVectorWithTheGivenKey) {
    auto context = Context("holvane");
    const TMD5Digest key = MD5DigestOfText("holvane");
    // The 16 digest bytes are the key as they stand, and no initial vector is passed.
    TBlowfishContext expected = Keyed(std::vector<uint8_t>(key.begin(), key.end()));
    std::vector<uint8_t> plain = Plain(24);
    std::vector<uint8_t> buffer = plain;
    engine_->EncryptBuffer(*context, buffer);
    // Repeats the engine's work block by block. 24 bytes are exactly three blocks, so there is no
    // tail, and plain ends up holding the expected cipher text.
    for (std::size_t at = 0; at < plain.size(); at += 8) BlowfishEncryptCBC(expected, &plain[at], &plain[at]);
    EXPECT_EQ(buffer, plain);
}

TEST_F(EngineCipher, HooksSeeWholeBlocksAndTheChainIsResetWhenABlockFails) {
    int blocks = 0;
    int resets = 0;
    engine_->SetEncryptBlockHook([&](TCryptoContext&, std::span<uint8_t, 8> block) {
        // 20 bytes hold two whole blocks, so the failure comes at the last one, after the first
        // has already been handled. The exception must reach the caller and the reset must still
        // run.
        if (++blocks == 2) throw std::runtime_error("cipher failed");
        std::fill(block.begin(), block.end(), 0xEE);
    });
    engine_->SetCryptoResetHook([&](TCryptoContext&) { ++resets; });
    auto context = Context("holvane");
    std::vector<uint8_t> buffer(20, 1);
    EXPECT_THROW(engine_->EncryptBuffer(*context, buffer), std::runtime_error);
    EXPECT_EQ(resets, 1);

    // Starting from 10 keeps the counter from meeting 2 again, so this call succeeds. It ends at
    // 12 for two blocks, with one more reset for the whole buffer.
    blocks = 10;
    engine_->EncryptBuffer(*context, buffer);
    EXPECT_EQ(blocks, 12);
    EXPECT_EQ(resets, 2);
    // The hook replaces the cipher: both blocks hold its filler, and the 4 tail bytes keep their
    // 01.
    EXPECT_EQ(ToHex(buffer), "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE01010101");
}

}  // namespace
}  // namespace zeltra
