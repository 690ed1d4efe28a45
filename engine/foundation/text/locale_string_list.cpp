/*
 * Keeps a sorted string list whose order comes from a locale comparison handed in at construction.
 * The CompareStrings override supplies that order, and the two extra searches give SearchSorted
 * their own comparison of an entry with the sought text, which has to agree with the order of the
 * entries.
 */
#include "engine/foundation/text/locale_string_list.h"

#include <string>

namespace zeltra {

TLocaleStringList::TLocaleStringList(TLocaleCompareStrings compare) : compare_(compare) {
    SetDuplicates(rtl::TDuplicates::dupIgnore);
    SetSorted(true);
}

int TLocaleStringList::CompareStrings(std::string_view a, std::string_view b) const {
    return compare_(localeID_, a, b, 0, true);
}

bool TLocaleStringList::FindMatch(std::string_view s, int32_t& index) const {
    return SearchSorted(
        0,
        [&](const std::string& entry) {
            if (entry.empty() || entry.back() != '*') return CompareStrings(entry, s);
            const std::string_view prefix(entry.data(), entry.size() - 1);
            // A lone "*" has no text to compare and matches everything.
            if (prefix.empty()) return 0;
            // For the entry "ab*" the prefix "ab" with limit 2 makes "abc" compare equal.
            // Whole-string comparisons pass limit 0, so an empty prefix can't come this far.
            return compare_(localeID_, prefix, s, static_cast<uint32_t>(prefix.size()), true);
        },
        index);
}

bool TLocaleStringList::FindPartial(std::string_view s, int32_t& index, uint32_t length) const {
    return SearchSorted(
        index, [&](const std::string& entry) { return compare_(localeID_, entry, s, length, true); }, index);
}

bool SameLocaleStringLists(int32_t locale, const TLocaleStringList* a, const TLocaleStringList* b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->Count() != b->Count()) return false;
    for (int32_t i = 0; i < a->Count(); ++i)
        if (a->Compare()(locale, a->Strings(i), b->Strings(i), 0, true) != 0) return false;
    return true;
}

}  // namespace zeltra
