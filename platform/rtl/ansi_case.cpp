#include "platform/rtl/ansi_case.h"

#include <array>
#include <cstdint>

namespace rtl {

namespace {

constexpr std::array<uint8_t, 256> MakeUpperTable() {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 32);
    // Accented small letters sit 32 above their capitals, except the division sign.
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7) table[c] = static_cast<uint8_t>(c - 32);
    // The letters that the code page places among its punctuation block.
    table[0x9A] = 0x8A;  // s caron
    table[0x9C] = 0x8C;  // oe ligature
    table[0x9E] = 0x8E;  // z caron
    table[0xFF] = 0x9F;  // y diaeresis
    return table;
}

constexpr std::array<uint8_t, 256> kUpper = MakeUpperTable();

}  // namespace

char AnsiUpperChar(char ch) {
    return static_cast<char>(kUpper[static_cast<uint8_t>(ch)]);
}

std::string AnsiUpperCase(std::string_view text) {
    std::string result(text);
    for (char& ch : result) ch = AnsiUpperChar(ch);
    return result;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AnsiUpperChar(a[i]) != AnsiUpperChar(b[i])) return false;
    return true;
}

}  // namespace rtl
