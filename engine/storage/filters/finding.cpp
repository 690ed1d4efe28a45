// Keyed look-ups of the cursor: finding a key or the nearest one in the
// active index, locating the first record whose fields hold given values
// (through an index that serves the fields, else through a temporary filter
// built as a tree of comparisons), and restricting the active index to a
// range of keys. After each call the cursor stands on a visible record, or
// at BOF or EOF; a look-up that finds nothing through another index or a
// temporary filter leaves the cursor where it was.
#include <algorithm>
#include <cstring>

#include "engine/expr/evaluate/operand_values.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/filters/filter.h"
#include "engine/storage/read_unlock_guard.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

ExpressionHolder NewNode(uint8_t tokenClass, uint8_t op) {
    ExpressionHolder node(new TExpToken);
    node->TokenClass = tokenClass;
    node->Opcode = op;
    return node;
}

}  // namespace

// ---- Position kept across a look-up ------------------------------------------------------------

TStorageCursor::TSavedPosition TStorageCursor::SavePosition() const {
    // The key is copied by value in the active index's layout, so it can only be sought again
    // under that same index. BOF, EOF or a missing current key leaves HasKey false, and then only
    // the two flags are kept.
    TSavedPosition saved;
    saved.Bof = bof_;
    saved.Eof = eof_;
    saved.HasKey = GetCurrentKey() != nullptr && !bof_ && !eof_;
    if (saved.HasKey) std::copy_n(GetCurrentKey(), layout_->KeyLength, saved.Key.begin());
    return saved;
}

void TStorageCursor::RestorePosition(const TSavedPosition& saved) {
    // The key is sought exactly, not nearest: if its entry is gone, the cursor is cleared and
    // takes the saved flags instead of landing on a neighbouring record.
    if (saved.HasKey && SeekKey(saved.Key.data(), false, false)) {
        RefreshCurrentRecord(false);
        return;
    }
    ClearPosition();
    bof_ = saved.Bof;
    eof_ = saved.Eof;
}

// ---- Finding ---------------------------------------------------------------------------------------

bool TStorageCursor::SeekAndSettle(uint8_t* key, int32_t fieldCount, bool nearest, int32_t partialLength) {
    // Zero means a whole key of a unique index, which is sought as it is. Otherwise the bytes past
    // the compared part are padded low, so the search starts before the entries sharing the
    // prefix. With two fields of KeySize 4 and fieldCount 1, compared is 5 (null flag and value)
    // and padding starts at byte 5.
    const int32_t compared = PartialKeyLength(fieldCount, partialLength);
    if (compared > 0) PadKeyLow(key, compared);
    bool result = SeekKey(key, compared > 0 || nearest, false);
    // A key past the last entry still has to leave the cursor on a record, so it falls back to the
    // last entry before the filters are checked.
    if (eof_ || GetCurrentKey() == nullptr) GotoLastIndexPosition();
    RefreshCurrentRecord(false);
    VerifyCurrentRecord(kSettleForward);
    // A prefix is found when the record settled on has it.
    if (compared > 0) result = !bof_ && !eof_ && GetCurrentKey() != nullptr;
    // Settling may have moved the cursor off the entry sought, so the record is compared with the
    // key again. Only a nearest search for a whole unique key skips this and keeps what SeekKey
    // returned.
    if (result && (compared > 0 || !nearest))
        result = CurrentRecordMatchesKey(key, compared > 0 ? compared : layout_->KeyLength);
    return result;
}

// Walks one way from the current entry until a record passes the filters. The caller must have
// loaded the current record, because the test reads recordBuffer_; for the same reason each step
// reloads it before the next round. False means that there was no entry to test or that the walk
// ran off its end.
bool TStorageCursor::SettleOn(bool forward) {
    for (;;) {
        const int32_t recordNo = GetCurrentRecordNo();
        if (currentEntry_ == 0 || recordNo <= 0) return false;
        if (RecordPassesFilters(recordNo, recordBuffer_)) return true;
        // A record that no longer passes leaves the visible records.
        if (filtersActive_) SetFilterBitmapRecord(recordNo, false);
        SkipIndexKeys(forward ? 1 : -1);
        if (forward ? eof_ : bof_) return false;
        RefreshCurrentRecord(false);
    }
}

// Moves the cursor to a visible record, trying the preferred direction first and the other one
// after it. Every direction but kSettleBackward starts forward. Physical order returns at once, so
// callers there get no filter check from this method.
void TStorageCursor::VerifyCurrentRecord(int32_t direction) {
    if (layout_->IndexNo == kPhysicalOrder) return;
    const bool forwardFirst = direction != kSettleBackward;
    if ((forwardFirst ? !eof_ : !bof_) && SettleOn(forwardFirst)) return;
    // Nothing visible that way: the other way from where it ended.
    if (currentEntry_ == 0) {
        ClearPosition();
        return;
    }
    (forwardFirst ? bof_ : eof_) = false;
    // The first walk has already rejected the entry it ended on, so the second starts one step
    // away from it. The flag for the end it now heads for was cleared just before, so atEnd
    // reflects this step alone.
    SkipIndexKeys(forwardFirst ? -1 : 1);
    const bool atEnd = forwardFirst ? bof_ : eof_;
    if (!atEnd) RefreshCurrentRecord(false);
    if (atEnd || !SettleOn(!forwardFirst)) {
        ClearPosition();
        return;
    }
    // The record found is the last (first) visible one.
    (forwardFirst ? eof_ : bof_) = true;
}

// A null source returns false with the cursor and dest untouched. Otherwise dest is filled even
// when the result is false, so a caller can show the record the cursor settled on instead.
bool TStorageCursor::FindKey(bool keyIsBuilt, const uint8_t* source, int32_t fieldCount, bool nearest,
                             uint16_t partialLength, std::span<uint8_t> dest) {
    if (source == nullptr) return false;
    CheckForChangeDetection();
    TReadUnlockGuard release(*this);
    // Only its first KeyLength bytes are ever read: both ways write them all.
    TKeyBuffer key;
    if (keyIsBuilt)
        std::copy_n(source, layout_->KeyLength, key.begin());
    else
        BuildKey(source, key.data());
    const bool found = SeekAndSettle(key.data(), fieldCount, nearest, partialLength);
    CopyRecordTo(dest);
    return found;
}

// Looks for the record's whole key in the active index and does not settle through
// VerifyCurrentRecord. When the key does not exist, dest keeps its content.
bool TStorageCursor::FindRecordByKey(const uint8_t* record, std::span<uint8_t> dest) {
    TKeyBuffer key;
    BuildKey(record, key.data());
    if (!KeyExists(key.data())) return false;
    RefreshCurrentRecord(false);
    CopyRecordTo(dest);
    return true;
}

bool TStorageCursor::FindNearestByRecord(const uint8_t* record, int32_t fieldCount) {
    TKeyBuffer key;
    BuildKey(record, key.data());
    bool found;
    // Only a proper part of the fields is compared as a prefix; 0, or the full count or more,
    // seeks the whole key.
    if (fieldCount >= 1 && fieldCount < layout_->FieldCount) {
        const int32_t compared = ComparedKeyLength(fieldCount, 0);
        PadKeyLow(key.data(), compared);
        SeekKey(key.data(), true, false);
        const uint8_t* current = GetCurrentKey();
        // Must be worked out before the fallback to the last entry below: an entry reached only
        // because the search ran past the end must not count as found.
        found = !bof_ && !eof_ && current != nullptr && CompareKeys(current, key.data(), compared) <= 0;
    } else {
        found = SeekKey(key.data(), true, false);
    }
    if (eof_) GotoLastIndexPosition();
    RefreshCurrentRecord(false);
    return found;
}

// Copies no more than the shorter of the two buffers holds, so an empty dest is allowed and
// receives nothing.
void TStorageCursor::CopyRecordTo(std::span<uint8_t> dest) const {
    std::copy_n(recordBuffer_.begin(), std::min(dest.size(), recordBuffer_.size()), dest.begin());
}

// ---- Ranges -------------------------------------------------------------------------------------------

void TStorageCursor::BuildRangeKey(bool keysBuilt, const uint8_t* source, int32_t fieldCount, bool high,
                                   uint8_t* key) const {
    if (source == nullptr) {
        std::fill_n(key, layout_->KeyLength, uint8_t{0});
        return;
    }
    if (keysBuilt)
        std::copy_n(source, layout_->KeyLength, key);
    else
        BuildKey(source, key);
    // A whole key of a unique index is an exact bound and needs no padding. In a non-unique index
    // even a whole key is padded, over the RecordID suffix, so that all duplicates of the bounding
    // value fall inside the range. For fields of KeySize 4 and 10, a bound on the first pads from
    // byte 5, and one on both from byte 16.
    const bool someFields = fieldCount >= 1 && fieldCount < layout_->FieldCount;
    if (!someFields && layout_->Unique) return;
    PadKey(key, ComparedKeyLength(someFields ? fieldCount : layout_->FieldCount, 0), high);
}

void TStorageCursor::SetRange(bool keysBuilt, const uint8_t* start, int32_t startFieldCount,
                              const uint8_t* end, int32_t endFieldCount) {
    CheckForChangeDetection();
    TReadUnlockGuard release(*this);
    TKeyBuffer key;
    // The start is padded low and the end high, which makes both bounds inclusive for keys that
    // give only the leading fields.
    BuildRangeKey(keysBuilt, start, startFieldCount, false, key.data());
    SetRangeStartKey(key.data());
    BuildRangeKey(keysBuilt, end, endFieldCount, true, key.data());
    SetRangeEndKey(key.data());
    SetRangeActive();
    // The range and filters are brought up to date before the cursor is placed, because
    // ResyncPosition settles on a record that passes them.
    UpdateRangeAndFilters();
    ResyncPosition();
}

void TStorageCursor::ResetRange() {
    CheckForChangeDetection();
    TReadUnlockGuard release(*this);
    ClearRange();
    UpdateRangeAndFilters();
    ResyncPosition();
}

void TStorageCursor::ResyncPosition() {
    // The record the cursor stood on, found again by its key in the active order.
    const bool onRecord = !bof_ && !eof_ && GetCurrentRecordNo() > 0;
    // Physical order has no key to seek by, so there the cursor loses its place, as it does when
    // it stood on no record.
    if (layout_->IndexNo == kPhysicalOrder || !onRecord) {
        ClearPosition();
        return;
    }
    TKeyBuffer key;
    // The key comes from recordBuffer_, so the buffer must still hold the old record here. The
    // search takes the nearest entry because a new range may exclude that record.
    BuildKey(recordBuffer_.data(), key.data());
    SeekKey(key.data(), true, false);
    if (eof_) GotoLastIndexPosition();
    RefreshCurrentRecord(false);
    VerifyCurrentRecord(kSettleEither);
}

// ---- Locating ---------------------------------------------------------------------------------------

bool TStorageCursor::IndexMatchesFields(const TIndexDescriptor& wanted, const TIndexDescriptor& index,
                                        bool checkOrder, bool allowPrefix) const {
    // The wanted fields must be the index's leading fields in the same order. With allowPrefix,
    // field 3 alone matches an index on 3 and 5, but field 5 alone does not.
    const int32_t count = wanted.KeyFieldCount();
    if (!allowPrefix && count != index.KeyFieldCount()) return false;
    if (count == 0 || count > index.KeyFieldCount()) return false;
    if (checkOrder && wanted.Descending() != index.Descending()) return false;
    for (int32_t k = 1; k <= count; ++k) {
        const TFieldDefinition* def = GetTableFieldDef(wanted.KeyFieldNo(k));
        if (def == nullptr) return false;
        // Case sensitivity changes only the keys of strings, so an index that differs in it still
        // serves fields of other types.
        if (def->FieldType() == fieldtype::String && wanted.CaseInsensitive() != index.CaseInsensitive())
            return false;
        if (wanted.KeyFieldNo(k) != index.KeyFieldNo(k)) return false;
        if (checkOrder && wanted.FieldDescending(k) != index.FieldDescending(k)) return false;
    }
    return true;
}

bool TStorageCursor::FindIndexForFields(std::span<const int16_t> fields, bool caseInsensitive,
                                        bool checkOrder, uint8_t& indexNo) const {
    TIndexDescriptor wanted;
    wanted.SetKeyFieldCount(static_cast<uint8_t>(std::min<std::size_t>(fields.size(), kMaxIndexKeyFields)));
    // Key fields count from 1 and the span from 0.
    for (int32_t k = 1; k <= wanted.KeyFieldCount(); ++k) wanted.SetKeyFieldNo(k, fields[k - 1]);
    wanted.SetCaseInsensitive(caseInsensitive);
    const int32_t last = Index().GetSecondaryIndexCount();
    for (int32_t slot = kPrimaryIndexSlot; slot <= last; ++slot) {
        // The first match wins, starting with the primary index. A prefix is enough, so an index
        // on more fields than wanted can serve the look-up.
        if (IndexMatchesFields(wanted, Index().GetIndexDesc(slot), checkOrder, true)) {
            indexNo = static_cast<uint8_t>(slot);
            return true;
        }
    }
    return false;
}

bool TStorageCursor::Locate(std::span<const int16_t> fields, const uint8_t* values, bool caseInsensitive,
                            uint16_t partialLength, std::span<uint8_t> dest) {
    if (values == nullptr || fields.empty()) return false;
    CheckForChangeDetection();
    TReadUnlockGuard release(*this);
    uint8_t indexNo = kPhysicalOrder;
    // Range bounds are keys of the active index, so while a range is active another index would
    // search outside it; the scan is used then. Key direction is not checked, because a look-up
    // for equal values works in either.
    const bool byIndex = FindIndexForFields(fields, caseInsensitive, false, indexNo) &&
                         (!rangeActive_ || indexNo == layout_->IndexNo);
    if (!byIndex) return LocateByScan(fields, dest, partialLength, caseInsensitive, values);
    const auto count = static_cast<int32_t>(fields.size());
    // The partial length applies to the last field, so only the fields before it count as whole.
    // One string field with partialLength 3 gives fieldCount 0 and compares 4 bytes: the null flag
    // and three characters.
    if (partialLength > 0) return LocateByIndex(indexNo, values, dest, partialLength, true, count - 1);
    return LocateByIndex(indexNo, values, dest, 0, false, count);
}

bool TStorageCursor::LocateByIndex(uint8_t indexNo, const uint8_t* values, std::span<uint8_t> dest,
                                   uint16_t partialLength, bool nearest, int32_t fieldCount) {
    // Saved before the layout changes, so that the key kept belongs to the active index.
    const TSavedPosition saved = SavePosition();
    const bool sameIndex = indexNo == layout_->IndexNo;
    bool found = false;
    {
        // Within this block keys are built and sought in the chosen index. The block must end
        // before the steps below, which work in the active order again.
        TKeyLayoutScope scope(*this, indexNo);
        TKeyBuffer key;
        BuildKey(values, key.data());
        found = SeekAndSettle(key.data(), fieldCount, nearest, partialLength);
    }
    if (found && !sameIndex) {
        // The record found, found again in the active order.
        TKeyBuffer key;
        // recordBuffer_ still holds the record found through the other index and is all that
        // carries it over. If the active index has no such key, the look-up fails and the old
        // position returns.
        BuildKey(recordBuffer_.data(), key.data());
        found = SeekKey(key.data(), false, false);
        RefreshCurrentRecord(false);
    }
    if (!found) {
        RestorePosition(saved);
        return false;
    }
    CopyRecordTo(dest);
    return true;
}

// Builds one "column equals constant" node per field, joined by And from the left: fields a, b and
// c give (a and b) and c. An unknown field number raises an error.
ExpressionHolder TStorageCursor::BuildLocateTree(std::span<const int16_t> fields, const uint8_t* values,
                                                 bool caseInsensitive, uint16_t partialLength) const {
    ExpressionHolder root;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        const TFieldDefinition* def = GetTableFieldDef(fields[n]);
        if (def == nullptr) RaiseError(ZELTRA_INVALIDFIELDNAME);
        const bool text = def->FieldType() == fieldtype::String;
        ExpressionHolder column = NewNode(tokenclass::Column, opcode::None);
        column->FieldNo = fields[n];
        column->ColumnName = def->Name();
        column->DataType = def->FieldType();
        column->SubType = def->SubType();
        column->Scale = def->Decimals();
        column->SetDataSize(def->StorageSize());
        ExpressionHolder constant = NewNode(tokenclass::Constant, opcode::None);
        constant->DataType = def->FieldType();
        constant->SubType = def->SubType();
        constant->Scale = column->Scale;
        // The extra byte leaves room for a terminator when a string fills its storage. With
        // StorageSize 10, "abc" gives size 4 and ten characters give size 11.
        std::vector<uint8_t> value(std::max<std::size_t>(def->StorageSize(), 8) + 1, 0);
        bool isNull = true;
        GetTableFieldValue(fields[n], values, isNull, value.data());
        const std::size_t size =
            text ? strnlen(reinterpret_cast<const char*>(value.data()), def->StorageSize()) + 1
                 : def->StorageSize();
        constant->SetDataSize(static_cast<uint32_t>(size));
        std::memcpy(constant->Value(), value.data(), size);
        if (text) constant->Value()[size - 1] = 0;
        constant->IsNull = isNull;
        // Strings compare in the prepared form, which carries the case option and a prefix length.
        ExpressionHolder equal = NewNode(text ? tokenclass::Compare : tokenclass::Binary, opcode::Equal);
        equal->DataType = fieldtype::Boolean;
        equal->SetDataSize(2);
        equal->CaseInsensitive = text && caseInsensitive;
        // As in the look-up by index, only the last field may match by prefix; the ones before it
        // compare whole.
        if (text && n + 1 == fields.size()) equal->PartialLength = partialLength;
        // The parent links are set while the holders still own the nodes; after release they would
        // be null.
        column->Parent = equal.get();
        constant->Parent = equal.get();
        equal->Operand1 = column.release();
        equal->Operand2 = constant.release();
        TExpToken* joined = root.release();
        CombineConditions(joined, equal.release());
        root.reset(joined);
    }
    return root;
}

// Joins a condition to the tree in place and leaves the new top in root. An empty tree simply
// becomes the condition. Both nodes pass to the And node as operands, so the caller must no longer
// own either of them.
void TStorageCursor::CombineConditions(TExpToken*& root, TExpToken* condition) {
    if (root == nullptr) {
        root = condition;
        return;
    }
    TExpToken* both = NewNode(tokenclass::Binary, opcode::And).release();
    both->DataType = fieldtype::Boolean;
    both->SetDataSize(2);
    both->Operand1 = root;
    both->Operand2 = condition;
    root->Parent = both;
    condition->Parent = both;
    root = both;
}

bool TStorageCursor::LocateByScan(std::span<const int16_t> fields, std::span<uint8_t> dest,
                                  uint16_t partialLength, bool caseInsensitive, const uint8_t* values) {
    const TSavedPosition saved = SavePosition();
    ExpressionHolder tree = BuildLocateTree(fields, values, caseInsensitive, partialLength);
    // The filter takes over the tree, hence the release. It exists only for this call, so both the
    // normal path and the exception path drop it.
    TFilter& filter = AddFilter(std::make_unique<TFilter>(*this, *tree.release(), true, false));
    bool found = false;
    try {
        ActivateFilter(filter);
        if (GetRecordCount() > 0) {
            GotoFirstIndexPosition();
            RefreshCurrentRecord(false);
            VerifyCurrentRecord(kSettleForward);
            // In physical order there may be no current key, so a positive record number is
            // accepted as proof of a record instead.
            found = !bof_ && !eof_ &&
                    (GetCurrentKey() != nullptr || (layout_->IndexNo == kPhysicalOrder && recordNo_ > 0));
        }
    } catch (...) {
        DropFilter(filter);
        throw;
    }
    TKeyBuffer key;
    const bool hasKey = found && layout_->IndexNo != kPhysicalOrder;
    // The key is copied out while the temporary filter is still active, since the position is set
    // anew by this key once the filter is dropped.
    if (hasKey) std::copy_n(GetCurrentKey(), layout_->KeyLength, key.begin());
    DropFilter(filter);
    if (!found) {
        // Runs after the filter is dropped, so the cursor returns to its place under the
        // conditions that held before the call.
        RestorePosition(saved);
        return false;
    }
    if (hasKey) {
        SeekKey(key.data(), false, false);
        RefreshCurrentRecord(false);
    }
    CopyRecordTo(dest);
    return true;
}

}  // namespace zeltra
