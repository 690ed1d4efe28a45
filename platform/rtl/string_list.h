#pragma once
// The run-time's string list: strings with one associated value each, kept
// either in insertion order or sorted. A sorted list finds insertion places
// and answers lookups through Find, so a subclass that changes the order of
// strings changes adding, looking up and removing alike.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace rtl {

// What a sorted list does when a string equal to a present one is added.
enum class TDuplicates { dupIgnore, dupAccept, dupError };

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

class TStringList {
public:
    TStringList() = default;
    virtual ~TStringList() = default;
    TStringList(const TStringList&) = default;
    TStringList& operator=(const TStringList&) = default;

    int32_t Count() const { return static_cast<int32_t>(items_.size()); }
    const std::string& Strings(int32_t index) const { return items_[CheckedIndex(index)].String; }
    intptr_t Objects(int32_t index) const { return items_[CheckedIndex(index)].Object; }
    void PutObject(int32_t index, intptr_t object) { items_[CheckedIndex(index)].Object = object; }

    // The index of the new string; in a sorted list that ignores duplicates,
    // the index of the present equal string, whose value is left as it is.
    int32_t Add(std::string_view s) { return AddObject(s, 0); }
    int32_t AddObject(std::string_view s, intptr_t object);
    // Not allowed on a sorted list, where only Find decides places.
    void InsertObject(int32_t index, std::string_view s, intptr_t object = 0);
    void Delete(int32_t index);
    void Clear() { items_.clear(); }
    // -1 when the string is not in the list.
    int32_t IndexOf(std::string_view s) const;

    // Binary search of a sorted list: True when an equal string is present.
    // Index is the place of the equal string (the first of several when
    // duplicates are accepted) or the place where S would be inserted.
    virtual bool Find(std::string_view s, int32_t& index) const;
    // Sorts an unsorted list; a sorted list is already in order.
    void Sort();

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    int32_t Capacity() const { return static_cast<int32_t>(items_.capacity()); }
    void SetCapacity(int32_t capacity);

protected:
    // The order of the list: -1, 0 or 1. Without a subclass: upper-cased
    // copies compared byte by byte.
    virtual int CompareStrings(std::string_view a, std::string_view b) const;

    // The binary search behind Find, starting at Low, with CompareEntry
    // giving the order of an entry against the string sought.
    bool SearchSorted(int32_t low, const std::function<int(const std::string&)>& compareEntry,
                      int32_t& index) const;

private:
    struct Item {
        std::string String;
        intptr_t Object = 0;
    };

    std::size_t CheckedIndex(int32_t index) const;

    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

}  // namespace rtl
