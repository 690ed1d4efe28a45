#pragma once
// Engine text is Windows-1252 bytes; locale services work on UTF-16. The two
// directions are fixed tables so that converting never allocates.
#include <array>
#include <cstdint>
#include <string>

namespace os {

// The UTF-16 unit of each Windows-1252 byte. The five bytes that code page
// leaves undefined map to the C1 control of the same value, as the platform does.
const std::array<char16_t, 256>& Cp1252ToUtf16Table();

// The Windows-1252 byte of a UTF-16 unit, or -1 when the code page has none.
int Utf16ToCp1252(char16_t unit);

// Windows-1252 text from UTF-16: the narrow spaces that some locales use as
// separators become the no-break space, anything else outside the code page
// becomes '?', as the platform's narrow interface gives it.
std::string Utf16ToCp1252Text(const char16_t* text, int32_t length);

// Simple (one byte to one byte) case mapping of Windows-1252; a letter whose
// other case lies outside the code page keeps its byte.
const std::array<uint8_t, 256>& Cp1252UpperTable();
const std::array<uint8_t, 256>& Cp1252LowerTable();

}  // namespace os
