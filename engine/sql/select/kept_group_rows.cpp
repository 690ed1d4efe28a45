#include "engine/sql/select/kept_group_rows.h"

#include "engine/cursor/data_cursor.h"

namespace zeltra {

bool TKeptGroupRows::TKeyOrder::operator()(const std::vector<uint8_t>& a,
                                           const std::vector<uint8_t>& b) const {
    return Result->CompareKeys(a.data(), b.data(), Length) < 0;
}

TKeptGroupRows::TKeptGroupRows(const TDataCursor& result, int32_t keyFieldCount)
    : result_(result),
      rowSize_(static_cast<std::size_t>(result.RecordSize())),
      key_(static_cast<std::size_t>(kMaxKeyLength)),
      groups_(TKeyOrder{&result, result.ComparedKeyLength(keyFieldCount, 0)}) {}

std::vector<uint8_t>* TKeptGroupRows::Find(const std::vector<uint8_t>& row) {
    result_.BuildKey(row.data(), key_.data());
    const auto found = groups_.find(key_);
    return found == groups_.end() ? nullptr : &rows_[found->second];
}

void TKeptGroupRows::Add(const std::vector<uint8_t>& row) {
    groups_.emplace(key_, rows_.size());
    rows_.push_back(row);
}

}  // namespace zeltra
