/*
 * Converts between Windows-1252 bytes and UTF-16 units, and supplies case tables indexed by byte.
 * The forward table is built at compile time from Latin-1 plus the 32 exceptions; the reverse
 * lookup searches those exceptions, and the lower-case table goes through both directions.
 */
#include "platform/os/locale_codepage.h"

#include <unicode/uchar.h>

#include "platform/rtl/ansi_case.h"

namespace os {

namespace {

// Bytes 0x80-0x9F are the only ones that differ from Latin-1.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Starts as Latin-1, where byte and unit are equal, then overwrites 0x80 to 0x9F.
constexpr std::array<char16_t, 256> MakeToUtf16() {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b) table[b] = static_cast<char16_t>(b);
    for (int i = 0; i < 32; ++i) table[0x80 + i] = kHighControls[i];
    return table;
}

constexpr std::array<char16_t, 256> kToUtf16 = MakeToUtf16();

std::array<uint8_t, 256> MakeLowerTable() {
    std::array<uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        int mapped = Utf16ToCp1252(static_cast<char16_t>(u_tolower(kToUtf16[b])));
        // Byte 0x8A is U+0160, whose lower case U+0161 is byte 0x9A; a byte whose lower case lies
        // outside the code page stays as it is.
        table[b] = static_cast<uint8_t>(mapped >= 0 ? mapped : b);
    }
    return table;
}

}  // namespace

const std::array<char16_t, 256>& Cp1252ToUtf16Table() {
    return kToUtf16;
}

// Gives the byte or -1, so callers must test the sign before narrowing. U+20AC gives 0x80, while
// unit 0x0080 has no byte and gives -1.
int Utf16ToCp1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == unit) return 0x80 + i;
    }
    return -1;
}

std::string Utf16ToCp1252Text(const char16_t* text, int32_t length) {
    std::string result;
    result.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        char16_t unit = text[i];
        // These spaces have no byte in the code page and would come out as "?", so they become the
        // no-break space 0xA0.
        if (unit == 0x202F || unit == 0x2009 || unit == 0x2007) unit = 0x00A0;
        int byte = Utf16ToCp1252(unit);
        // Units are converted one by one, so a surrogate pair yields two "?" and the result has
        // exactly length bytes.
        result.push_back(static_cast<char>(byte >= 0 ? byte : '?'));
    }
    return result;
}

// The run-time's upper-casing is the one every engine name and key uses.
const std::array<uint8_t, 256>& Cp1252UpperTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> upper{};
        for (int b = 0; b < 256; ++b) upper[b] = static_cast<uint8_t>(rtl::AnsiUpperChar(static_cast<char>(b)));
        return upper;
    }();
    return table;
}

const std::array<uint8_t, 256>& Cp1252LowerTable() {
    static const std::array<uint8_t, 256> table = MakeLowerTable();
    return table;
}

}  // namespace os
