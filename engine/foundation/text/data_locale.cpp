/*
 * Builds the list of locales from what the operating system reports and answers lookups in it by
 * name or identifier. Building puts the sorted system locales behind a fixed ANSI Standard entry,
 * to which the sort table lookup falls back. A locale computes its sort table when first asked and
 * keeps it, so building the list costs no character sorting.
 */
#include "engine/foundation/text/data_locale.h"

#include <algorithm>
#include <numeric>

#include "platform/os/locale_catalog.h"
#include "platform/os/locale_collation.h"
#include "platform/os/locale_info.h"
#include "platform/os/locale_text.h"

namespace zeltra {

namespace {

constexpr int32_t kAnsiStandardID = 0;
constexpr int kFirstSortedCharacter = 31;
// German (Germany) with the phone-book sort order: sort order 1 over language 0x0407.
constexpr uint32_t kGermanPhoneBookID = os::MakeLocaleID(os::MakeLanguageID(7, 1), 1);

// Locale names sort in the user's locale, case-sensitively.
bool NameSortsBefore(const std::unique_ptr<TDataLocale>& a, const std::unique_ptr<TDataLocale>& b) {
    const ShortString& nameA = a->Name();
    const ShortString& nameB = b->Name();
    return os::CompareStringA(os::UserDefaultLocaleID(), 0, nameA.data(), static_cast<int32_t>(nameA.size()),
                              nameB.data(), static_cast<int32_t>(nameB.size())) == os::CSTR_LESS_THAN;
}

}  // namespace

const uint8_t* TDataLocale::GetSortTable() {
    std::call_once(sortTableBuilt_, [this] { BuildSortTable(); });
    return sortTable_.data();
}

void TDataLocale::BuildSortTable() {
    // The identity table already is the byte order, so locale 0 needs nothing more.
    std::iota(sortTable_.begin(), sortTable_.end(), uint8_t{0});
    if (localeID_ == kAnsiStandardID) return;
    // Characters the locale treats as equal keep their byte order.
    auto locale = static_cast<uint32_t>(localeID_);
    std::stable_sort(
        sortTable_.begin() + kFirstSortedCharacter, sortTable_.end(), [locale](uint8_t a, uint8_t b) {
            return os::LocaleCompareChars(locale, static_cast<char>(a), static_cast<char>(b)) < 0;
        });
}

void TDataLocales::BuildLocaleList() {
    // Emptied first so that a second build does not double the entries; pointers to earlier
    // locales and their sort tables become invalid here.
    FreeLocales();
    for (uint32_t id : os::EnumSystemLocaleIDs()) {
        // Keeps the language identifier and drops a sort order in the upper bits: 0x10407 would
        // become 0x0407.
        uint32_t localeID = id & 0xFFFF;
        std::string abbreviation = os::GetLocaleInfoText(localeID, os::LocaleItem::AbbreviatedLanguageName);
        if (abbreviation.empty()) continue;
        std::string name = os::GetLocaleInfoText(localeID, os::LocaleItem::LanguageName);
        locales_.push_back(
            std::make_unique<TDataLocale>(engine_, static_cast<int32_t>(localeID), name, abbreviation));
        // Primary language 7 with sublanguage 1 is 0x0407. Its phone-book variant is added by
        // hand, because the masking above leaves no sort order in an identifier.
        if (os::PrimaryLanguageID(localeID) == 7 && os::SubLanguageID(localeID) == 1) {
            locales_.push_back(std::make_unique<TDataLocale>(
                engine_, static_cast<int32_t>(kGermanPhoneBookID), "German (German Phone Book)", "DEP"));
        }
    }
    std::stable_sort(locales_.begin(), locales_.end(), NameSortsBefore);
    // Inserted after the sort, which could otherwise move it from the front, where
    // GetLocaleSortTable expects its fallback.
    locales_.insert(locales_.begin(),
                    std::make_unique<TDataLocale>(engine_, kAnsiStandardID, "ANSI Standard", "ANSI"));
}

void TDataLocales::FreeLocales() {
    while (!locales_.empty()) locales_.pop_back();
}

bool TDataLocales::IsValidLocaleID(int32_t localeID) {
    // Asks the system rather than the list, so an identifier can be valid here though
    // BuildLocaleList left it out.
    return localeID == kAnsiStandardID || os::IsInstalledLocale(static_cast<uint32_t>(localeID));
}

const TDataLocale* TDataLocales::FindByName(const ShortString& name) const {
    for (const auto& locale : locales_) {
        if (os::CompareShortText(locale->Name(), name) == 0) return locale.get();
    }
    return nullptr;
}

bool TDataLocales::LocaleNameExists(const ShortString& name) const {
    return FindByName(name) != nullptr;
}

int32_t TDataLocales::LocaleIDFromName(const ShortString& name) const {
    const TDataLocale* locale = FindByName(name);
    // An unknown name gives 0, the same as ANSI Standard itself; LocaleNameExists tells the two
    // apart.
    return locale != nullptr ? locale->LocaleID() : kAnsiStandardID;
}

const uint8_t* TDataLocales::GetLocaleSortTable(int32_t localeID) const {
    for (const auto& locale : locales_) {
        if (locale->LocaleID() == localeID) return locale->GetSortTable();
    }
    return locales_.front()->GetSortTable();
}

}  // namespace zeltra
