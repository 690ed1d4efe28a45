// The checks of a table definition: options, fields and indexes, each
// raising the first fault found. They complete the records in place: names
// trimmed and cut, sizes and decimals cleared where a type has none, storage
// sizes, record offsets, key lengths and key field counts.
#include <algorithm>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/text/text_helpers.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/files/record_layout.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

// Names the primary index in error messages, since its descriptor's own name is blanked by the
// checks.
constexpr std::string_view kPrimaryIndexContext = "Primary";

// Trimmed of blanks and cut to 60 characters.
rtl::ShortString TrimmedName(const rtl::ShortString& name) {
    return TrimText(name.view()).substr(0, TFieldDefinition::kMaxNameLength);
}

// A key field's bytes in a key, null flag included.
int32_t KeyFieldBytes(int16_t fieldNo, const TFieldDefinition* def) {
    // The built-in fields have fixed key sizes and no definition, so def may be null for them; for
    // any other number it must not be.
    if (fieldNo == kRecordIDFieldNo) return kRecordIDKeyBytes;
    if (fieldNo == kRecordHashFieldNo) return kRecordHashKeyBytes;
    return FieldKeySize(*def) + 1;
}

bool IsBuiltInKeyField(int16_t fieldNo) {
    return fieldNo == kRecordIDFieldNo || fieldNo == kRecordHashFieldNo;
}

bool IsTextIndexable(const TFieldDefinition& def) {
    // Memo BLOBs qualify here although an ordinary index refuses every BLOB field.
    return def.FieldType() == fieldtype::String ||
           (def.FieldType() == fieldtype::Blob && def.SubType() == fieldsubtype::Memo);
}

// The key fields before the first 0; Gap when a field number follows that 0.
int32_t ListedKeyFields(const TIndexDescriptor& desc, bool& gap) {
    int32_t count = 0;
    while (count < kMaxIndexKeyFields && desc.KeyFieldNo(count + 1) != 0) ++count;
    // Key fields 3, 5, 0, 7 give a count of 2 and a gap, as the fourth place is filled. The bound
    // keeps the look inside the descriptor when the list is full or one short of it.
    gap = count + 2 <= kMaxIndexKeyFields && desc.KeyFieldNo(count + 2) != 0;
    return count;
}

// Clears whatever the descriptor held besides its name and uniqueness, leaving one ascending,
// case-sensitive key on the RecordID. Both callers set it unique themselves.
void MakeDefaultPrimary(TIndexDescriptor& desc) {
    const TIndexDescriptor defaults = DefaultPrimaryIndexDesc();
    desc.SetKeyFieldNo(1, kRecordIDFieldNo);
    for (int32_t k = 2; k <= kMaxIndexKeyFields; ++k) desc.SetKeyFieldNo(k, 0);
    for (int32_t k = 1; k <= kMaxIndexKeyFields; ++k) desc.SetFieldDescending(k, false);
    desc.SetDescending(false);
    desc.SetCaseInsensitive(false);
    desc.SetCompression(defaults.Compression());
    desc.SetNoKeyStatistics(false);
}

}  // namespace

bool IsReservedFieldName(std::string_view name) {
    return rtl::AnsiSameText(name, "RecordID") || rtl::AnsiSameText(name, "RecordHash");
}

const TFieldDefinition* FindFieldByNumber(std::span<const TFieldDefinition> fields, int16_t number) {
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const TFieldDefinition& def) { return def.FieldNumber() == number; });
    return found == fields.end() ? nullptr : &*found;
}

// A null result means a built-in key field and never a missing one, which raises instead. Callers
// rely on this when they pass the result on to KeyFieldBytes.
const TFieldDefinition* TDataCursor::FindKeyField(std::span<const TFieldDefinition> fields, int16_t fieldNo,
                                                  std::string_view indexName) const {
    if (IsBuiltInKeyField(fieldNo)) return nullptr;
    // Any other number, below -2 too (an old table's descriptor, a design
    // from a caller), must name a field of the table.
    const TFieldDefinition* def = FindFieldByNumber(fields, fieldNo);
    if (def == nullptr) RaiseTableError(ZELTRA_INVALIDIDXDESC, std::to_string(fieldNo), indexName);
    return def;
}

// Expects sizes already rounded by RoundTableSizes. The options are only read; the fields and
// index descriptors are completed in place, and may be partly changed when a fault is raised.
void TDataCursor::CheckTableDefinition(TTableDesign& design, bool allowComputed) const {
    const TTableOptions& options = design.Options;
    if (options.Encrypted) {
        const std::string_view password = TrimText(options.Password.view());
        if (password.empty() || password.size() > kMaxTablePasswordLength)
            RaiseTableError(ZELTRA_INVALIDPASSWORD);
    }
    if (options.LocaleID != 0 && !TDataEngine::IsValidLocaleID(options.LocaleID))
        RaiseTableError(ZELTRA_CANNOTLOADLDDRV);
    if (design.Fields.empty() || design.Fields.size() > static_cast<std::size_t>(TDataFile::kMaxFields))
        RaiseTableError(ZELTRA_FLDLIMIT);
    if (options.IndexPageSize < kMinIndexPageSize || options.IndexPageSize > kMaxIndexPageSize)
        RaiseTableError(ZELTRA_INDEXLIMIT);
    // Also keeps the slot loop of CheckIndexDefinitions clear of the full-text slot.
    if (design.IndexCount > kMaxSecondaryIndexes) RaiseTableError(ZELTRA_INDEXLIMIT);
    if (options.BlobBlockSize < static_cast<int32_t>(TBlobFile::kMinBlockSize) ||
        options.BlobBlockSize > static_cast<int32_t>(TBlobFile::kMaxBlockSize))
        RaiseTableError(ZELTRA_BLOBLIMIT);
    // Fields come first: the index checks look their key fields up in this list and measure them,
    // which needs verified types and computed storage sizes.
    CheckFieldDefinitions(true, design.Fields, allowComputed);
    CheckIndexDefinitions(options.IndexPageSize, design.Fields, design.IndexCount, design.Indexes);
}

// Serves new tables and the field lists of result cursors. With assignOffsets false the given
// offsets stay, but the record size is still summed and limited.
void TDataCursor::CheckFieldDefinitions(bool assignOffsets, std::span<TFieldDefinition> fields,
                                        bool allowComputed) const {
    int32_t offset = TRecord::kHeaderSize;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TFieldDefinition& def = fields[i];
        const rtl::ShortString name = TrimmedName(def.Name());
        def.SetName(name.view());
        const std::string_view fieldName = name.view();
        if (name.empty() || IsReservedFieldName(fieldName) || !IsIdentStartChar(fieldName.front()))
            RaiseTableError(ZELTRA_INVALIDFIELDNAME, fieldName);
        // Compares with every other field, not just the later ones. A later name is not yet cut to
        // 60 characters, so two long names alike in their first 60 are found only when the later
        // field's turn comes.
        for (std::size_t j = 0; j < fields.size(); ++j) {
            if (j == i) continue;
            if (rtl::AnsiSameText(TrimText(fields[j].Name().view()), fieldName))
                RaiseTableError(ZELTRA_INVALIDFIELDNAME, fieldName);
            const int16_t number = def.FieldNumber();
            // The built-in numbers may occur more than once in a list; any other number must be
            // unique, since index keys find their fields by it.
            if (number != kRecordIDFieldNo && number != kRecordHashFieldNo &&
                fields[j].FieldNumber() == number)
                RaiseTableError(ZELTRA_INVALIDFLDTYPE, fieldName);
        }
        // A code without a type would give a record layout no table opens with.
        if (def.FieldType() == fieldtype::None || MaxValueSize(def.FieldType(), def.SubType()) == 0)
            RaiseTableError(ZELTRA_INVALIDFLDTYPE, fieldName);
        if (HasDeclaredSize(def)) {
            if (def.DeclaredSize() < 1 || def.DeclaredSize() > MaxDeclaredSize(def))
                RaiseTableError(ZELTRA_INVALIDFLDTYPE, fieldName);
        } else {
            def.SetDeclaredSize(0);
        }
        // The default and both bounds must each read as a value of the field's own type.
        for (const rtl::ShortString& text : {def.DefaultValue(), def.MinValue(), def.MaxValue()}) {
            if (!IsValidFieldValueText(text, def.FieldType()))
                RaiseTableError(ZELTRA_INVALIDVCHKSTRUCT, fieldName);
        }
        // Levels run from 0 to 9, and only a BLOB field may have one above 0.
        if (def.CompressionLevel() > 9 || (def.CompressionLevel() > 0 && def.FieldType() != fieldtype::Blob))
            RaiseTableError(ZELTRA_INVALIDFLDTYPE, fieldName);
        if (def.Calculated() && !allowComputed) RaiseTableError(ZELTRA_INVALIDFLDTYPE, fieldName);
        if (def.FieldType() != fieldtype::BCD) def.SetDecimals(0);
        // Follows the settling of declared size and decimals, and precedes the sum below, which
        // reads the storage size.
        CalcFieldStorageSize(def);
        CopyFieldDecimals(def);
        // Calculated fields take no room in the stored record; PlaceComputedFields puts them
        // behind it.
        if (def.Calculated()) continue;
        // Offsets are 16 bits: a record past the largest size would wrap them.
        if (offset + def.StorageSize() + 1 > TDataFile::kMaxRecordSize) RaiseTableError(ZELTRA_RECTOOBIG);
        if (assignOffsets) def.SetOffset(static_cast<uint16_t>(offset));
        // The extra byte per field is counted in: after a first field of 4 bytes the next starts 5
        // further on, and after one of 10 bytes, 11 further on.
        offset += def.StorageSize() + 1;
    }
}

// Completes slots 0 to indexCount and then the full-text slot, which is handled whether or not it
// lists fields. The caller must have bounded indexCount.
void TDataCursor::CheckIndexDefinitions(int32_t indexPageSize, std::span<const TFieldDefinition> fields,
                                        uint8_t indexCount, TIndexSlots& indexes) const {
    for (int32_t slot = 0; slot <= indexCount; ++slot) {
        TIndexDescriptor& desc = indexes[slot];
        if (slot > 0) {
            const rtl::ShortString name = TrimmedName(desc.Name());
            desc.SetName(name.view());
            if (name.empty() || !IsIdentStartChar(name.view().front()))
                RaiseTableError(ZELTRA_INVALIDINDEXNAME, {}, name.view());
            // Only earlier slots are compared, as their names are already trimmed and cut. Slot 0
            // is left out because the primary index has no name.
            for (int32_t other = 1; other < slot; ++other) {
                if (rtl::AnsiSameText(indexes[other].Name().view(), name.view()))
                    RaiseTableError(ZELTRA_INDEXEXISTS, {}, name.view());
            }
        } else {
            desc.SetName("");
            desc.SetUnique(true);
            // A primary index without key fields is not a fault: it falls back to the RecordID.
            if (desc.KeyFieldNo(1) == 0) MakeDefaultPrimary(desc);
        }
        const std::string indexName = slot == 0 ? std::string(kPrimaryIndexContext) : desc.Name().str();
        TKeyFieldWalk walk;
        bool gap = false;
        const int32_t count = ListedKeyFields(desc, gap);
        for (int32_t k = 1; k <= count; ++k) {
            const int16_t fieldNo = desc.KeyFieldNo(k);
            const TFieldDefinition* def = FindKeyField(fields, fieldNo, indexName);
            // A null definition is a built-in field, which can always be a key.
            if (def != nullptr && def->FieldType() == fieldtype::Blob)
                RaiseTableError(ZELTRA_SEARCHCOLREQD, def->Name().view(), indexName);
            walk.FieldBytes += KeyFieldBytes(fieldNo, def);
            ++walk.FieldCount;
        }
        if (gap) RaiseTableError(ZELTRA_INVALIDIDXDESC, "0", indexName);
        // A key that need not be unique carries the record's ID at its end, which counts towards
        // its length. Fields with key sizes 20 and 4 take 21 + 5 = 26 bytes: that is the whole key
        // of a unique index, and 26 plus the suffix otherwise.
        walk.KeyLength = walk.FieldBytes + (desc.Unique() ? 0 : kRecordIDSuffixSize);
        // The same limit the index file verifies at every open: three of the
        // largest entries fit a page, suffix included.
        if (!IsValidKeyLength(walk, desc.NoKeyStatistics(), indexPageSize))
            RaiseTableError(ZELTRA_INVALIDKEY, {}, indexName);
        // Narrowed only after the length has been accepted.
        desc.SetKeyLength(static_cast<uint16_t>(walk.KeyLength));
        desc.SetKeyFieldCount(static_cast<uint8_t>(walk.FieldCount));
    }
    // Name, key length, compression and statistics are fixed for this index and overwrite what the
    // caller gave; only the list of fields is the caller's.
    TIndexDescriptor& text = indexes[kTextIndexSlot];
    const TIndexDescriptor defaults = DefaultTextIndexDesc();
    text.SetName(kTextIndexName);
    text.SetKeyLength(kTextIndexKeyLength);
    text.SetCompression(defaults.Compression());
    text.SetNoKeyStatistics(defaults.NoKeyStatistics());
    bool gap = false;
    const int32_t count = ListedKeyFields(text, gap);
    for (int32_t k = 1; k <= count; ++k) {
        const int16_t fieldNo = text.KeyFieldNo(k);
        // The built-in fields, whose numbers are negative, hold no text, so they are refused here
        // like unknown ones.
        const TFieldDefinition* def = fieldNo > 0 ? FindFieldByNumber(fields, fieldNo) : nullptr;
        if (def == nullptr) RaiseTableError(ZELTRA_INVALIDIDXDESC, std::to_string(fieldNo), kTextIndexName);
        if (!IsTextIndexable(*def)) RaiseTableError(ZELTRA_SEARCHCOLREQD, def->Name().view(), kTextIndexName);
    }
    if (gap) RaiseTableError(ZELTRA_INVALIDIDXDESC, "0", kTextIndexName);
    // The word keys of a record come from the counted fields only.
    text.SetKeyFieldCount(static_cast<uint8_t>(count));
}

// Picks a page size from the longest key. It runs on designs not checked yet, so it computes the
// storage sizes itself and fills in a missing primary key; both changes stay in the caller's
// records.
int32_t TDataCursor::GetDefaultIndexPageSize(std::span<TFieldDefinition> fields, uint8_t indexCount,
                                             TIndexSlots& indexes) const {
    for (TFieldDefinition& def : fields) CalcFieldStorageSize(def);
    int32_t largest = 0;
    // The count has not been verified at this point, so it is held to the largest number of
    // secondary indexes.
    for (int32_t slot = 0; slot <= std::min<int32_t>(indexCount, kMaxSecondaryIndexes); ++slot) {
        TIndexDescriptor& desc = indexes[slot];
        if (slot == 0 && desc.KeyFieldNo(1) == 0) {
            desc.SetUnique(true);
            MakeDefaultPrimary(desc);
        }
        // The primary index counts as unique whatever its flag says, as CheckIndexDefinitions will
        // make it so.
        int32_t bytes = slot == 0 || desc.Unique() ? 0 : kRecordIDSuffixSize;
        for (int32_t k = 1; k <= kMaxIndexKeyFields && desc.KeyFieldNo(k) != 0; ++k) {
            const int16_t fieldNo = desc.KeyFieldNo(k);
            const TFieldDefinition* def = FindKeyField(fields, fieldNo, {});
            bytes += KeyFieldBytes(fieldNo, def);
        }
        largest = std::max(largest, bytes);
    }
    // A unique index on fields with key sizes 200 and 60 needs 201 + 61 = 262 bytes and gets 8192.
    // Exactly 256 still gets 4096, and anything above 512 the largest page. No index length is
    // refused here; that is left to CheckIndexDefinitions.
    if (largest <= 256) return 4096;
    if (largest <= 512) return 8192;
    return kMaxIndexPageSize;
}

}  // namespace zeltra
