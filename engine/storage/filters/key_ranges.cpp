// Keys that bound a range of the active index: padding a key after its
// compared part with the lowest or highest value in index order, the compared
// length of a key given for some fields, and the inclusive bounds of one
// comparison of the index's first field with a value.
//
// Both bounds are inclusive, so a strict comparison gets the bounds of its
// non-strict form and the keys equal to the value are for the caller to take
// out: a key can equal its value padded with the lowest or highest bytes (a
// one-field unique key has no padding at all), and would then be counted in.
//
// Bounds are built in index order. A descending first field reverses value
// order, so a comparison is mirrored first; NULL keys (null flag 0) lie at the
// low end of an ascending field and at the high end of a descending one.
#include <algorithm>
#include <cstring>

#include "engine/expr/evaluate/expression_preparation.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_key.h"
#include "engine/storage/fulltext/text_index_key.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

constexpr uint8_t kLowByte = 0;
constexpr uint8_t kHighByte = 255;

}  // namespace

void TStorageCursor::PadKey(uint8_t* key, int32_t from, bool high) const {
    const TIndexKeyLayout& layout = *layout_;
    const int32_t length = layout.KeyLength;
    // A one-field unique key compared whole has nothing past it: a join
    // looks up each outer row's value this way.
    if (from >= length) return;
    const bool textSlot = layout.IndexNo == kTextIndexSlot;
    // Only characters take the locale's lowest and highest: a key without
    // text asks for no sort table.
    uint8_t lowChar = kLowByte;
    uint8_t highChar = kHighByte;
    if (textSlot || layout.AnyTextField) {
        const uint8_t* sortTable = GetDataEngine().GetLocaleSortTable(GetLocaleID());
        lowChar = sortTable[0];
        highChar = sortTable[255];
    }
    // Bytes [begin, end) of the key take Value, as far as they lie in the
    // padding. The spans come in key order, and the one run of a value they
    // form is filled at once: a key without text or descending fields pads
    // in one.
    int32_t runBegin = from;
    int32_t runEnd = from;
    uint8_t runValue = kLowByte;
    const auto fillRun = [&] {
        if (runBegin < runEnd)
            std::memset(key + runBegin, runValue, static_cast<std::size_t>(runEnd - runBegin));
    };
    const auto fill = [&](int32_t begin, int32_t end, uint8_t value) {
        begin = std::max(begin, from);
        end = std::min(end, length);
        if (begin >= end) return;
        if (begin != runEnd || value != runValue) {
            fillRun();
            runBegin = begin;
            runValue = value;
        }
        runEnd = end;
    };
    const auto padByte = [](bool wantHigh) { return wantHigh ? kHighByte : kLowByte; };
    const auto padChar = [&](bool wantHigh) { return wantHigh ? highChar : lowChar; };
    if (textSlot) {
        // Null flag and field number as bytes, the word in the locale's order, then the RecordID.
        fill(0, kTextWordOffset, padByte(high));
        fill(kTextWordOffset, kTextWordOffset + kTextWordLength, padChar(high));
        fill(kTextWordOffset + kTextWordLength, length, padByte(high));
        fillRun();
        return;
    }
    int32_t at = 0;
    for (int32_t k = 0; k < layout.FieldCount && at < length; ++k) {
        const TKeyField& field = layout.Fields[static_cast<std::size_t>(k)];
        const int32_t end = at + field.KeySize + 1;
        // Lowest in index order is the highest value of a descending field.
        const bool wantHigh = high != field.Descending;
        // The null flag is a byte; a string's value is characters.
        fill(at, at + 1, padByte(wantHigh));
        fill(at + 1, end, field.FieldType == fieldtype::String ? padChar(wantHigh) : padByte(wantHigh));
        at = end;
    }
    fill(at, length, padByte(high));
    fillRun();
}

int32_t TStorageCursor::ComparedKeyLength(int32_t fieldCount, int32_t partialLength) const {
    int32_t length = partialLength > 0 ? partialLength + 1 : 0;
    const int32_t fields = std::clamp(fieldCount, 0, layout_->FieldCount);
    for (int32_t k = 0; k < fields; ++k) length += layout_->Fields[static_cast<std::size_t>(k)].KeySize + 1;
    // A partial length past the key (a caller's or a client's) compares the whole key, no byte beyond it.
    return std::min<int32_t>(length, layout_->KeyLength);
}

int32_t TStorageCursor::PartialKeyLength(int32_t fieldCount, int32_t partialLength) const {
    const bool someFields = fieldCount >= 1 && fieldCount < layout_->FieldCount;
    const bool partial = someFields || !layout_->Unique || (fieldCount == 0 && partialLength != 0);
    if (!partial) return 0;
    // A whole key of a non-unique index leaves out the RecordID suffix.
    const bool allFields = fieldCount == 0 && partialLength == 0;
    return ComparedKeyLength(allFields ? layout_->FieldCount : fieldCount, partialLength);
}

void TStorageCursor::BuildValueKey(const TFieldDefinition& def, const uint8_t* value, bool isNull,
                                   uint8_t* key) const {
    std::fill_n(key, layout_->KeyLength, uint8_t{0});
    if (isNull) return;
    key[0] = 1;
    EncodeFieldKey(def, value, key, GetLocaleID(), layout_->CaseInsensitive);
}

bool TStorageCursor::BuildRangeKeys(uint8_t op, uint8_t fieldType, bool keepNulls, bool constantIsNull,
                                    uint8_t* highKey, uint8_t* lowKey, int32_t partialLength,
                                    int32_t keySize) const {
    const bool descending = layout_->FieldCount > 0 && layout_->Fields[0].Descending;
    const int32_t compared = partialLength > 0 ? partialLength + 1 : keySize + 1;
    const int32_t length = layout_->KeyLength;
    if (op == opcode::Equal) {
        // Both bounds are the value's key padded past its compared part, in
        // either order: a join looks up each outer row's value this way.
        std::copy_n(lowKey, length, highKey);
        PadKey(lowKey, compared, false);
        PadKey(highKey, compared, true);
        return false;
    }
    // The value's own key, kept while the bounds are built in place over the key's length only.
    TKeyBuffer value;
    std::copy_n(lowKey, length, value.begin());
    const uint8_t inIndexOrder = descending ? MirroredCompareOpcode(op) : op;
    // NULL keys have null flag 0, at the low end of an ascending field and the
    // high end of a descending one: a range without them keeps to flag 1 there.
    const bool skipNulls = !keepNulls && !constantIsNull && fieldType != fieldtype::String;
    const bool pastNulls = skipNulls || inIndexOrder == opcode::NotEqual;  // only with a NULL value
    // Each bound is written once, whole: the value's key padded past its
    // compared part, or the first or last key (beyond the NULL keys).
    const auto bound = [&](uint8_t* key, bool high, bool atValue, bool beyondNulls) {
        if (atValue) {
            std::copy_n(value.begin(), length, key);
            PadKey(key, compared, high);
        } else if (beyondNulls) {
            key[0] = 1;
            PadKey(key, 1, high);
        } else {
            PadKey(key, 0, high);
        }
    };
    bound(lowKey, false, inIndexOrder == opcode::Greater || inIndexOrder == opcode::GreaterOrEqual,
          pastNulls && !descending);
    bound(highKey, true, inIndexOrder == opcode::Less || inIndexOrder == opcode::LessOrEqual,
          pastNulls && descending);
    return op == opcode::Greater || op == opcode::Less;
}

}  // namespace zeltra
