#pragma once
// The sorted list of names and words whose order and equality follow a
// table's locale, ignoring case: field and index names, stop words, the words
// of a text, filter word lists. Equal strings are kept once.
#include <cstdint>
#include <string_view>

#include "engine/foundation/text/locale_compare.h"
#include "platform/rtl/string_list.h"

namespace zeltra {

class TLocaleStringList : public rtl::TStringList {
public:
    // Sorted, duplicates ignored, locale 0. Compare is the locale comparison
    // the list orders by.
    explicit TLocaleStringList(TLocaleCompareStrings compare = kDefaultLocaleCompare);

    int32_t GetLocaleID() const { return localeID_; }
    // Does not re-sort: callers set the locale before adding strings.
    void SetLocaleID(int32_t localeID) { localeID_ = localeID; }
    TLocaleCompareStrings Compare() const { return compare_; }

    // As Find, but an entry ending in "*" matches every S that begins with
    // the entry's text before the "*".
    bool FindMatch(std::string_view s, int32_t& index) const;
    // As Find over at most Length characters of both strings, searching from
    // the incoming Index on.
    bool FindPartial(std::string_view s, int32_t& index, uint32_t length) const;

protected:
    int CompareStrings(std::string_view a, std::string_view b) const override;

private:
    TLocaleCompareStrings compare_;
    int32_t localeID_ = 0;
};

// False when exactly one list is absent or the counts differ; otherwise True
// when the items at each index are equal under Locale, ignoring case. Two
// absent lists are the same.
bool SameLocaleStringLists(int32_t locale, const TLocaleStringList* a, const TLocaleStringList* b);

}  // namespace zeltra
