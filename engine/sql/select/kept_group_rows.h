#pragma once
// The group rows of a grouped SELECT while its candidates come in, kept in
// memory in the order their groups first appeared, so that each group's row
// is written to the result table once, after the last candidate, instead of
// being found, merged and rewritten there for every candidate. Groups are
// told apart exactly as the result's active "GroupBy" index tells them: by
// its built keys and its key comparison (locale and all), the RecordID
// suffix left out.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace zeltra {

class TDataCursor;

class TKeptGroupRows {
public:
    // Result's active index is its "GroupBy" index of KeyFieldCount fields, for as long as rows are kept.
    TKeptGroupRows(const TDataCursor& result, int32_t keyFieldCount);

    // The kept row of Row's group; nullptr when the group has none yet.
    std::vector<uint8_t>* Find(const std::vector<uint8_t>& row);
    // Keeps Row as the first row of its group, which Find just did not find.
    void Add(const std::vector<uint8_t>& row);
    // The bytes of the rows kept so far.
    std::size_t Bytes() const { return rows_.size() * rowSize_; }
    // The kept rows in the order their groups first appeared.
    std::vector<std::vector<uint8_t>>& Rows() { return rows_; }

private:
    struct TKeyOrder {
        const TDataCursor* Result;
        int32_t Length;
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const;
    };

    const TDataCursor& result_;
    std::size_t rowSize_;
    // The key Find built last, which Add keeps.
    std::vector<uint8_t> key_;
    std::map<std::vector<uint8_t>, std::size_t, TKeyOrder> groups_;
    std::vector<std::vector<uint8_t>> rows_;
};

}  // namespace zeltra
