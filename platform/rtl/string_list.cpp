/*
 * Keeps strings with their values in one vector, in insertion order or sorted. While sorted_ is
 * set, AddObject and IndexOf go through the virtual Find, which by default runs SearchSorted with
 * CompareStrings; otherwise adding appends and looking up scans. Binary search relies on the
 * entries being in CompareStrings order, so SetSorted sorts before raising the flag and
 * InsertObject refuses sorted lists.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>

#include "platform/rtl/ansi_case.h"

namespace rtl {

std::size_t TStringList::CheckedIndex(int32_t index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<std::size_t>(index);
}

int32_t TStringList::AddObject(std::string_view s, intptr_t object) {
    int32_t index = Count();
    // Find sets index even when it returns false, and that is the insertion place. An accepted
    // duplicate goes in before its equals.
    if (sorted_ && Find(s, index)) {
        if (duplicates_ == TDuplicates::dupIgnore) return index;
        if (duplicates_ == TDuplicates::dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, Item{std::string(s), object});
    return index;
}

void TStringList::InsertObject(int32_t index, std::string_view s, intptr_t object) {
    if (sorted_) throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, Item{std::string(s), object});
}

void TStringList::Delete(int32_t index) {
    items_.erase(items_.begin() + CheckedIndex(index));
}

int32_t TStringList::IndexOf(std::string_view s) const {
    if (sorted_) {
        int32_t index = 0;
        return Find(s, index) ? index : -1;
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareStrings(items_[i].String, s) == 0) return i;
    return -1;
}

bool TStringList::Find(std::string_view s, int32_t& index) const {
    return SearchSorted(
        0, [&](const std::string& entry) { return CompareStrings(entry, s); }, index);
}

// Entries before low are not looked at, so they must order before the string sought.
bool TStringList::SearchSorted(int32_t low, const std::function<int(const std::string&)>& compareEntry,
                               int32_t& index) const {
    bool found = false;
    low = std::max(low, 0);  // a lower bound before the first entry must not index before it
    int32_t high = Count() - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = compareEntry(items_[mid].String);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Without accepted duplicates any hit will do, and low = mid ends the loop.
                // Otherwise the search goes on to the left: in A, B, B, C a search for B hits
                // index 1, rules out A and returns 1.
                if (duplicates_ != TDuplicates::dupAccept) low = mid;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort() {
    if (sorted_) return;
    // The stable sort leaves equal strings in their earlier order.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.String, b.String) < 0; });
}

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Must come before the flag is set, because Sort does nothing on a sorted list. Duplicates
    // already present are kept.
    if (sorted) Sort();
    sorted_ = sorted;
}

void TStringList::SetCapacity(int32_t capacity) {
    // Smaller requests are ignored, so no entry is ever cut off.
    if (capacity > Count()) items_.reserve(static_cast<std::size_t>(capacity));
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
    const int c = AnsiUpperCase(a).compare(AnsiUpperCase(b));
    return (c > 0) - (c < 0);
}

}  // namespace rtl
