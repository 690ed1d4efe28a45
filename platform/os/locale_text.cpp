#include "platform/os/locale_text.h"

#include <cstring>

#include "platform/os/locale_catalog.h"
#include "platform/os/locale_codepage.h"
#include "platform/os/locale_collation.h"

namespace os {

namespace {

// Accents do not tell keys apart, and punctuation sorts as symbols, not by word rules.
constexpr uint32_t kKeyCompareFlags = NORM_IGNORENONSPACE | SORT_STRINGSORT;

int32_t LimitedLength(const char* text, int32_t maxLength) {
    return maxLength == 0 ? -1 : static_cast<int32_t>(strnlen(text, static_cast<size_t>(maxLength)));
}

// Byte order, each byte first upper-cased when asked; a text that ends first
// sorts first because its terminating zero is below every character.
int CompareBytes(const char* s1, const char* s2, int32_t maxLength, bool ignoreCase) {
    if (!ignoreCase) {
        // The C library compares unsigned bytes up to the first difference or zero.
        int c = maxLength == 0 ? std::strcmp(s1, s2) : std::strncmp(s1, s2, static_cast<size_t>(maxLength));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const auto& upper = Cp1252UpperTable();
    for (int32_t i = 0; maxLength == 0 || i < maxLength; ++i) {
        uint8_t a = upper[static_cast<uint8_t>(s1[i])];
        uint8_t b = upper[static_cast<uint8_t>(s2[i])];
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

}  // namespace

int CompareShortText(const rtl::ShortString& a, const rtl::ShortString& b) {
    return CompareStringA(UserDefaultLocaleID(), NORM_IGNORECASE, a.data(), static_cast<int32_t>(a.size()),
                          b.data(), static_cast<int32_t>(b.size())) -
           CSTR_EQUAL;
}

int LocaleCompareChars(uint32_t locale, char c1, char c2) {
    if (locale == 0) {
        uint8_t a = static_cast<uint8_t>(c1);
        uint8_t b = static_cast<uint8_t>(c2);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    return CompareStringA(locale, kKeyCompareFlags, &c1, 1, &c2, 1) - CSTR_EQUAL;
}

int LocaleCompareStrings(uint32_t locale, const char* s1, const char* s2, int32_t maxLength,
                         bool ignoreCase) {
    if (maxLength < 0) maxLength = 0;  // no limit, the same for every locale and case mode
    if (locale == 0) return CompareBytes(s1, s2, maxLength, ignoreCase);
    uint32_t flags = kKeyCompareFlags | (ignoreCase ? NORM_IGNORECASE : 0);
    return CompareStringA(locale, flags, s1, LimitedLength(s1, maxLength), s2, LimitedLength(s2, maxLength)) -
           CSTR_EQUAL;
}

void LocaleUpperCase(uint32_t locale, char* text) {
    if (locale == 0) return CharUpperA(text);
    int32_t size = static_cast<int32_t>(std::strlen(text)) + 1;
    LCMapStringA(locale, LCMAP_LINGUISTIC_CASING | LCMAP_UPPERCASE, text, -1, text, size);
}

void LocaleLowerCase(uint32_t locale, char* text) {
    if (locale == 0) return CharLowerA(text);
    int32_t size = static_cast<int32_t>(std::strlen(text)) + 1;
    LCMapStringA(locale, LCMAP_LINGUISTIC_CASING | LCMAP_LOWERCASE, text, -1, text, size);
}

}  // namespace os
