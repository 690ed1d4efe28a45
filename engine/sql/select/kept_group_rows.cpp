/*
 * Maps each group's built key to the position of its row in rows_, through a hash table or an
 * ordered map, whichever the constructor settled on. Find builds the key into key_ and looks it
 * up; Add stores that same buffer, so it must follow a Find for the same row with no other Find
 * between. A pointer from Find may dangle after the next Add, since rows_ can reallocate.
 */
#include "engine/sql/select/kept_group_rows.h"

#include "engine/cursor/data_cursor.h"

namespace zeltra {

namespace {

// Whether the active index's first KeyLength bytes hold a text field that compares in the table's locale.
bool ComparesTextInLocale(const TDataCursor& result, int32_t keyLength) {
    if (result.GetLocaleID() == 0) return false;
    const TIndexKeyLayout& layout = result.KeyLayout();
    int32_t at = 0;
    for (int32_t k = 0; k < layout.FieldCount && at < keyLength; ++k) {
        const TKeyField& field = layout.Fields[static_cast<std::size_t>(k)];
        if (field.FieldType == fieldtype::String) return true;
        // A field takes one byte more than its KeySize: after a first field of size 4 the second
        // starts at 5, so a keyLength of 5 leaves it out.
        at += field.KeySize + 1;
    }
    return false;
}

}  // namespace

bool TKeptGroupRows::TSameBytes::operator()(std::string_view a, std::string_view b) const {
    ++*Count;
    return a == b;
}

bool TKeptGroupRows::TKeyOrder::operator()(std::string_view a, std::string_view b) const {
    ++*Count;
    return Result->CompareKeys(reinterpret_cast<const uint8_t*>(a.data()),
                               reinterpret_cast<const uint8_t*>(b.data()), Length) < 0;
}

TKeptGroupRows::TKeptGroupRows(const TDataCursor& result, int32_t keyFieldCount)
    : result_(result),
      rowSize_(static_cast<std::size_t>(result.RecordSize())),
      keyLength_(result.ComparedKeyLength(keyFieldCount, 0)),
      bytesDecide_(!ComparesTextInLocale(result, keyLength_)),
      key_(static_cast<std::size_t>(kMaxKeyLength)),
      hashedGroups_(0, TKeyHash{}, TSameBytes{&keyComparisons_}),
      orderedGroups_(TKeyOrder{&result, keyLength_, &keyComparisons_}) {}

std::string_view TKeptGroupRows::BuiltKey() const {
    return {reinterpret_cast<const char*>(key_.data()), static_cast<std::size_t>(keyLength_)};
}

std::vector<uint8_t>* TKeptGroupRows::Find(const std::vector<uint8_t>& row) {
    result_.BuildKey(row.data(), key_.data());
    const auto rowIn = [&](const auto& groups) {
        const auto found = groups.find(BuiltKey());
        return found == groups.end() ? nullptr : &rows_[found->second];
    };
    return bytesDecide_ ? rowIn(hashedGroups_) : rowIn(orderedGroups_);
}

void TKeptGroupRows::Add(const std::vector<uint8_t>& row) {
    // The position is taken before the row is pushed, so it is the index the row is about to get.
    if (bytesDecide_)
        hashedGroups_.emplace(BuiltKey(), rows_.size());
    else
        orderedGroups_.emplace(BuiltKey(), rows_.size());
    rows_.push_back(row);
}

}  // namespace zeltra
