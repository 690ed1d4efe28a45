// The key layout of the active index and the one comparison that orders keys.
//
// Keys of locale-sorted string fields compare in the table's locale (accents
// ignored, case significant): that order decides where keys lie in the
// pages, so it is part of the file format. Every other field compares as
// unsigned bytes; a descending field inverts its own result only, and the
// RecordID suffix of a non-unique index always ascends.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/foundation/core/raise_error.h"
#include "engine/foundation/text/locale_compare.h"
#include "engine/foundation/values/field_key.h"
#include "engine/storage/btree/key_equality.h"
#include "engine/storage/btree/key_field_comparison.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/fulltext/text_index_key.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

std::string_view TextAt(const uint8_t* key, int32_t length) {
    return {reinterpret_cast<const char*>(key), static_cast<std::size_t>(length)};
}

// Kept out of line: most keys compare as bytes, and that path stays short.
[[gnu::noinline]] int CompareFieldByField(const TIndexKeyLayout& layout, int32_t locale, const uint8_t* key1,
                                          const uint8_t* key2, int32_t length) {
    if (layout.IndexNo == kTextIndexSlot) {
        int result = CompareKeyBytes(key1, key2, kTextWordOffset);
        if (result == 0) {
            result =
                LocaleCompareTexts(locale, TextAt(key1 + kTextWordOffset, kTextWordLength),
                                   TextAt(key2 + kTextWordOffset, kTextWordLength), kTextWordLength, false);
        }
        if (result == 0) result = CompareKeyBytes(key1 + kTextSuffixOffset, key2 + kTextSuffixOffset, 4);
        return result;
    }
    int32_t consumed = 0;
    for (int32_t k = 0; k < layout.FieldCount && consumed < length; ++k) {
        const TKeyField& field = layout.Fields[static_cast<std::size_t>(k)];
        const int result =
            CompareKeyField(field, locale, key1 + consumed, key2 + consumed, length - consumed, consumed);
        if (result != 0) return result;
    }
    return consumed < length ? CompareKeyBytes(key1 + consumed, key2 + consumed, length - consumed) : 0;
}

}  // namespace

void TStorageCursor::AttachTable(ICursorTable& table, int32_t recordSize) {
    table_ = &table;
    keptLayouts_ = {};
    retiredLayouts_.clear();
    keptStamps_ = {};
    descriptorsStamp_ = &table.IndexFile().DescriptorsStamp();
    fieldDefsStamp_ = &TableFieldDefsStampSource();
    recordBuffer_.assign(static_cast<std::size_t>(recordSize), 0);
    LoadIndexInfo(kPhysicalOrder);
}

void TStorageCursor::DetachTable() {
    SetActiveLayout(TIndexKeyLayout{});
    keptLayouts_ = {};
    retiredLayouts_.clear();
    keptStamps_ = {};
    descriptorsStamp_ = &kNoStamp;
    fieldDefsStamp_ = &kNoStamp;
    ClearPosition();
    ClearFilters();
    rangeStartKey_.fill(0);
    rangeEndKey_.fill(0);
    rangeActive_ = false;
    rangeStart_ = 0;
    rangeEnd_ = 0;
    recordBuffer_.clear();
    served_.reset();
    // The next table's parameters are its own.
    textParams_.StopWords.Clear();
    textParams_.Loaded = false;
    textParams_.Changed = false;
    table_ = nullptr;
}

void TStorageCursor::RaiseError(uint16_t code) const {
    RaiseEngineError(code, TErrorContext{.DatabaseName = Index().GetDatabaseName(),
                                         .TableName = Index().GetTableName(),
                                         .IndexName = layout_->Name});
}

void TStorageCursor::RaiseIndexCorrupt() const {
    RaiseError(ZELTRA_INDEXCORRUPT);
}

void TStorageCursor::LoadIndexInfo(uint8_t indexNo) {
    SetActiveLayout(KeyLayoutOf(indexNo));
    ClearPosition();
    ClearRange();
}

const TIndexKeyLayout& TStorageCursor::CheckedKeyLayoutOf(uint8_t indexNo) const {
    static const TIndexKeyLayout physicalOrder;
    if (indexNo == kPhysicalOrder) return physicalOrder;
    const TIndexDescriptor& desc = Index().GetIndexDesc(indexNo);
    std::unique_ptr<const TKeptKeyLayout>& kept = keptLayouts_[indexNo];
    // Unchanged stamps spare comparing the descriptor and each key field
    // (KeyLayoutOf); changed ones, or none kept, compare them here.
    const TKeyLayoutStamps stamps{*descriptorsStamp_, *fieldDefsStamp_};
    if (kept == nullptr || kept->Descriptor != desc || !KeyFieldsStillDefined(*kept)) {
        auto read =
            std::make_unique<const TKeptKeyLayout>(TKeptKeyLayout{desc, ReadKeyLayout(indexNo, desc)});
        // An open scope may still build keys by the layout replaced.
        if (openLayoutScopes_ == 0)
            retiredLayouts_.clear();
        else if (kept != nullptr)
            retiredLayouts_.push_back(std::move(kept));
        kept = std::move(read);
    }
    keptStamps_[indexNo] = stamps;
    return kept->Layout;
}

TKeyField TStorageCursor::KeyFieldOf(const TIndexDescriptor& desc, int32_t k) const {
    TKeyField field;
    field.FieldNo = desc.KeyFieldNo(k);
    field.Descending = desc.FieldDescending(k);
    field.Def = GetTableFieldDef(field.FieldNo);
    // Keys read a value by its type's size: a definition whose stored
    // size says another (from a damaged file or a peer) is refused here,
    // before any key is built by it.
    if (field.Def == nullptr || (field.FieldNo > 0 && !HasStorageSizeOfItsType(*field.Def)))
        RaiseIndexCorrupt();
    field.FieldType = field.Def->FieldType();
    field.KeySize = FieldKeySize(*field.Def);
    return field;
}

bool TStorageCursor::KeyFieldsStillDefined(const TKeptKeyLayout& kept) const {
    for (int32_t k = 1; k <= kept.Layout.FieldCount; ++k) {
        if (KeyFieldOf(kept.Descriptor, k) != kept.Layout.Fields[static_cast<std::size_t>(k - 1)])
            return false;
    }
    return true;
}

TIndexKeyLayout TStorageCursor::ReadKeyLayout(uint8_t indexNo, const TIndexDescriptor& desc) const {
    TIndexKeyLayout layout;
    layout.IndexNo = indexNo;
    layout.Name = desc.Name();
    layout.KeyLength = std::min<uint16_t>(desc.KeyLength(), kMaxKeyLength);
    layout.CaseInsensitive = desc.CaseInsensitive();
    layout.Unique = desc.Unique();
    layout.Descending = desc.Descending();
    layout.Compression = desc.Compression();
    layout.NoKeyStatistics = desc.NoKeyStatistics();
    layout.FieldCount = std::min<int32_t>(desc.KeyFieldCount(), kMaxIndexKeyFields);
    int32_t keyBytes = 0;
    for (int32_t k = 1; k <= layout.FieldCount; ++k) {
        const TKeyField& field = layout.Fields[static_cast<std::size_t>(k - 1)] = KeyFieldOf(desc, k);
        keyBytes += field.KeySize + 1;
        layout.AnyDescendingField = layout.AnyDescendingField || field.Descending;
        layout.AnyTextField = layout.AnyTextField || field.FieldType == fieldtype::String;
    }
    // Keys are built and compared by this layout: a descriptor it does not
    // explain would send both past the key's end.
    if (indexNo != kTextIndexSlot && keyBytes + (layout.Unique ? 0 : kRecordIDSuffixSize) != layout.KeyLength)
        RaiseIndexCorrupt();
    return layout;
}

void TStorageCursor::SetIndexDesc(int32_t slot, const TIndexDescriptor& desc) {
    Index().SetIndexDesc(slot, desc);
    if (slot == layout_->IndexNo) LoadIndexInfo(layout_->IndexNo);
}

void TStorageCursor::SetIndexNameAndFields(int32_t slot, const TIndexDescriptor& desc) {
    Index().SetIndexNameAndFields(slot, desc);
    if (slot == layout_->IndexNo) LoadIndexInfo(layout_->IndexNo);
}

bool TStorageCursor::IndexNameExists(std::string_view name) const {
    return Index().IndexNameExists(name);
}

bool TStorageCursor::IsUniqueIndex(int32_t indexNo) const {
    return Index().GetIndexDesc(indexNo).Unique();
}

int TStorageCursor::CompareKeys(const uint8_t* key1, const uint8_t* key2, int32_t length) const {
    // Field by field, keys without a descending field compare as one run of
    // bytes does, but for text in the table's locale.
    if (KeysOrderAsBytes(*layout_, [this] { return GetLocaleID(); }))
        return CompareKeyBytes(key1, key2, length);
    return CompareFieldByField(*layout_, GetLocaleID(), key1, key2, length);
}

void TStorageCursor::BuildKey(const uint8_t* record, uint8_t* key) const {
    // Taken once: the key's bytes are written through a byte pointer, which
    // would have every field read the layout again.
    const TIndexKeyLayout& layout = *layout_;
    const int32_t fieldCount = layout.FieldCount;
    const bool caseInsensitive = layout.CaseInsensitive;
    // Only text is encoded in the locale: a key without any asks the table for none.
    const int32_t locale = layout.AnyTextField ? GetLocaleID() : 0;
    std::fill_n(key, layout.KeyLength, uint8_t{0});
    int32_t at = 0;
    // Each value is encoded where the record holds it: a walk in index order
    // builds a key from every record it reaches. The layout's definitions
    // are the table's, of their type's size.
    for (int32_t k = 0; k < fieldCount; ++k) {
        const TKeyField& field = layout.Fields[static_cast<std::size_t>(k)];
        const auto [isNull, value] = StoredFieldValue(*field.Def, field.FieldNo, record);
        key[at] = isNull ? 0 : 1;
        if (!isNull) EncodeFieldKey(*field.Def, value, key + at, locale, caseInsensitive);
        at += field.KeySize + 1;
    }
    if (!layout.Unique) {
        const TFieldDefinition* recordID = GetTableFieldDef(kRecordIDFieldNo);
        // Room for any fixed-size field's key, though a RecordID's takes the suffix's size.
        uint8_t segment[1 + sizeof(int64_t)];
        EncodeFieldKey(*recordID, StoredFieldValue(*recordID, kRecordIDFieldNo, record).Value, segment, 0,
                       false);
        std::memcpy(key + at, segment + 1, kRecordIDSuffixSize);
    }
}

bool KeysEqual(const TStorageCursor& cursor, const uint8_t* key1, const uint8_t* key2, int32_t length) {
    // The same bytes are the same key under every field's order; other bytes
    // may still be (a locale can hold texts of other bytes equal).
    return CompareKeyBytes(key1, key2, length) == 0 || cursor.CompareKeys(key1, key2, length) == 0;
}

bool TStorageCursor::CurrentRecordMatchesKey(const uint8_t* key, int32_t length) const {
    TKeyBuffer built;  // BuildKey writes the KeyLength bytes compared
    BuildKey(recordBuffer_.data(), built.data());
    return KeysEqual(*this, built.data(), key, length);
}

}  // namespace zeltra
