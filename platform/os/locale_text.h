#pragma once
// Text compared and case-mapped in a locale. Locale 0 is the engine's neutral
// locale: bytes in code order. Every comparison answers -1, 0 or 1.
#include <cstdint>
#include <string_view>

#include "platform/rtl/short_string.h"

namespace os {

// Case-insensitive, in the user's default locale: names of tables, files,
// databases and lock-file entries.
int CompareShortText(const rtl::ShortString& a, const rtl::ShortString& b);

// One character against another, accents ignored: the order of sort tables and key characters.
int LocaleCompareChars(uint32_t locale, char c1, char c2);

// Accents ignored and case significant unless IgnoreCase. A text ends at the
// end of its view or at its first zero byte, and a text that ends first sorts
// first. MaxLength 0 (or below) compares the whole texts; otherwise at most
// MaxLength characters of each.
int LocaleCompareStrings(uint32_t locale, std::string_view s1, std::string_view s2, int32_t maxLength,
                         bool ignoreCase);

// In place, up to the terminating zero.
void LocaleUpperCase(uint32_t locale, char* text);
// In place, the first Length bytes.
void LocaleUpperCase(uint32_t locale, char* text, int32_t length);
void LocaleLowerCase(uint32_t locale, char* text);

}  // namespace os
