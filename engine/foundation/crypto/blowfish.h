#pragma once
// The Blowfish block cipher (64-bit blocks, 16 rounds) with one-block
// cipher-block chaining. Halves of a block are big-endian, so the cipher gives
// the published test values.
#include <array>
#include <cstddef>
#include <cstdint>

namespace zeltra {

struct TBlowfishContext {
    std::array<uint8_t, 8> IV;
    std::array<uint8_t, 8> Chain;  // the previous cipher block, or IV at the start of a buffer
    uint32_t S[4][256];
    uint32_t P[18];
};
static_assert(sizeof(TBlowfishContext) == 4184);

// Dest[i] = Source[i] xor Key[i]; Dest may be Source.
void XorBytes(const uint8_t* source, const uint8_t* key, uint8_t* dest, std::size_t count);

// IV may be null (zeros). An empty key leaves the pi constants unkeyed.
void BlowfishInit(TBlowfishContext& context, const uint8_t* key, std::size_t keyLength, const uint8_t* iv);

// One 8-byte block without chaining; source and dest may be the same buffer.
void BlowfishEncryptBlock(const TBlowfishContext& context, const uint8_t* source, uint8_t* dest);
void BlowfishDecryptBlock(const TBlowfishContext& context, const uint8_t* source, uint8_t* dest);

// One 8-byte block chained with the context's chaining value.
void BlowfishEncryptCBC(TBlowfishContext& context, const uint8_t* source, uint8_t* dest);
void BlowfishDecryptCBC(TBlowfishContext& context, const uint8_t* source, uint8_t* dest);

inline void BlowfishResetChain(TBlowfishContext& context) {
    context.Chain = context.IV;
}

}  // namespace zeltra
