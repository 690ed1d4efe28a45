#pragma once
// The 512-byte header at the start of a table's data file, read and written
// in place at fixed little-endian offsets (see the accessors and the part all
// table file headers share, TTableFileHeader). It is never
// encrypted: it carries the encrypted flag and the password check value that
// decide how the rest is read. Every value is outside input; the data file
// checks them before it trusts them. Bytes 199 to 511 are reserved, 0.
#include <cstdint>
#include <span>

#include "engine/storage/files/table_file_header.h"
#include "engine/storage/tables/data_password.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataHeader : public TTableFileHeader {
public:
    static constexpr std::size_t kMaxDescriptionLength = 100;
    // Stored dates count from 1 January 0001 rather than 30 December 1899.
    static constexpr double kDateDelta = 693594.0;

    // Signed: a damaged head below 0 is told apart from a large one.
    int32_t FreeRecordHead() const { return Get<int32_t>(25); }
    void SetFreeRecordHead(int32_t value) { Set<int32_t>(25, value); }
    int32_t NextRecordNo() const { return Get<int32_t>(29); }
    void SetNextRecordNo(int32_t value) { Set<int32_t>(29, value); }
    // Record slots of the data file, deleted ones included.
    int32_t RecordSlotCount() const { return NextRecordNo() - 1; }
    uint32_t LastRecordID() const { return Get<uint32_t>(33); }
    void SetLastRecordID(uint32_t value) { Set<uint32_t>(33, value); }
    uint32_t LastAutoIncValue() const { return Get<uint32_t>(37); }
    void SetLastAutoIncValue(uint32_t value) { Set<uint32_t>(37, value); }
    uint32_t RecordCount() const { return Get<uint32_t>(41); }
    void SetRecordCount(uint32_t value) { Set<uint32_t>(41, value); }
    uint16_t RecordSize() const { return Get<uint16_t>(45); }
    void SetRecordSize(uint16_t value) { Set<uint16_t>(45, value); }
    uint16_t FieldCount() const { return Get<uint16_t>(47); }
    void SetFieldCount(uint16_t value) { Set<uint16_t>(47, value); }
    uint16_t BlobFieldCount() const { return Get<uint16_t>(49); }
    void SetBlobFieldCount(uint16_t value) { Set<uint16_t>(49, value); }
    uint32_t BlobBlockSize() const { return Get<uint32_t>(51); }
    void SetBlobBlockSize(uint32_t value) { Set<uint32_t>(51, value); }
    uint32_t LastBlobStamp() const { return Get<uint32_t>(55); }
    void SetLastBlobStamp(uint32_t value) { Set<uint32_t>(55, value); }
    uint32_t IndexPageSize() const { return Get<uint32_t>(59); }
    void SetIndexPageSize(uint32_t value) { Set<uint32_t>(59, value); }
    // As stored: the day count less kDateDelta.
    double StoredLastUpdated() const { return Get<double>(63); }
    void SetStoredLastUpdated(double value) { Set<double>(63, value); }
    // Days since 30 December 1899, the time of day as the fraction.
    double LastUpdated() const { return StoredLastUpdated() + kDateDelta; }
    rtl::ShortString Description() const {
        return rtl::LoadShortString(std::span<const uint8_t>(bytes).subspan(71, kMaxDescriptionLength + 1));
    }
    void SetDescription(std::string_view text) {
        rtl::StoreShortString(std::span<uint8_t>(bytes).subspan(71, kMaxDescriptionLength + 1), text);
    }
    bool Encrypted() const { return bytes[172] != 0; }
    void SetEncrypted(bool value) { bytes[172] = value ? 1 : 0; }
    TPasswordCheckValue CheckValue() const { return GetBytes<16>(173); }
    void SetCheckValue(const TPasswordCheckValue& value) { SetBytes(173, value); }
    uint32_t LocaleID() const { return Get<uint32_t>(189); }
    void SetLocaleID(uint32_t value) { Set<uint32_t>(189, value); }
    uint16_t UserMajorVersion() const { return Get<uint16_t>(193); }
    void SetUserMajorVersion(uint16_t value) { Set<uint16_t>(193, value); }
    uint16_t UserMinorVersion() const { return Get<uint16_t>(195); }
    void SetUserMinorVersion(uint16_t value) { Set<uint16_t>(195, value); }
    // Whether the write that stored the header followed a change.
    bool ChangedFlag() const { return bytes[197] != 0; }
    void SetChangedFlag(bool value) { bytes[197] = value ? 1 : 0; }
    // Set by a writer before it first writes the table's journal, in a byte
    // that was reserved and 0 before: a reader that opened the table while
    // there was no journal learns of one from the header it reads at every
    // read lock anyway, and looks the file up only then.
    static constexpr int64_t kJournalMadeOffset = 198;
    bool JournalMade() const { return bytes[kJournalMadeOffset] != 0; }
    void SetJournalMade() { bytes[kJournalMadeOffset] = 1; }
};

static_assert(sizeof(TDataHeader) == TDataHeader::kSize);

}  // namespace zeltra
