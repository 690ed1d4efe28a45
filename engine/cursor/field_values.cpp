// Field values of record images: reading and writing them by the cursor's
// list or the table's, the engine's string rules on writing, the computed
// fields evaluated after every change, and the lookups of definitions.
//
// A string field's value area holds its storage size: the declared number
// of characters and a terminator, so a full value keeps every character it
// was declared with. Pseudo fields (RecordID, RecordHash) stand in the record
// header without a null byte and are never written here.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/foundation/values/column_text.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "platform/os/locale_text.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra {
namespace {

// Apart from the lookups, so that they stay small enough to be inlined where
// a walk reads every field of every record.
[[noreturn, gnu::cold, gnu::noinline]] void RaiseNoSuchField(const TDataCursor& cursor, int16_t fieldNo) {
    cursor.RaiseTableError(ZELTRA_OUTOFRANGE, std::to_string(fieldNo));
}

// Copies a field's value out of a record. A walk reads every field of every
// record, and most are numbers and dates of a fixed width: those are copied
// inline, without a call into the library's copy.
void CopyFieldValue(uint8_t* dest, const uint8_t* value, uint16_t size) {
    switch (size) {
        case 1:
            *dest = *value;
            return;
        case 2:
            std::memcpy(dest, value, 2);
            return;
        case 4:
            std::memcpy(dest, value, 4);
            return;
        case 8:
            std::memcpy(dest, value, 8);
            return;
        default:
            std::memcpy(dest, value, size);
    }
}

}  // namespace

// A computed field's expression is evaluated against the record alone: it
// links to no full-text index, source table or sub-query. Its columns are
// read through the cursor.
struct TComputedFieldReader final : TExpressionContext {
    explicit TComputedFieldReader(TDataCursor& cursor) : Cursor(cursor) {}
    std::optional<bool> TextSearch(const TExpToken&, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<int32_t> TextOccurs(const TExpToken&, std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::optional<int32_t> LastAutoIncValue(const TExpToken&) override { return std::nullopt; }
    int64_t SubQueryRecordCount(TExpToken&) override { return 0; }
    std::optional<rtl::ShortString> ColumnTableName(const TExpToken&) override { return std::nullopt; }
    static void Fetch(TExpressionContext* context, const uint8_t* record, TExpToken& column) {
        static_cast<TComputedFieldReader*>(context)->Cursor.ReadFieldForExpression(record, column);
    }
    // Every record read asks for its computed fields, and most tables have
    // none: the evaluation is out of line, so that the question costs no frame.
    [[gnu::noinline]] static void Calculate(TDataCursor& cursor, uint8_t* record) {
        TComputedFieldReader reader(cursor);
        const TEvaluation evaluation{.Record = record,
                                     .Context = &reader,
                                     .Locale = static_cast<int32_t>(cursor.localeID_),
                                     .FetchColumn = &TComputedFieldReader::Fetch};
        for (std::size_t n = 0; n < cursor.computedExpressions_.size() && n < cursor.fieldDefs_.size(); ++n) {
            TExpToken* tree = cursor.computedExpressions_[n].get();
            if (tree == nullptr) continue;
            EvaluateExpression(*tree, evaluation);
            const TFieldDefinition& def = cursor.fieldDefs_[n];
            // Strings pass through the same rules as any write; the value area
            // keeps its own size whatever the result's.
            std::vector<uint8_t> result(std::max<std::size_t>(def.StorageSize(), 8), 0);
            const std::span<const uint8_t> bytes = tree->ValueBytes();
            std::copy_n(bytes.begin(), std::min(bytes.size(), result.size()), result.begin());
            cursor.WriteFieldValue(def, record, false, tree->IsNull ? nullptr : result.data());
        }
    }
    TDataCursor& Cursor;
};

// ---- Reading ---------------------------------------------------------------------------------

void TDataCursor::GetFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull, uint8_t* dest) {
    const TFieldDefinition& def = GetFieldDef(fieldNo);
    isNull = record[def.Offset()] == 0;
    if (dest == nullptr) return;
    CopyFieldValue(dest, record + def.Offset() + 1, def.FieldType() == fieldtype::Blob ? 4 : def.StorageSize());
}

void TDataCursor::GetTableFieldValue(int16_t fieldNo, const uint8_t* record, bool& isNull,
                                     uint8_t* dest) const {
    const TFieldDefinition* def = GetTableFieldDef(fieldNo);
    if (def == nullptr) RaiseTableError(ZELTRA_OUTOFRANGE, std::to_string(fieldNo));
    const TStoredFieldValue stored = StoredFieldValue(*def, fieldNo, record);
    isNull = stored.IsNull;
    if (dest == nullptr) return;
    CopyFieldValue(dest, stored.Value, def->FieldType() == fieldtype::Blob ? 4 : def->StorageSize());
}

// ---- Writing ---------------------------------------------------------------------------------

void TDataCursor::SetFieldValue(int16_t fieldNo, uint8_t* record, bool blobFlag, bool force,
                                const uint8_t* source) {
    const TFieldDefinition& def = GetFieldDef(fieldNo);
    if (def.FieldNumber() < 0 || (def.Calculated() && !force)) return;
    WriteFieldValue(def, record, blobFlag, source);
    if (!def.Calculated()) CalculateFields(record);
}

void TDataCursor::SetTableFieldValue(int16_t fieldNo, uint8_t* record, bool blobFlag, const uint8_t* source) {
    if (fieldNo < 0) return;
    const TFieldDefinition* def = GetTableFieldDef(fieldNo);
    if (def == nullptr) RaiseTableError(ZELTRA_OUTOFRANGE, std::to_string(fieldNo));
    SetTableFieldValue(*def, record, blobFlag, source);
}

void TDataCursor::SetTableFieldValue(const TFieldDefinition& def, uint8_t* record, bool blobFlag,
                                     const uint8_t* source) {
    WriteFieldValue(def, record, blobFlag, source);
    CalculateFields(record);
}

void TDataCursor::WriteFieldValue(const TFieldDefinition& def, uint8_t* record, bool blobFlag,
                                  const uint8_t* source) {
    uint8_t& flag = record[def.Offset()];
    uint8_t* value = record + def.Offset() + 1;
    const uint16_t size = def.StorageSize();
    if (def.FieldType() == fieldtype::Blob) {
        if (source == nullptr) {
            // The reference stays: the value's chain belongs to the slot.
            flag = 0;
            return;
        }
        std::memcpy(value, source, 4);
        int32_t reference = 0;
        std::memcpy(&reference, value, 4);
        if (reference < 0) flag = blobFlag ? 0 : 1;
        return;
    }
    if (source == nullptr) {
        std::fill_n(value, size, uint8_t{0});
        flag = 0;
        return;
    }
    if (def.FieldType() != fieldtype::String) {
        std::memcpy(value, source, size);
        if (def.FieldType() == fieldtype::Boolean) {
            const bool truth = value[0] != 0 || value[1] != 0;
            value[0] = truth ? 1 : 0;
            value[1] = 0;
        }
        flag = 1;
        return;
    }
    // The storage size leaves room for the terminator after the last character.
    std::fill_n(value, size, uint8_t{0});
    std::memcpy(value, source, KeptTextLength(def, source));
    auto* chars = reinterpret_cast<char*>(value);
    if (def.CharCase() == kUpperCase) os::LocaleUpperCase(localeID_, chars);
    if (def.CharCase() == kLowerCase) os::LocaleLowerCase(localeID_, chars);
    flag = value[0] != 0 ? 1 : 0;
}

// ---- Computed fields ---------------------------------------------------------------------------

void TDataCursor::SetComputedExpression(int16_t fieldNo, ExpressionHolder tree) {
    GetFieldDefAt(fieldNo);
    if (computedExpressions_.size() < fieldDefs_.size()) computedExpressions_.resize(fieldDefs_.size());
    computedExpressions_[static_cast<std::size_t>(fieldNo - 1)] = std::move(tree);
}

const TExpToken* TDataCursor::ComputedExpression(int16_t fieldNo) const {
    const auto index = static_cast<std::size_t>(fieldNo - 1);
    return fieldNo >= 1 && index < computedExpressions_.size() ? computedExpressions_[index].get() : nullptr;
}

void TDataCursor::CalculateFields(uint8_t* record) {
    if (!hasComputedFields_ || calculating_) return;
    TComputedFieldReader::Calculate(*this, record);
}

void TDataCursor::ReadFieldForExpression(const uint8_t* record, TExpToken& token) {
    // A join reads its outer columns again for every outer row: the node keeps its field.
    const TFieldDefinition* def = ColumnFieldDef(token);
    if (def == nullptr) RaiseTableError(ZELTRA_OUTOFRANGE, token.ColumnName.view());
    const bool saved = std::exchange(calculating_, true);
    struct TRestore {
        bool& flag;
        bool value;
        ~TRestore() { flag = value; }
    } restore{calculating_, saved};
    const auto [isNull, value] = StoredFieldValue(*def, token.FieldNo, record);
    token.IsNull = isNull;
    if (def->FieldType() == fieldtype::Blob)
        return ReadBlobIntoToken(*def, {const_cast<uint8_t*>(record), recordSize_}, token);
    if (def->FieldType() == fieldtype::String) {
        const std::size_t length = strnlen(reinterpret_cast<const char*>(value), def->StorageSize() - 1u);
        token.SetDataSize(static_cast<uint32_t>(length + 1));
        std::memcpy(token.Value(), value, length);
        token.Value()[length] = 0;
        return;
    }
    token.SetDataSize(def->StorageSize());
    std::memcpy(token.Value(), value, def->StorageSize());
}

// ---- Definitions -------------------------------------------------------------------------------------

const TFieldDefinition& TDataCursor::GetFieldDef(int16_t fieldNo) const {
    if (Restructuring) {
        for (const TFieldDefinition& def : fieldDefs_) {
            if (def.FieldNumber() == fieldNo) return def;
        }
        RaiseNoSuchField(*this, fieldNo);
    }
    return GetFieldDefAt(fieldNo);
}

const TFieldDefinition& TDataCursor::GetFieldDefAt(int16_t index) const {
    if (index < 1 || index > static_cast<int32_t>(fieldDefs_.size())) RaiseNoSuchField(*this, index);
    return fieldDefs_[static_cast<std::size_t>(index - 1)];
}

const TFieldDefinition* TDataCursor::GetTableFieldDefAt(int16_t index) const {
    return table_->DataFile().GetFieldDef(index);
}

const TFieldDefinition& TDataCursor::FindFieldDef(std::string_view name) const {
    for (const TFieldDefinition& def : fieldDefs_) {
        if (rtl::AnsiSameText(def.Name().view(), name)) return def;
    }
    RaiseTableError(ZELTRA_OUTOFRANGE, name);
}

bool TDataCursor::FieldExists(std::string_view name) const {
    return std::any_of(fieldDefs_.begin(), fieldDefs_.end(), [&](const TFieldDefinition& def) {
        return rtl::AnsiSameText(def.Name().view(), name);
    });
}

const TFieldDefinition* TDataCursor::FindTableFieldDef(std::string_view name) const {
    const TFieldDefinition& def = FindFieldDef(name);
    if (def.Calculated() || def.OriginFieldNumber() == 0) return nullptr;
    return table_->DataFile().FindFieldDefByNumber(def.OriginFieldNumber());
}

const TFieldDefinition* TDataCursor::FindStoredFieldDef(std::string_view name) const {
    return table_->DataFile().FindFieldDefByName(name);
}

int16_t TDataCursor::GetStoredFieldNumber(std::string_view name) const {
    const TFieldDefinition* def = FindStoredFieldDef(name);
    return def == nullptr ? 0 : def->FieldNumber();
}

const TIndexDescriptor& TDataCursor::GetIndexDesc(uint8_t indexNo) const {
    return table_->IndexFile().GetIndexDesc(indexNo);
}

void TDataCursor::SetFieldDefInfo(int16_t fieldNo, const TFieldDefinition& def) {
    table_->DataFile().UpdateFieldDefInfo(fieldNo, def);
}

}  // namespace zeltra
