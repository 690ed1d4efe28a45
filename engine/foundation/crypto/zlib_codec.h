#pragma once
// One-shot compression of whole buffers into zlib streams (deflate, window
// bits 15, memory level 8, default strategy) and back. No value on failure.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zeltra {

std::optional<std::vector<uint8_t>> ZlibCompress(std::span<const uint8_t> input, int level);
// Fails on a corrupt or truncated stream and on output beyond maxOutBytes.
std::optional<std::vector<uint8_t>> ZlibDecompress(std::span<const uint8_t> input, std::size_t maxOutBytes);

}  // namespace zeltra
