// The full-text entries of one record: the word keys of every text-indexed
// field (the key fields of slot 31, in slot order), kept as the record is
// appended, modified, deleted, rebuilt and verified.
//
// A string field's text is its value in the record image. A memo field's
// text is in the cursor's open values of that field: a post changes a memo
// through an open value, so the value's data is its new text and the copy
// kept when it was opened its old text; a memo the post did not change has
// no modified value and keeps its keys. Rebuilding and verifying open each
// memo from the record for the call.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record_image.h"
#include "engine/storage/fulltext/text_index_scope.h"
#include "engine/storage/storage_cursor.h"

namespace zeltra {
namespace {

std::string_view TextOf(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

bool TStorageCursor::IsTextIndexedField(int16_t fieldNo) {
    const TIndexDescriptor& desc = Index().GetIndexDesc(kTextIndexSlot);
    for (int32_t k = 1; k <= kMaxIndexKeyFields; ++k) {
        const int16_t keyFieldNo = desc.KeyFieldNo(k);
        if (keyFieldNo == 0) return false;
        if (keyFieldNo == fieldNo) return true;
    }
    return false;
}

struct TStorageCursor::TTextField {
    const TKeyField& Key;
    bool IsMemo() const { return Key.FieldType == fieldtype::Blob; }
};

template <typename Visit>
bool TStorageCursor::ForEachTextField(Visit&& visit) {
    // Most tables have no full-text index: every write passes here.
    if (Index().GetIndexDesc(kTextIndexSlot).KeyFieldCount() == 0) return true;
    TTextIndexScope scope(*this);
    for (int32_t k = 0; k < layout_->FieldCount; ++k) {
        const TKeyField& field = layout_->Fields[static_cast<std::size_t>(k)];
        // Only strings and memos have words: another type in slot 31 is a damaged descriptor.
        if (field.FieldType != fieldtype::String && field.FieldType != fieldtype::Blob) RaiseIndexCorrupt();
        if (!visit(TTextField{field})) return false;
    }
    return true;
}

std::optional<std::string> TStorageCursor::StringFieldText(const TKeyField& field,
                                                           std::span<const uint8_t> record) const {
    const std::size_t size = field.Def->StorageSize();
    std::vector<uint8_t> value(std::max<std::size_t>(size, 8), 0);
    bool isNull = true;
    GetTableFieldValue(field.FieldNo, record.data(), isNull, value.data());
    if (isNull) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(value.data());
    return std::string(text, strnlen(text, size));
}

std::vector<const TBlobBuffer*> TStorageCursor::ModifiedBlobsOf(int16_t fieldNo) const {
    std::vector<const TBlobBuffer*> found;
    for (const auto& buffer : blobBuffers_)
        if (buffer->Modified() && buffer->FieldDef().FieldNumber() == fieldNo) found.push_back(buffer.get());
    return found;
}

template <typename Use>
bool TStorageCursor::WithMemoText(int16_t fieldNo, std::span<uint8_t> record, Use&& use) {
    const int32_t size = OpenBlob(fieldNo, record, {.Mode = TBlobMode::ReadWrite, .Temporary = true});
    bool result = true;
    try {
        if (size > 0) {
            std::string text(static_cast<std::size_t>(size), '\0');
            GetBlob(fieldNo, record, true, 0, {reinterpret_cast<uint8_t*>(text.data()), text.size()});
            result = use(std::string_view(text));
        }
    } catch (...) {
        FreeBlob(fieldNo, record, true);
        throw;
    }
    FreeBlob(fieldNo, record, true);
    return result;
}

namespace {

TWordKeyOwner OwnerOf(const TKeyField& field, std::span<const uint8_t> record) {
    return {.FieldNo = field.FieldNo,
            .FieldName = field.Def->Name(),
            .RecordNo = RecordLink(record),
            .RecordID = RecordIDOf(record)};
}

}  // namespace

void TStorageCursor::AddTextIndexEntries(std::span<const uint8_t> record) {
    ForEachTextField([&](const TTextField& field) {
        const TWordKeyOwner owner = OwnerOf(field.Key, record);
        if (field.IsMemo()) {
            for (const TBlobBuffer* buffer : ModifiedBlobsOf(field.Key.FieldNo))
                AddWordKeys(owner, TextOf(buffer->Data()));
        } else if (const auto text = StringFieldText(field.Key, record)) {
            AddWordKeys(owner, *text);
        }
        return true;
    });
}

bool TStorageCursor::UpdateTextIndexEntries(std::span<const uint8_t> newRecord,
                                            std::span<const uint8_t> oldRecord) {
    bool replaced = false;
    ForEachTextField([&](const TTextField& field) {
        TWordKeyOwner owner = OwnerOf(field.Key, newRecord);
        owner.RecordNo = RecordLink(oldRecord);
        const uint32_t oldRecordID = RecordIDOf(oldRecord);
        if (field.IsMemo()) {
            for (const TBlobBuffer* buffer : ModifiedBlobsOf(field.Key.FieldNo))
                replaced =
                    ReplaceWordKeys(owner, oldRecordID, TextOf(buffer->Previous()), TextOf(buffer->Data()));
            return true;
        }
        const auto oldText = StringFieldText(field.Key, oldRecord);
        const auto newText = StringFieldText(field.Key, newRecord);
        if (oldText || newText)
            replaced = ReplaceWordKeys(owner, oldRecordID, oldText.value_or(""), newText.value_or(""));
        return true;
    });
    return replaced;
}

void TStorageCursor::DeleteTextIndexEntries(std::span<const uint8_t> record) {
    ForEachTextField([&](const TTextField& field) {
        const TWordKeyOwner owner = OwnerOf(field.Key, record);
        if (field.IsMemo()) {
            for (const TBlobBuffer* buffer : ModifiedBlobsOf(field.Key.FieldNo))
                DeleteWordKeys(owner, TextOf(buffer->Previous()));
        } else if (const auto text = StringFieldText(field.Key, record)) {
            DeleteWordKeys(owner, *text);
        }
        return true;
    });
}

void TStorageCursor::RebuildTextIndexEntries(std::span<uint8_t> record) {
    ForEachTextField([&](const TTextField& field) {
        const TWordKeyOwner owner = OwnerOf(field.Key, record);
        if (field.IsMemo()) {
            return WithMemoText(field.Key.FieldNo, record, [&](std::string_view text) {
                AddWordKeys(owner, text);
                return true;
            });
        }
        if (const auto text = StringFieldText(field.Key, record)) AddWordKeys(owner, *text);
        return true;
    });
}

bool TStorageCursor::VerifyTextIndexEntries(std::span<uint8_t> record) {
    return ForEachTextField([&](const TTextField& field) {
        const TWordKeyOwner owner = OwnerOf(field.Key, record);
        if (field.IsMemo())
            return WithMemoText(field.Key.FieldNo, record,
                                [&](std::string_view text) { return CheckWordKeys(owner, text); });
        const auto text = StringFieldText(field.Key, record);
        return !text || CheckWordKeys(owner, *text);
    });
}

}  // namespace zeltra
