#pragma once
// The message both sides of the wire speak. Every message is a 27-byte
// header, a payload of parameters and zero filler up to a multiple of 8:
//
//   [0..15]  digest of the engine signature     [21..22] u16 request or reply code
//   [16..19] int32 total length                  [23..26] int32 payload length
//   [20]     compression byte                    [27..]   payload, then filler
//
// Invariants: a total is never trusted before it is checked against the
// header size and the message cap; bytes 0 to 19 are never enciphered; the
// filler is zeros, so a message's bytes depend only on what was written.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/foundation/crypto/md5.h"

namespace zeltra {

namespace wire_header {
inline constexpr std::size_t kDigest = 0;
inline constexpr std::size_t kTotal = 16;
inline constexpr std::size_t kCompression = 20;
inline constexpr std::size_t kCode = 21;
inline constexpr std::size_t kPayloadLength = 23;
inline constexpr std::size_t kSize = 27;
}  // namespace wire_header

// The digest and the total: what a receiver reads before it knows the size.
inline constexpr std::size_t kWirePrefixSize = wire_header::kCompression;
// Socket calls move at most this much, and buffers grow in steps of it.
inline constexpr std::size_t kWireChunkSize = 65536;
// The largest message either side takes, before and after inflating, unless
// its settings say otherwise: a peer cannot make the other side allocate more.
inline constexpr uint32_t kDefaultMaxMessageSize = 64u * 1024 * 1024;
inline constexpr uint8_t kMaxCompressionLevel = 9;

struct TWireHeader {
    TMD5Digest Digest{};
    int32_t Total = 0;
    uint8_t Compression = 0;
    uint16_t Code = 0;
    int32_t PayloadLength = 0;
};

// Bytes must hold at least the header.
TWireHeader ReadWireHeader(std::span<const uint8_t> bytes);
void WriteWireHeader(const TWireHeader& header, std::span<uint8_t> bytes);

// The header and the payload, rounded up to a multiple of 8.
std::size_t PaddedTotal(std::size_t payloadLength);

// Whether a total may be received at all: room for a header, within the cap.
bool IsAcceptableTotal(int64_t total, uint32_t maxMessageSize);

// What a compression byte says: the level this payload was compressed with
// and the level its sender asks for (or uses) itself; both 0..9.
struct TCompressionLevels {
    uint8_t Payload = 0;
    uint8_t Asked = 0;
};
TCompressionLevels SplitCompressionByte(uint8_t value);
// The level a level setting stands for: anything above 9 counts as 9.
uint8_t EffectiveLevel(uint8_t configured);
// The byte of a payload compressed at Used by a side whose level is Configured.
uint8_t MakeCompressionByte(uint8_t used, uint8_t configured);
// The level a payload goes at: peers from 4.11 on take small payloads plain
// (16 bytes or less) or fast (up to 1,024 bytes); a peer version of 0 is not
// yet known and counts as older.
uint8_t ChooseCompressionLevel(int64_t peerVersion, uint8_t configured, std::size_t payloadLength);

}  // namespace zeltra
