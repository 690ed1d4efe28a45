/*
 * Turns message headers into bytes and back, and does the size and compression-level arithmetic
 * behind them. The functions hold no state, and multi-byte numbers are little-endian whatever the
 * host's order.
 */
#include "engine/wire/wire_format.h"

#include <algorithm>
#include <cstring>

#include "engine/wire/wire_versions.h"
#include "platform/rtl/endian.h"

namespace zeltra {

TWireHeader ReadWireHeader(std::span<const uint8_t> bytes) {
    TWireHeader header;
    std::memcpy(header.Digest.data(), bytes.data() + wire_header::kDigest, header.Digest.size());
    header.Total = rtl::LoadLE<int32_t>(bytes.data() + wire_header::kTotal);
    header.Compression = bytes[wire_header::kCompression];
    header.Code = rtl::LoadLE<uint16_t>(bytes.data() + wire_header::kCode);
    header.PayloadLength = rtl::LoadLE<int32_t>(bytes.data() + wire_header::kPayloadLength);
    return header;
}

void WriteWireHeader(const TWireHeader& header, std::span<uint8_t> bytes) {
    std::memcpy(bytes.data() + wire_header::kDigest, header.Digest.data(), header.Digest.size());
    rtl::StoreLE<int32_t>(bytes.data() + wire_header::kTotal, header.Total);
    bytes[wire_header::kCompression] = header.Compression;
    rtl::StoreLE<uint16_t>(bytes.data() + wire_header::kCode, header.Code);
    rtl::StoreLE<int32_t>(bytes.data() + wire_header::kPayloadLength, header.PayloadLength);
}

// Adding 7 before dividing rounds up: a payload of 5 bytes gives 32 in all, one of 6 gives 40.
std::size_t PaddedTotal(std::size_t payloadLength) {
    return (wire_header::kSize + payloadLength + 7) / 8 * 8;
}

// Compared as int64, so a negative total fails the lower bound instead of wrapping to a huge size.
bool IsAcceptableTotal(int64_t total, uint32_t maxMessageSize) {
    return total >= static_cast<int64_t>(wire_header::kSize) && total <= static_cast<int64_t>(maxMessageSize);
}

// Up to 9, one level serves for both. Above that the units are the payload's level and the tens
// the one asked for: 61 gives 1 and 6, while 255 gives 5 and 9, as 25 is capped.
TCompressionLevels SplitCompressionByte(uint8_t value) {
    if (value <= kMaxCompressionLevel) return {value, value};
    return {static_cast<uint8_t>(value % 10), EffectiveLevel(static_cast<uint8_t>(value / 10))};
}

uint8_t EffectiveLevel(uint8_t configured) {
    return std::min(configured, kMaxCompressionLevel);
}

uint8_t MakeCompressionByte(uint8_t used, uint8_t configured) {
    const uint8_t level = EffectiveLevel(configured);
    return used == level ? used : static_cast<uint8_t>(used + 10 * level);
}

// With level 6, a newer peer gets 16 bytes at 0, 1,024 at 1 and 1,025 at 6; an older one gets 6
// for all three.
uint8_t ChooseCompressionLevel(int64_t peerVersion, uint8_t configured, std::size_t payloadLength) {
    const uint8_t level = EffectiveLevel(configured);
    if (peerVersion < wire_version::kCompressionBySize || level == 0) return level;
    if (payloadLength <= 16) return 0;
    if (payloadLength <= 1024) return 1;
    return level;
}

}  // namespace zeltra
