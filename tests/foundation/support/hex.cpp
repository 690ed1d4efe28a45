/*
 * Converts bytes to hexadecimal text and back, two digits per byte with the high half first;
 * decoding takes both letter cases, encoding writes capitals.
 */
#include "foundation/support/hex.h"

#include <stdexcept>

namespace zeltra::test {

std::vector<uint8_t> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // "1F" becomes 31.
        bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const uint8_t* data, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // For 31 the shift gives 1 and the mask below gives 15, hence "1F".
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 15];
    }
    return text;
}

}  // namespace zeltra::test
