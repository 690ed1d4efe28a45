/*
 * Keeps a fixed table that ties Windows locale identifiers to ICU locale names, and answers
 * lookups, validity checks and enumeration from it by linear search. The user's default locale
 * comes from the same table: ICU's default name is split into language and country and matched
 * against the entries. The table is constant, so the pointers handed out stay valid for the whole
 * run and an entry's position can serve as an index elsewhere.
 */
#include "platform/os/locale_catalog.h"

#include <unicode/uloc.h>

#include <array>
#include <cstring>

namespace os {

namespace {

// The English display names and three-letter abbreviations are the ones the
// Windows locale data gives, so that tables and lists name locales as users know them.
constexpr std::array<LocaleCatalogEntry, 36> kCatalog{{
    {0x0409, "en_US", "English (United States)", "ENU", false},
    {0x0809, "en_GB", "English (United Kingdom)", "ENG", false},
    {0x0C09, "en_AU", "English (Australia)", "ENA", false},
    {0x1009, "en_CA", "English (Canada)", "ENC", false},
    {0x1409, "en_NZ", "English (New Zealand)", "ENZ", false},
    {0x1809, "en_IE", "English (Ireland)", "ENI", false},
    {0x1C09, "en_ZA", "English (South Africa)", "ENS", false},
    {0x0407, "de_DE", "German (Germany)", "DEU", false},
    {0x10407, "de_DE@collation=phonebook", "German (Germany)", "DEU", true},
    {0x0807, "de_CH", "German (Switzerland)", "DES", false},
    {0x0C07, "de_AT", "German (Austria)", "DEA", false},
    {0x1007, "de_LU", "German (Luxembourg)", "DEL", false},
    {0x1407, "de_LI", "German (Liechtenstein)", "DEC", false},
    {0x040C, "fr_FR", "French (France)", "FRA", false},
    {0x080C, "fr_BE", "French (Belgium)", "FRB", false},
    {0x0C0C, "fr_CA", "French (Canada)", "FRC", false},
    {0x100C, "fr_CH", "French (Switzerland)", "FRS", false},
    {0x140C, "fr_LU", "French (Luxembourg)", "FRL", false},
    {0x040A, "es_ES@collation=traditional", "Spanish (Spain, Traditional Sort)", "ESP", false},
    {0x0C0A, "es_ES", "Spanish (Spain, International Sort)", "ESN", false},
    {0x080A, "es_MX", "Spanish (Mexico)", "ESM", false},
    {0x0410, "it_IT", "Italian (Italy)", "ITA", false},
    {0x0810, "it_CH", "Italian (Switzerland)", "ITS", false},
    {0x0413, "nl_NL", "Dutch (Netherlands)", "NLD", false},
    {0x0813, "nl_BE", "Dutch (Belgium)", "NLB", false},
    {0x0406, "da_DK", "Danish (Denmark)", "DAN", false},
    {0x041D, "sv_SE", "Swedish (Sweden)", "SVE", false},
    {0x081D, "sv_FI", "Swedish (Finland)", "SVF", false},
    {0x0414, "nb_NO", "Norwegian, Bokm\xE5l (Norway)", "NOR", false},
    {0x0814, "nn_NO", "Norwegian, Nynorsk (Norway)", "NON", false},
    {0x040B, "fi_FI", "Finnish (Finland)", "FIN", false},
    {0x040F, "is_IS", "Icelandic (Iceland)", "ISL", false},
    {0x0416, "pt_BR", "Portuguese (Brazil)", "PTB", false},
    {0x0816, "pt_PT", "Portuguese (Portugal)", "PTG", false},
    {0x0415, "pl_PL", "Polish (Poland)", "PLK", false},
    {0x0405, "cs_CZ", "Czech (Czech Republic)", "CSY", false},
}};

// Serves both when ICU cannot parse the name and when no entry has its language; it has to be an
// identifier of the catalog, or FindLocale would not know the user's locale.
constexpr uint32_t kFallbackUserLocale = 0x0409;

// The locale of an ICU name such as "de_CH" or "de_CH_POSIX": an exact
// language and country first, else the first locale of the language.
uint32_t LocaleOfIcuName(const char* icuName) {
    // The ICU capacities include the terminating zero, which strcmp below relies on.
    char language[ULOC_LANG_CAPACITY] = {};
    char country[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(icuName, language, sizeof language, &status);
    uloc_getCountry(icuName, country, sizeof country, &status);
    if (U_FAILURE(status)) return kFallbackUserLocale;
    const LocaleCatalogEntry* sameLanguage = nullptr;
    for (const auto& entry : kCatalog) {
        // An alternative sort order shares its language and country with the default one, so it
        // must not be picked for a user who named only those two.
        if (entry.AlternativeSort) continue;
        char entryLanguage[ULOC_LANG_CAPACITY] = {};
        char entryCountry[ULOC_COUNTRY_CAPACITY] = {};
        uloc_getLanguage(entry.IcuName, entryLanguage, sizeof entryLanguage, &status);
        uloc_getCountry(entry.IcuName, entryCountry, sizeof entryCountry, &status);
        // Only language and country are compared; a keyword such as "@collation=..." plays no
        // part, so among entries equal in both the earlier one wins.
        if (std::strcmp(language, entryLanguage) != 0) continue;
        if (std::strcmp(country, entryCountry) == 0) return entry.LocaleID;
        // Remembers the first entry of the language only, which makes the table's order
        // significant: "de_BE" has no entry of its own and gets 0x0407, the first German one.
        if (sameLanguage == nullptr) sameLanguage = &entry;
    }
    return sameLanguage != nullptr ? sameLanguage->LocaleID : kFallbackUserLocale;
}

}  // namespace

// Compares all 32 bits, sort order included: 0x10407 finds the phone book entry, while 0x20407
// finds nothing although its language is known.
const LocaleCatalogEntry* FindLocale(uint32_t localeID) {
    for (const auto& entry : kCatalog) {
        if (entry.LocaleID == localeID) return &entry;
    }
    return nullptr;
}

// The entry must be the catalog's own element, as FindLocale returns it; the address of a copy
// would give a meaningless distance. The result runs from 0 to LocaleCatalogSize() - 1, so the
// entry of 0x0809, second in the table, gives 1.
size_t LocaleCatalogIndex(const LocaleCatalogEntry& entry) {
    return static_cast<size_t>(&entry - kCatalog.data());
}

size_t LocaleCatalogSize() {
    return kCatalog.size();
}

// Follows the table's order and leaves out 0x10407, which IsValidLocale nevertheless accepts.
std::vector<uint32_t> EnumSystemLocaleIDs() {
    std::vector<uint32_t> ids;
    for (const auto& entry : kCatalog) {
        if (!entry.AlternativeSort) ids.push_back(entry.LocaleID);
    }
    return ids;
}

// Either flag is enough, but flags with neither bit set make even a known locale invalid.
bool IsValidLocale(uint32_t localeID, uint32_t flags) {
    return (flags & (LCID_INSTALLED | LCID_SUPPORTED)) != 0 && FindLocale(localeID) != nullptr;
}

bool IsInstalledLocale(uint32_t localeID) {
    return IsValidLocale(localeID, LCID_INSTALLED);
}

// Worked out on the first call and kept, so a later change of ICU's default locale is not noticed.
uint32_t UserDefaultLocaleID() {
    static const uint32_t locale = LocaleOfIcuName(uloc_getDefault());
    return locale;
}

}  // namespace os
