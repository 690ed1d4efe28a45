/*
 * Computes MD5 digests, either piece by piece through a context or in one pass over a complete
 * buffer. Both ways feed 64-byte blocks to Transform, which folds each into four state words, and
 * end with the same padding and bit length, so they give equal digests for equal bytes. With a
 * context the order is MD5Init, any number of MD5Update calls, then MD5Final, which leaves the
 * context zeroed; it needs MD5Init again before reuse.
 */
#include "engine/foundation/crypto/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/rtl/endian.h"

namespace zeltra {
namespace {

// floor(abs(sin(i + 1)) * 2^32) for i = 0 .. 63.
constexpr uint32_t kSineTable[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

// One row per round; the four rotations of a row repeat through its sixteen steps.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Round 0 takes each bit from c where b is set and from d elsewhere; round 1 lets d choose between
// b and c in the same way.
template <int Round>
inline uint32_t Mix(uint32_t b, uint32_t c, uint32_t d) {
    if constexpr (Round == 0)
        return (b & c) | (~b & d);
    else if constexpr (Round == 1)
        return (b & d) | (c & ~d);
    else if constexpr (Round == 2)
        return b ^ c ^ d;
    else
        return c ^ (b | ~d);
}

// Each round reads all sixteen words once, in its own order. The step runs from 0 to 63 across the
// rounds, but multiples of 16 drop out: step 16 gives 81 % 16 = 1, step 17 gives 6.
template <int Round>
constexpr int WordIndex(int step) {
    if constexpr (Round == 0)
        return step;
    else if constexpr (Round == 1)
        return (5 * step + 1) % 16;
    else if constexpr (Round == 2)
        return (3 * step + 5) % 16;
    else
        return (7 * step) % 16;
}

// Sixteen steps of one round; each step works on the state words rotated by one.
template <int Round>
inline void RunRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, const uint32_t x[16]) {
#pragma GCC unroll 16
    for (int step = Round * 16; step < Round * 16 + 16; ++step) {
        // Taken before the words shift, because it needs the old a, b, c and d. After the shift b
        // still holds its old value, to which the rotated sum is added. Sixteen steps bring the
        // four names back to their starting places, so the next round can follow directly.
        const uint32_t sum = a + Mix<Round>(b, c, d) + kSineTable[step] + x[WordIndex<Round>(step)];
        a = d;
        d = c;
        c = b;
        b += std::rotl(sum, kShifts[Round][step % 4]);
    }
}

void Transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = rtl::LoadLE<uint32_t>(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    RunRound<0>(a, b, c, d, x);
    RunRound<1>(a, b, c, d, x);
    RunRound<2>(a, b, c, d, x);
    RunRound<3>(a, b, c, d, x);
    // Adding to the earlier state, not replacing it, chains this block to all the blocks before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

constexpr uint32_t kInitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

void StoreDigest(TMD5Digest& digest, const uint32_t state[4]) {
    for (int i = 0; i < 4; ++i) rtl::StoreLE<uint32_t>(digest.data() + 4 * i, state[i]);
}

// The barrier keeps the optimiser from dropping the wipe of memory about to die.
void Wipe(void* memory, std::size_t size) {
    std::memset(memory, 0, size);
    asm volatile("" : : "r"(memory) : "memory");
}

}  // namespace

void MD5Init(TMD5Context& context) {
    context = TMD5Context{};
    std::copy_n(kInitialState, 4, context.State);
}

void MD5Update(TMD5Context& context, const void* data, std::size_t count) {
    const auto* input = static_cast<const uint8_t*>(data);
    // Count holds bits, so the fill of Buffer follows from it: after 70 bytes it is 560, and 560
    // >> 3 & 63 gives 6.
    std::size_t used = (context.Count[0] >> 3) & 63;
    const uint64_t bits = (uint64_t{context.Count[1]} << 32 | context.Count[0]) + uint64_t{count} * 8;
    context.Count[0] = static_cast<uint32_t>(bits);
    context.Count[1] = static_cast<uint32_t>(bits >> 32);

    if (used > 0) {
        // Tops up a partly filled buffer first. With 60 bytes waiting and 100 arriving, 4 complete
        // the block, 64 are transformed straight from the input and 32 are kept for later.
        const std::size_t take = std::min(count, 64 - used);
        std::memcpy(context.Buffer + used, input, take);
        input += take;
        count -= take;
        used += take;
        if (used < 64) return;
        Transform(context.State, context.Buffer);
    }
    for (; count >= 64; input += 64, count -= 64) Transform(context.State, input);
    if (count > 0) std::memcpy(context.Buffer, input, count);
}

void MD5Final(TMD5Digest& digest, TMD5Context& context) {
    // The length is saved before padding, because the MD5Update calls below also advance Count.
    uint8_t length[8];
    rtl::StoreLE<uint32_t>(length, context.Count[0]);
    rtl::StoreLE<uint32_t>(length + 4, context.Count[1]);
    // Pad to 56 bytes modulo 64: a 1 bit, then zeros, then the bit length.
    static constexpr uint8_t kPadding[64] = {0x80};
    const std::size_t used = (context.Count[0] >> 3) & 63;
    // At least one padding byte is always added: 55 bytes used need 1, while 56 need 64, which
    // runs into another block. The 8 length bytes then complete the last block exactly, so nothing
    // stays in Buffer.
    MD5Update(context, kPadding, used < 56 ? 56 - used : 120 - used);
    MD5Update(context, length, sizeof length);
    StoreDigest(digest, context.State);
    Wipe(&context, sizeof context);
}

// One pass without a context: a record's hash is taken for every row a query
// appends, and most records fit in a block or two.
TMD5Digest MD5DigestOfBuffer(const void* data, std::size_t count) {
    const auto* input = static_cast<const uint8_t*>(data);
    uint32_t state[4];
    std::copy_n(kInitialState, 4, state);
    // Clears the low six bits, rounding down to whole blocks: 130 becomes 128, leaving a rest of
    // 2.
    const std::size_t whole = count & ~std::size_t{63};
    for (std::size_t at = 0; at < whole; at += 64) Transform(state, input + at);
    // The rest, a 1 bit, zeros up to 56 bytes modulo 64 and the bit length make one or two last blocks.
    uint8_t tail[128] = {};
    const std::size_t rest = count - whole;
    if (rest > 0) std::memcpy(tail, input + whole, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit after the rest: 55 + 1 + 8 fills 64 exactly,
    // and 56 needs the second block.
    const std::size_t tailSize = rest < 56 ? 64 : 128;
    rtl::StoreLE<uint64_t>(tail + tailSize - 8, uint64_t{count} * 8);
    Transform(state, tail);
    if (tailSize == 128) Transform(state, tail + 64);
    TMD5Digest digest;
    StoreDigest(digest, state);
    // The tail holds a copy of the last input bytes.
    Wipe(tail, sizeof tail);
    return digest;
}

TMD5Digest MD5DigestOfText(std::string_view text) {
    return MD5DigestOfBuffer(text.data(), text.size());
}

}  // namespace zeltra
