/*
 * Builds key-dependent tables and uses them to encrypt or decrypt 8-byte blocks, singly or
 * chained. BlowfishInit must run first, because every other cipher call reads the P and S tables
 * it fills. The single-block calls leave the context unchanged, while the CBC calls replace Chain
 * after each block, so chained blocks must be passed in their original order. All block calls meet
 * in CipherBlock, which converts between big-endian bytes and the two 32-bit halves.
 */
#include "engine/foundation/crypto/blowfish.h"

#include <cstring>

#include "engine/foundation/crypto/blowfish_pi_digits.h"
#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// Each byte of x, highest first, picks from its own S-box: 0x01020304 reads S[0][1], S[1][2],
// S[2][3] and S[3][4]. The additions wrap modulo 2^32, as the cipher requires.
inline uint32_t Feistel(const TBlowfishContext& context, uint32_t x) {
    return ((context.S[0][x >> 24] + context.S[1][(x >> 16) & 0xFF]) ^ context.S[2][(x >> 8) & 0xFF]) +
           context.S[3][x & 0xFF];
}

void EncryptHalves(const TBlowfishContext& context, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // Two rounds per pass with the halves trading roles, so no swap is needed inside the loop.
    for (int i = 0; i < 16; i += 2) {
        l ^= context.P[i];
        r ^= Feistel(context, l);
        r ^= context.P[i + 1];
        l ^= Feistel(context, r);
    }
    // The halves cross over here, which lets DecryptHalves run the same steps with P in reverse
    // order.
    left = r ^ context.P[17];
    right = l ^ context.P[16];
}

void DecryptHalves(const TBlowfishContext& context, uint32_t& left, uint32_t& right) {
    uint32_t l = left, r = right;
    // Uses P[17] down to P[2]; P[1] and P[0] are left for the final step.
    for (int i = 17; i > 1; i -= 2) {
        l ^= context.P[i];
        r ^= Feistel(context, l);
        r ^= context.P[i - 1];
        l ^= Feistel(context, r);
    }
    left = r ^ context.P[0];
    right = l ^ context.P[1];
}

template <void (*Cipher)(const TBlowfishContext&, uint32_t&, uint32_t&)>
void CipherBlock(const TBlowfishContext& context, const uint8_t* source, uint8_t* dest) {
    // Both halves are loaded before anything is stored, so dest may overlap source exactly.
    uint32_t left = rtl::LoadBE<uint32_t>(source);
    uint32_t right = rtl::LoadBE<uint32_t>(source + 4);
    Cipher(context, left, right);
    rtl::StoreBE<uint32_t>(dest, left);
    rtl::StoreBE<uint32_t>(dest + 4, right);
}

}  // namespace

void XorBytes(const uint8_t* source, const uint8_t* key, uint8_t* dest, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) dest[i] = source[i] ^ key[i];
}

void BlowfishInit(TBlowfishContext& context, const uint8_t* key, std::size_t keyLength, const uint8_t* iv) {
    std::memcpy(context.P, kBlowfishInitialP, sizeof context.P);
    std::memcpy(context.S, kBlowfishInitialS, sizeof context.S);
    if (iv != nullptr)
        std::memcpy(context.IV.data(), iv, context.IV.size());
    else
        context.IV.fill(0);
    context.Chain = context.IV;

    if (keyLength > 0) {
        // The key repeats until all 18 entries are mixed: a three-byte key A B C gives the words
        // ABCA, BCAB, CABC. Only the first 72 bytes of a longer key take part.
        std::size_t position = 0;
        for (uint32_t& entry : context.P) {
            uint32_t word = 0;
            for (int i = 0; i < 4; ++i) {
                word = word << 8 | key[position];
                position = (position + 1) % keyLength;
            }
            entry ^= word;
        }
    }

    // Each encryption uses the tables as changed so far, and its result feeds the next one, on
    // into the S-box loop, so the order of both loops is fixed.
    uint32_t left = 0, right = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptHalves(context, left, right);
        context.P[i] = left;
        context.P[i + 1] = right;
    }
    uint32_t* sEntries = &context.S[0][0];
    for (int i = 0; i < 4 * 256; i += 2) {
        EncryptHalves(context, left, right);
        sEntries[i] = left;
        sEntries[i + 1] = right;
    }
}

void BlowfishEncryptBlock(const TBlowfishContext& context, const uint8_t* source, uint8_t* dest) {
    CipherBlock<EncryptHalves>(context, source, dest);
}

void BlowfishDecryptBlock(const TBlowfishContext& context, const uint8_t* source, uint8_t* dest) {
    CipherBlock<DecryptHalves>(context, source, dest);
}

void BlowfishEncryptCBC(TBlowfishContext& context, const uint8_t* source, uint8_t* dest) {
    uint8_t block[8];
    XorBytes(source, context.Chain.data(), block, sizeof block);
    BlowfishEncryptBlock(context, block, dest);
    std::memcpy(context.Chain.data(), dest, sizeof block);
}

void BlowfishDecryptCBC(TBlowfishContext& context, const uint8_t* source, uint8_t* dest) {
    uint8_t cipher[8];
    // Decrypting in place overwrites source, yet its cipher bytes are needed as the next chaining
    // value, so they are saved first.
    std::memcpy(cipher, source, sizeof cipher);
    BlowfishDecryptBlock(context, cipher, dest);
    XorBytes(dest, context.Chain.data(), dest, sizeof cipher);
    std::memcpy(context.Chain.data(), cipher, sizeof cipher);
}

}  // namespace zeltra
