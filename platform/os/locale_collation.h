#pragma once
// Stand-ins for the platform's narrow locale text calls, over ICU collation.
// Text is Windows-1252; a length of -1 means up to the terminating zero.
#include <cstdint>

namespace os {

inline constexpr uint32_t NORM_IGNORECASE = 0x1;
inline constexpr uint32_t NORM_IGNORENONSPACE = 0x2;
inline constexpr uint32_t SORT_STRINGSORT = 0x1000;

inline constexpr uint32_t LCMAP_LOWERCASE = 0x100;
inline constexpr uint32_t LCMAP_UPPERCASE = 0x200;
inline constexpr uint32_t LCMAP_LINGUISTIC_CASING = 0x1000000;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

// CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN. Each locale keeps one
// collator per flag combination, made on first use and shared by all threads.
// A locale the catalog does not know compares in the root collation.
int CompareStringA(uint32_t locale, uint32_t flags, const char* s1, int32_t length1, const char* s2,
                   int32_t length2);

// Maps the case of Source into Dest (which may be Source itself) and returns the
// number of bytes written, the terminating zero included when the source length
// is -1; 0 when Dest is too small or not exactly one case flag is given.
int LCMapStringA(uint32_t locale, uint32_t flags, const char* source, int32_t sourceLength, char* dest,
                 int32_t destLength);

// In place up to the terminating zero, in the Windows-1252 code page.
void CharUpperA(char* text);
void CharLowerA(char* text);

}  // namespace os
