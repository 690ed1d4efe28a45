#pragma once
// The locales this system offers, named by Windows locale identifiers, each
// with the ICU locale that supplies its collation and its format data.
// Bits 0-15 of an identifier are the language (primary language in bits 0-9,
// sub-language in bits 10-15), bits 16-19 the sort order.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

inline constexpr uint32_t LCID_INSTALLED = 0x1;
inline constexpr uint32_t LCID_SUPPORTED = 0x2;

constexpr uint32_t MakeLocaleID(uint16_t languageID, uint32_t sortID) {
    return (sortID << 16) | languageID;
}
constexpr uint16_t MakeLanguageID(uint16_t primary, uint8_t sub) {
    return static_cast<uint16_t>(((static_cast<uint32_t>(sub) << 10) & 0x3FFFF) | (primary & 0xFF));
}
constexpr uint32_t PrimaryLanguageID(uint32_t locale) {
    return locale & 0x3FF;
}
constexpr uint32_t SubLanguageID(uint32_t locale) {
    return (locale >> 10) & 0x3F;
}

struct LocaleCatalogEntry {
    uint32_t LocaleID;
    const char* IcuName;
    // Windows-1252 text, as the platform's narrow interface gives it.
    const char* LanguageName;
    const char* AbbreviatedLanguageName;
    // Alternative sort orders are valid identifiers but are not enumerated.
    bool AlternativeSort;
};

// The catalog entry of an identifier, nullptr when the system does not know it.
const LocaleCatalogEntry* FindLocale(uint32_t localeID);
// The position of an entry in the catalog, for tables kept per locale.
size_t LocaleCatalogIndex(const LocaleCatalogEntry& entry);
size_t LocaleCatalogSize();

// The identifiers of the supported locales in their default sort order.
std::vector<uint32_t> EnumSystemLocaleIDs();

// Both flags accept exactly the locales of the catalog: every one is installed.
bool IsValidLocale(uint32_t localeID, uint32_t flags);
bool IsInstalledLocale(uint32_t localeID);

// The locale of the user's environment (LC_ALL, LC_COLLATE, LANG as ICU reads
// them); English (United States) when the environment names none we know.
uint32_t UserDefaultLocaleID();

}  // namespace os
