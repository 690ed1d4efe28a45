#pragma once
// The ORDER BY keys of a TOP result's candidates, judged against the key of
// the full result's last row straight from the candidates' source records:
// each column's segment is built from its value in the record and compared
// as the result's primary index compares it, and the first column that
// differs decides, so that most candidates are told by one column and none
// is copied into a row first.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/storage/btree/key_layout.h"

namespace zeltra {

class TDataCursor;
class TResultField;

class TTopCandidateKeys {
public:
    // Columns are the result's first primary-index fields, in key order,
    // each showing a source table's column of the same type and size; none:
    // nothing to judge by.
    TTopCandidateKeys(const TDataCursor& result, std::span<const TResultField* const> columns);

    bool Empty() const { return columns_.empty(); }
    // Whether the source records' current candidate orders before the
    // result key Key on the columns (an equal one does not).
    bool Precedes(const uint8_t* key) const;

private:
    struct TColumn {
        const std::vector<uint8_t>* Record = nullptr;  // the source's current record
        uint16_t Offset = 0;                           // of the value's null flag in it
        bool HasNullFlag = true;                       // RecordID and RecordHash have none
        TKeyField Key;                                 // the result's key field it builds
    };
    std::vector<TColumn> columns_;
    int32_t locale_ = 0;
    bool upperCase_ = false;
};

}  // namespace zeltra
