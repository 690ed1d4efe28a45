#pragma once
// The cached image of one record slot of a data file. Every image starts with
// a 25-byte record header, followed per stored field by a null byte and the
// value, and zero padding up to the record size:
//
//   0 status: 1 deleted (the slot is free), 0 active, 3 active and appended to
//     a linked copy of a table
//   1 link: in a deleted record the next slot of the free-record chain (0 at
//     its end); 0 on disk in an active one
//   5 RecordID
//   9 RecordHash (16 bytes)
//
// The cache holds clear images: an encrypted table's records are decrypted as
// they are read and encrypted on their way out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/files/buffer.h"
#include "engine/foundation/values/field_types.h"

namespace zeltra {

class TDataFile;

class TRecord : public TBuffer {
public:
    static constexpr int32_t kHeaderSize = 25;
    // The header: status, free link, RecordID, then the RecordHash.
    static constexpr std::size_t kRecordIDOffset = 5;
    static constexpr std::size_t kRecordHashOffset = 9;
    static constexpr uint8_t kActive = 0;
    static constexpr uint8_t kDeleted = 1;
    static constexpr uint8_t kLinkedCopyActive = 3;

    explicit TRecord(TDataFile& file, TBufferRoom room = {});

    void ReadFrom(const uint8_t* image) override;
    void TakeIn(int32_t indexNo, const uint8_t* image) override;
    void MakeImage(uint8_t* image) const override;

    // Every setter but PutFreeLink marks the record modified.
    uint8_t GetStatus() const { return Data()[0]; }
    void SetStatus(uint8_t status);
    bool IsDeleted() const { return IsDeletedStatus(GetStatus()); }
    // One rule for every reader: a slot is free only with status 1, and any
    // other status byte (0 as written, 3 by a linked copy, anything a damage
    // left) is a record that verification counts and every order shows.
    static bool IsDeletedStatus(uint8_t status) { return status == kDeleted; }
    // The next slot of the free-record chain; 0 unless the record is deleted.
    int32_t GetFreeLink() const;
    void SetFreeLink(int32_t recordNo);
    // Sets the link word without marking the record modified: cursors keep a
    // record's own slot number there in memory.
    void PutFreeLink(int32_t recordNo);
    uint32_t GetRecordID() const;
    void SetRecordID(uint32_t value);
    TMD5Digest GetRecordHash() const;
    void SetRecordHash(const TMD5Digest& hash);

private:
    // The bytes a transfer moves: the record size, never more than this buffer holds.
    int32_t ImageSize() const;

    TDataFile& file_;
};

// A stored field in a record image: its value follows its NULL flag byte
// (0 is NULL), except RecordID's and RecordHash's (negative numbers), which
// have no flag and are never NULL.
struct TStoredFieldValue {
    bool IsNull;
    const uint8_t* Value;
};
inline TStoredFieldValue StoredFieldValue(const TFieldDefinition& def, int16_t fieldNo,
                                          const uint8_t* record) {
    const uint8_t* at = record + def.Offset();
    if (fieldNo < 0) return {false, at};
    return {*at == 0, at + 1};
}

// The RecordHash of an image: the MD5 digest of its bytes after the record
// header up to the stored record size. With OnlyPlainFields just the null
// bytes and values of the fields that are neither computed, hidden nor BLOBs
// count (copied into Scratch, of the record size), so that rewriting a BLOB
// or a hidden column never changes a record's hash. Image and Scratch hold
// at least RecordSize bytes.
TMD5Digest RecordImageHash(std::span<const uint8_t> image, std::size_t recordSize,
                           std::span<const TFieldDefinition> fields, bool onlyPlainFields,
                           std::span<uint8_t> scratch);
// Where the fields that count for OnlyPlainFields end when they lie end to
// end from the record header, as a result table's do; 0 when another field
// or a gap comes between them. It depends on the field list alone, so a
// holder of an unchanged list may work it out once for all its images.
std::size_t EndOfAdjoiningHashedFields(std::span<const TFieldDefinition> fields);
// RecordImageHash told where the counted bytes end: RecordSize when every
// byte counts, otherwise the list's EndOfAdjoiningHashedFields.
TMD5Digest RecordImageHashToEnd(std::span<const uint8_t> image, std::size_t recordSize,
                                std::span<const TFieldDefinition> fields, std::size_t countedEnd,
                                std::span<uint8_t> scratch);

}  // namespace zeltra
