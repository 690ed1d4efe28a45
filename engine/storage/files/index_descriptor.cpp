/*
 * Copies index definitions between descriptor images, builds the two built-in ones and works out
 * the key length that a field list gives. The Take methods move field lists as raw bytes at fixed
 * offsets, without interpreting them. WalkKeyFields turns a descriptor's field numbers into a
 * TKeyFieldWalk, which IsValidKeyLength measures against the page size; neither writes to the
 * descriptor.
 */
#include "engine/storage/files/index_descriptor.h"

#include <algorithm>

#include "engine/storage/files/index_page_layout.h"

namespace zeltra {

rtl::ShortString TIndexDescriptor::Name() const {
    return rtl::LoadShortString(bytes);
}

void TIndexDescriptor::SetName(std::string_view name) {
    rtl::StoreShortString(std::span(bytes).first(kNameFieldSize), name);
}

void TIndexDescriptor::TakeNameAndFields(const TIndexDescriptor& source) {
    SetName(source.Name().view());
    std::copy_n(source.bytes.begin() + kFieldDescendingOffset, kMaxIndexKeyFields,
                bytes.begin() + kFieldDescendingOffset);
    // Two bytes per field number: 256 bytes from offset 259, ending just before the statistics
    // flag at 515.
    std::copy_n(source.bytes.begin() + kFieldNoOffset, 2 * kMaxIndexKeyFields,
                bytes.begin() + kFieldNoOffset);
}

void TIndexDescriptor::TakeDefinition(const TIndexDescriptor& source) {
    TakeNameAndFields(source);
    SetKeyLength(source.KeyLength());
    SetDescending(source.Descending());
    SetCaseInsensitive(source.CaseInsensitive());
    SetUnique(source.Unique());
    SetCompression(source.Compression());
    SetNoKeyStatistics(source.NoKeyStatistics());
    SetKeyFieldCount(source.KeyFieldCount());
    SetRebuildMark(0);
    std::fill(bytes.begin() + kReservedTailOffset, bytes.end(), uint8_t{0});
}

// With field numbers 4, 7, 9 and k = 2 the list becomes 4, 9, 0. The field count and key length
// are left to the caller.
void TIndexDescriptor::RemoveKeyFieldNo(int32_t k) {
    for (int32_t place = k; place < kMaxIndexKeyFields; ++place) SetKeyFieldNo(place, KeyFieldNo(place + 1));
    SetKeyFieldNo(kMaxIndexKeyFields, 0);
}

TIndexDescriptor DefaultPrimaryIndexDesc() {
    TIndexDescriptor desc;
    desc.SetKeyLength(kRecordIDKeyBytes);
    desc.SetUnique(true);
    desc.SetKeyFieldCount(1);
    desc.SetKeyFieldNo(1, kRecordIDFieldNo);
    return desc;
}

TIndexDescriptor DefaultTextIndexDesc() {
    TIndexDescriptor desc;
    desc.SetName(kTextIndexName);
    desc.SetKeyLength(kTextIndexKeyLength);
    desc.SetCompression(keycompression::Full);
    desc.SetNoKeyStatistics(true);
    return desc;
}

bool IsDefaultPrimaryIndex(const TIndexDescriptor& desc) {
    return desc.KeyFieldNo(1) == kRecordIDFieldNo;
}

namespace {

// Bytes of key field fieldNo, null flag included; 0 when it names no field a key can hold.
int32_t KeyFieldBytes(int16_t fieldNo, const IIndexFieldLookup& fields) {
    if (fieldNo == kRecordIDFieldNo) return kRecordIDKeyBytes;
    if (fieldNo == kRecordHashFieldNo) return kRecordHashKeyBytes;
    if (fieldNo == 0) return 0;
    std::optional<TIndexKeyField> field = fields.FindStoredField(fieldNo);
    return field ? field->KeySize + 1 : 0;
}

}  // namespace

// A non-unique index on RecordHash and a stored field of KeySize 20 gives 17 + 21 = 38 field bytes
// and a KeyLength of 42; a unique one stays at 38.
TKeyFieldWalk WalkKeyFields(const TIndexDescriptor& desc, const IIndexFieldLookup& fields) {
    TKeyFieldWalk walk;
    for (int32_t k = 1; k <= kMaxIndexKeyFields; ++k) {
        const int32_t bytes = KeyFieldBytes(desc.KeyFieldNo(k), fields);
        if (bytes == 0) break;
        walk.FieldBytes += bytes;
        ++walk.FieldCount;
    }
    walk.KeyLength = walk.FieldBytes + (desc.Unique() ? 0 : kRecordIDSuffixSize);
    return walk;
}

// FieldBytes is tested apart from KeyLength because a non-unique walk that stopped at its first
// place still has a KeyLength of 4, the suffix alone.
bool IsValidKeyLength(const TKeyFieldWalk& walk, bool noKeyStatistics, int32_t pageSize) {
    const int32_t payload = pageSize - kPageHeaderSize;
    return walk.FieldBytes >= 1 && walk.KeyLength <= kMaxKeyLength &&
           3 * (walk.KeyLength + LargestEntryOverhead(noKeyStatistics)) <= payload;
}

}  // namespace zeltra
