#pragma once
// The group rows of a grouped SELECT while its candidates come in, kept in
// memory in the order their groups first appeared, so that each group's row
// is written to the result table once, after the last candidate, instead of
// being found, merged and rewritten there for every candidate. Groups are
// told apart exactly as the result's active "GroupBy" index tells them: by
// its built keys and its key comparison (locale and all), the RecordID
// suffix left out.
//
// Where that comparison holds keys equal only when their bytes are (no text
// field compared in a locale), a group is looked up by a hash of its key's
// bytes, at the cost of about one comparison however many groups there are.
// Text in a locale may be equal in other bytes, so there the groups stay
// ordered by the comparison itself.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // The key comparisons Find has made so far.
    std::size_t KeyComparisons() const { return keyComparisons_; }

private:
    struct TKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct TSameBytes {
        using is_transparent = void;
        std::size_t* Count;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct TKeyOrder {
        using is_transparent = void;
        const TDataCursor* Result;
        int32_t Length;
        std::size_t* Count;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::string_view BuiltKey() const;

    const TDataCursor& result_;
    std::size_t rowSize_;
    int32_t keyLength_;
    std::size_t keyComparisons_ = 0;
    // Whether keys are equal only when their compared bytes are.
    bool bytesDecide_;
    // The key Find built last, which Add keeps.
    std::vector<uint8_t> key_;
    std::unordered_map<std::string, std::size_t, TKeyHash, TSameBytes> hashedGroups_;
    std::map<std::string, std::size_t, TKeyOrder> orderedGroups_;
    std::vector<std::vector<uint8_t>> rows_;
};

}  // namespace zeltra
