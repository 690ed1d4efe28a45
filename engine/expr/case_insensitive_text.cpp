#include "engine/expr/case_insensitive_text.h"

#include <algorithm>

namespace zeltra {

namespace {

// Upper case in the Windows-1252 code page: ASCII letters, the accented
// letters of the Latin-1 range (not the division sign, not sharp s) and the
// three pairs the code page adds in 0x80..0x9F plus y with diaeresis.
unsigned char UpperCase1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
        case 0x9A:
        case 0x9C:
        case 0x9E:
            return static_cast<unsigned char>(c - 0x10);
        case 0xFF:
            return 0x9F;
        default:
            return c;
    }
}

}  // namespace

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return UpperCase1252(static_cast<unsigned char>(x)) == UpperCase1252(static_cast<unsigned char>(y));
    });
}

}  // namespace zeltra
