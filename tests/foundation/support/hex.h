#pragma once
// Hexadecimal text of bytes and back, for test vectors written as published.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zeltra::test {

std::vector<uint8_t> FromHex(std::string_view hex);
std::string ToHex(const uint8_t* data, std::size_t count);

template <typename Bytes>
std::string ToHex(const Bytes& bytes) {
    return ToHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace zeltra::test
