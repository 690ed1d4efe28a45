#pragma once
// The 768-byte index descriptor: the definition of one index, the same bytes
// in memory, in the index file and in the replies of remote opens. Slot 0 of
// a table holds the primary index, slots 1 to 30 the secondary indexes and
// slot 31 the full-text index.
//
// Key length counts every byte of a key: per key field a null flag and the
// field's key bytes, and in an index that is not unique the 4-byte RecordID
// suffix that makes every key distinct.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/rtl/endian.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

inline constexpr int32_t kIndexSlotCount = 32;
inline constexpr int32_t kPrimaryIndexSlot = 0;
inline constexpr int32_t kMaxSecondaryIndexes = 30;
inline constexpr int32_t kTextIndexSlot = 31;
inline constexpr int32_t kMaxIndexKeyFields = 128;
inline constexpr std::size_t kMaxIndexNameLength = 60;
// The longest key a key buffer holds, suffix included.
inline constexpr int32_t kMaxKeyLength = 4106;
inline constexpr int32_t kRecordIDSuffixSize = 4;

inline constexpr int16_t kRecordIDFieldNo = -1;
inline constexpr int16_t kRecordHashFieldNo = -2;
// Bytes a built-in field takes in a key, null flag included.
inline constexpr int32_t kRecordIDKeyBytes = 5;
inline constexpr int32_t kRecordHashKeyBytes = 17;

inline constexpr std::string_view kTextIndexName = "Sys Text";
inline constexpr uint16_t kTextIndexKeyLength = 68;

namespace keycompression {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t DupByte = 1;    // leading bytes shared with the previous key dropped
inline constexpr uint8_t TrailByte = 2;  // trailing zero bytes dropped
inline constexpr uint8_t Full = 3;       // both
}  // namespace keycompression

class TIndexDescriptor {
public:
    static constexpr std::size_t kSize = 768;

    std::array<uint8_t, kSize> bytes{};

    // Length-prefixed; a damaged length byte may claim up to 255 characters.
    rtl::ShortString Name() const;
    // Cut to 60 characters; the rest of the name field is zeroed.
    void SetName(std::string_view name);
    uint16_t KeyLength() const { return rtl::LoadLE<uint16_t>(&bytes[kKeyLengthOffset]); }
    void SetKeyLength(uint16_t length) { rtl::StoreLE<uint16_t>(&bytes[kKeyLengthOffset], length); }
    bool Descending() const { return bytes[kDescendingOffset] != 0; }
    void SetDescending(bool value) { bytes[kDescendingOffset] = value ? 1 : 0; }
    bool CaseInsensitive() const { return bytes[kCaseInsensitiveOffset] != 0; }
    void SetCaseInsensitive(bool value) { bytes[kCaseInsensitiveOffset] = value ? 1 : 0; }
    bool Unique() const { return bytes[kUniqueOffset] != 0; }
    void SetUnique(bool value) { bytes[kUniqueOffset] = value ? 1 : 0; }
    // One of keycompression; a damaged descriptor may hold any byte.
    uint8_t Compression() const { return bytes[kCompressionOffset]; }
    void SetCompression(uint8_t mode) { bytes[kCompressionOffset] = mode; }
    uint8_t KeyFieldCount() const { return bytes[kFieldCountOffset]; }
    void SetKeyFieldCount(uint8_t count) { bytes[kFieldCountOffset] = count; }
    // Key fields are numbered from 1 to 128.
    bool FieldDescending(int32_t k) const { return bytes[kFieldDescendingOffset + k - 1] != 0; }
    void SetFieldDescending(int32_t k, bool value) { bytes[kFieldDescendingOffset + k - 1] = value ? 1 : 0; }
    // The table's field number of key field k: 1-based, -1 RecordID, -2 RecordHash, 0 ends the list.
    int16_t KeyFieldNo(int32_t k) const { return rtl::LoadLE<int16_t>(&bytes[FieldNoOffset(k)]); }
    void SetKeyFieldNo(int32_t k, int16_t fieldNo) {
        rtl::StoreLE<int16_t>(&bytes[FieldNoOffset(k)], fieldNo);
    }
    bool NoKeyStatistics() const { return bytes[kNoKeyStatisticsOffset] != 0; }
    void SetNoKeyStatistics(bool value) { bytes[kNoKeyStatisticsOffset] = value ? 1 : 0; }
    uint8_t RebuildMark() const { return bytes[kRebuildMarkOffset]; }
    void SetRebuildMark(uint8_t mark) { bytes[kRebuildMarkOffset] = mark; }
    bool RemovalMark() const { return bytes[kRemovalMarkOffset] != 0; }
    void SetRemovalMark(bool value) { bytes[kRemovalMarkOffset] = value ? 1 : 0; }

    // Takes what defines an index from Source: name, key length, the flags,
    // compression, key fields and their order; the rebuild mark and the
    // reserved tail are cleared, the removal mark stays.
    void TakeDefinition(const TIndexDescriptor& source);
    // Only the name, the key field numbers and their descending flags.
    void TakeNameAndFields(const TIndexDescriptor& source);
    // Key field k is dropped; the later numbers move up and the last place
    // becomes 0. The descending flags stay where they are.
    void RemoveKeyFieldNo(int32_t k);

    friend bool operator==(const TIndexDescriptor&, const TIndexDescriptor&) = default;

private:
    static constexpr std::size_t kNameFieldSize = 61;
    static constexpr std::size_t kKeyLengthOffset = 61;
    static constexpr std::size_t kDescendingOffset = 126;
    static constexpr std::size_t kCaseInsensitiveOffset = 127;
    static constexpr std::size_t kUniqueOffset = 128;
    static constexpr std::size_t kCompressionOffset = 129;
    static constexpr std::size_t kFieldCountOffset = 130;
    static constexpr std::size_t kFieldDescendingOffset = 131;
    static constexpr std::size_t kFieldNoOffset = 259;
    static constexpr std::size_t kNoKeyStatisticsOffset = 515;
    static constexpr std::size_t kRebuildMarkOffset = 516;
    static constexpr std::size_t kRemovalMarkOffset = 517;
    static constexpr std::size_t kReservedTailOffset = 518;

    static constexpr std::size_t FieldNoOffset(int32_t k) {
        return kFieldNoOffset + 2 * static_cast<std::size_t>(k - 1);
    }
};
static_assert(sizeof(TIndexDescriptor) == TIndexDescriptor::kSize);

// A table without a primary key of its own: unnamed, unique, keyed on RecordID.
TIndexDescriptor DefaultPrimaryIndexDesc();
// The full-text index before its text fields are listed.
TIndexDescriptor DefaultTextIndexDesc();
bool IsDefaultPrimaryIndex(const TIndexDescriptor& desc);

// A stored field of the table as an index key sees it.
struct TIndexKeyField {
    rtl::ShortString Name;
    uint8_t FieldType = 0;
    uint8_t SubType = 0;
    uint16_t KeySize = 0;  // bytes of the value in a key, without the null flag
};

// The table's stored fields, looked up by field number.
class IIndexFieldLookup {
public:
    virtual ~IIndexFieldLookup() = default;
    // None when the number names no stored field or one beyond the field count.
    virtual std::optional<TIndexKeyField> FindStoredField(int16_t fieldNo) const = 0;
};

// The key that a descriptor's fields give.
struct TKeyFieldWalk {
    int32_t FieldBytes = 0;  // the fields' null flags and key bytes
    int32_t FieldCount = 0;  // the fields walked
    int32_t KeyLength = 0;   // FieldBytes, plus the RecordID suffix when not unique
};
// Walks the field numbers from the first until a 0, a number that names
// neither a stored field nor RecordID or RecordHash, or the 128th place.
TKeyFieldWalk WalkKeyFields(const TIndexDescriptor& desc, const IIndexFieldLookup& fields);

// Whether an index can hold such keys in pages of this size: some field
// bytes, at most kMaxKeyLength bytes with the suffix, and at least three of
// the index's largest entries in every kind of page.
bool IsValidKeyLength(const TKeyFieldWalk& walk, bool noKeyStatistics, int32_t pageSize);

}  // namespace zeltra
