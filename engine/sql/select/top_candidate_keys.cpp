/*
 * Tells whether the joined row now in the source tables' record buffers sorts before a given key
 * of the result's primary index, without building a result record. The constructor pairs each
 * column with the key field at the same position; Precedes encodes the row segment by segment and
 * stops at the first difference. The source tables must outlive this object.
 */
#include "engine/sql/select/top_candidate_keys.h"

#include <algorithm>
#include <array>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/values/field_key.h"
#include "engine/sql/grammar/clause_items.h"
#include "engine/sql/select/source_table.h"
#include "engine/storage/btree/key_field_comparison.h"

namespace zeltra {

TTopCandidateKeys::TTopCandidateKeys(const TDataCursor& result, std::span<const TResultField* const> columns)
    : locale_(result.GetLocaleID()) {
    if (columns.empty()) return;
    const TIndexKeyLayout layout = result.KeyLayoutOf(kPrimaryIndexSlot);
    upperCase_ = layout.CaseInsensitive;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const TResultField& item = *columns[k];
        const TFieldDefinition& source = *item.Source->Cursor->GetTableFieldDef(item.FieldNo);
        // The vector's address is kept, not its data pointer, so a buffer reallocated later is
        // still read correctly.
        columns_.push_back({.Record = &item.Source->RecordBuffer,
                            .Offset = source.Offset(),
                            .HasNullFlag = item.FieldNo >= 0,
                            .Key = layout.Fields[k]});
    }
}

bool TTopCandidateKeys::Precedes(const uint8_t* key) const {
    int32_t at = 0;
    for (const TColumn& column : columns_) {
        const uint8_t* field = column.Record->data() + column.Offset;
        const bool isNull = column.HasNullFlag && field[0] == 0;
        // The segment as the result's key holds it: flag 1 and the value's key, or zeros for NULL.
        std::array<uint8_t, kMaxKeyLength> segment;
        // The flag byte counts too: a KeySize of 4 gives 5 bytes, so the next segment starts 5
        // further on.
        const int32_t length = column.Key.KeySize + 1;
        if (isNull) {
            std::fill_n(segment.begin(), length, uint8_t{0});
        } else {
            segment[0] = 1;
            EncodeFieldKey(*column.Key.Def, field + (column.HasNullFlag ? 1 : 0), segment.data(), locale_,
                           upperCase_);
        }
        // Text under a locale orders as the locale says; every other segment as its bytes.
        int order = 0;
        if (locale_ != 0 && column.Key.FieldType == fieldtype::String) {
            order = CompareKeyField(column.Key, locale_, segment.data(), key + at, length, at);
        } else {
            order = CompareKeyBytesByWords(segment.data(), key + at, length);
            at += length;
            // Reversal covers the flag as well: NULL (0) sorts before values (1) ascending, after
            // them descending.
            if (column.Key.Descending) order = -order;
        }
        if (order != 0) return order < 0;
    }
    // A row equal in every segment, or one without key columns, does not precede.
    return false;
}

}  // namespace zeltra
