/*
 * Compares and case-maps text along two paths: locale 0 works directly on bytes and the
 * Windows-1252 case tables, other locales go through CompareStringA and LCMapStringA. Subtracting
 * CSTR_EQUAL turns the results 1, 2 and 3 into -1, 0 and 1, so both paths answer alike.
 */
#include "platform/os/locale_text.h"

#include <algorithm>
#include <cstring>

#include "platform/os/locale_catalog.h"
#include "platform/os/locale_codepage.h"
#include "platform/os/locale_collation.h"

namespace os {

namespace {

// Accents do not tell keys apart, and punctuation sorts as symbols, not by word rules.
constexpr uint32_t kKeyCompareFlags = NORM_IGNORENONSPACE | SORT_STRINGSORT;

// The part of a text that takes part in a comparison.
std::string_view Compared(std::string_view text, int32_t maxLength) {
    // Without a zero byte, find gives npos and substr keeps the whole view.
    text = text.substr(0, text.find('\0'));
    if (maxLength > 0 && text.size() > static_cast<size_t>(maxLength)) text = text.substr(0, maxLength);
    return text;
}

// Byte order, each byte first upper-cased when asked; a text that ends first sorts first.
int CompareBytes(std::string_view s1, std::string_view s2, bool ignoreCase) {
    const auto& upper = Cp1252UpperTable();
    const size_t common = std::min(s1.size(), s2.size());
    for (size_t i = 0; i < common; ++i) {
        uint8_t a = static_cast<uint8_t>(s1[i]);
        uint8_t b = static_cast<uint8_t>(s2[i]);
        if (ignoreCase) {
            a = upper[a];
            b = upper[b];
        }
        if (a != b) return a < b ? -1 : 1;
    }
    // Reached only when the common part is equal: "ab" against "abc" gives 0 - 1 = -1.
    return (s1.size() > s2.size()) - (s1.size() < s2.size());
}

}  // namespace

// Accents count here, unlike in the key comparisons below, because NORM_IGNORENONSPACE is not
// passed.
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
    // The explicit length of 1 is needed because a single char has no terminating zero after it.
    return CompareStringA(locale, kKeyCompareFlags, &c1, 1, &c2, 1) - CSTR_EQUAL;
}

int LocaleCompareStrings(uint32_t locale, std::string_view s1, std::string_view s2, int32_t maxLength,
                         bool ignoreCase) {
    s1 = Compared(s1, maxLength);
    s2 = Compared(s2, maxLength);
    if (locale == 0) return CompareBytes(s1, s2, ignoreCase);
    uint32_t flags = kKeyCompareFlags | (ignoreCase ? NORM_IGNORECASE : 0);
    return CompareStringA(locale, flags, s1.data(), static_cast<int32_t>(s1.size()), s2.data(),
                          static_cast<int32_t>(s2.size())) -
           CSTR_EQUAL;
}

void LocaleUpperCase(uint32_t locale, char* text) {
    LocaleUpperCase(locale, text, static_cast<int32_t>(std::strlen(text)));
}

void LocaleUpperCase(uint32_t locale, char* text, int32_t length) {
    if (locale == 0) {
        const auto& upper = Cp1252UpperTable();
        for (int32_t i = 0; i < length; ++i)
            text[i] = static_cast<char>(upper[static_cast<uint8_t>(text[i])]);
        return;
    }
    // Source and destination are the same bytes with the same length, so the result always fits. A
    // negative length changes nothing on either path.
    LCMapStringA(locale, LCMAP_LINGUISTIC_CASING | LCMAP_UPPERCASE, text, length, text, length);
}

void LocaleLowerCase(uint32_t locale, char* text) {
    if (locale == 0) return CharLowerA(text);
    // A source length of -1 counts the terminating zero too; without the extra byte LCMapStringA
    // would return 0 and leave the text unchanged.
    int32_t size = static_cast<int32_t>(std::strlen(text)) + 1;
    LCMapStringA(locale, LCMAP_LINGUISTIC_CASING | LCMAP_LOWERCASE, text, -1, text, size);
}

}  // namespace os
