#pragma once
// The MD5 message digest (RFC 1321). Digests identify the engine's files and
// peers, key its ciphers and detect changed records, so the result must match
// the published algorithm bit for bit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zeltra {

using TMD5Digest = std::array<uint8_t, 16>;

struct TMD5Context {
    uint32_t State[4];
    uint32_t Count[2];  // processed bits, low word first
    uint8_t Buffer[64];
};
static_assert(sizeof(TMD5Context) == 88);

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, std::size_t count);
// Wipes the context, so no trace of the hashed data (often a password) stays behind.
void MD5Final(TMD5Digest& digest, TMD5Context& context);

TMD5Digest MD5DigestOfBuffer(const void* data, std::size_t count);
TMD5Digest MD5DigestOfText(std::string_view text);

inline bool SameDigest(const TMD5Digest& a, const TMD5Digest& b) {
    return a == b;
}

}  // namespace zeltra
