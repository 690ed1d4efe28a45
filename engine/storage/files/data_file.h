#pragma once
// The data file of one table: a 512-byte header (TDataHeader), the field
// definitions (768 bytes each, field 1 first) and the fixed-size record slots
// (TRecord). Slot n starts at 512 + 768 x field count + (n - 1) x record size.
//
// Invariants:
// - the header and the definitions are kept in memory and reach the disk only
//   through WriteHeader and WriteFieldDefs; the header is never encrypted, the
//   definitions of an encrypted table as one buffer, each record on its own;
// - every number read from the file is outside input. Opening refuses what
//   would make reading unsafe (a file shorter than its header and definitions,
//   more than 1024 fields); records are reached only through GetRecordBuffer
//   and NewRecordBuffer, which refuse a record layout that the definitions do
//   not explain (types, sizes, offsets, record size) with 8961;
// - counters given out (RecordIDs, BLOB stamps) run 1, 2, ... and the largest
//   signed 32-bit value is followed by 1: 0 is never given out;
// - the change counter at offset 0 moves at every header write, which is how
//   other processes learn that the table changed.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/core/change_stamp.h"
#include "engine/foundation/files/buffered_file.h"
#include "engine/foundation/values/field_types.h"
#include "engine/storage/files/data_file_table.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/record.h"
#include "engine/storage/files/table_engine_file.h"
#include "engine/storage/files/unit_slots.h"

namespace zeltra {

class TStorageCursor;

// The header values of a new or altered table.
struct TDataHeaderInfo {
    uint32_t LocaleID = 0;
    uint16_t UserMajorVersion = 0;
    uint16_t UserMinorVersion = 0;
    uint32_t LastAutoIncValue = 0;
    uint32_t BlobBlockSize = 0;
    uint32_t IndexPageSize = 0;
    rtl::ShortString Description;
    TPasswordCheckValue CheckValue{};
    bool Encrypted = false;
};

class TDataFile : private TTableEngineFileHolder, public TBufferedFile {
public:
    static constexpr int64_t kFieldDefsOffset = TDataHeader::kSize;
    static constexpr int32_t kMaxFields = 1024;
    static constexpr int32_t kMaxBlobFields = 128;
    static constexpr int32_t kMaxRecordSize = 65534;

    explicit TDataFile(IDataFileTable& table);

    // The file under the cache; the table gives it its name and flags.
    TEngineFile& EngineFile() { return tableFile_; }

    // Raises 12035 for an older format, 12036 for another format or engine
    // signature, 8961 for a damaged header, and 10498 when no password fits
    // an encrypted table.
    void OpenFile();
    // A new, empty file; header and definitions reach it at the next
    // WriteHeader and WriteFieldDefs.
    void CreateFile();
    // Drops the cache without writing it.
    void CloseFile();

    // ---- Answers to the buffered file ------------------------------------------
    std::unique_ptr<TBuffer> NewBuffer() override;
    uint16_t CorruptErrorCode() const override;
    void CheckCanGrow() override;
    void IncUnitCount() override;
    int32_t GetMaxBuffers() const override;
    int32_t GetMaxReadAhead() const override;
    int32_t GetUnitSize() const override { return header_.RecordSize(); }
    int32_t GetUnitDataSize() const override { return header_.RecordSize(); }
    bool ImagesAreContent() const override;
    int64_t GetDataOffset() const override;
    int32_t GetUnitCount() const override { return header_.RecordSlotCount(); }
    uint8_t GetMRUSearchDepth() const override { return 4; }
    uint8_t GetCacheGrowBy() const override { return 64; }
    int32_t GetReadAhead(IBufferedFileCursor* cursor, TReadDirection direction) override;
    int32_t GetReadWindow(IBufferedFileCursor* cursor, TReadDirection direction) override;
    void GetUnitsAhead(IBufferedFileCursor* cursor, int32_t maxCount, std::vector<int32_t>& units) override;
    int32_t NextReachedUnit(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) override;
    TReachedRun NextReachedRun(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) override;
    // Cuts the records off and resets the counters of an empty table.
    void EmptyFile() override;

    // ---- Header ----------------------------------------------------------------
    void ReadHeader();
    // With Force, or after a change: counter + 1, the time of the write, and
    // the 512 bytes at offset 0. False when nothing was written.
    bool WriteHeader(bool force);
    // The bytes the next WriteHeader writes, fixed now (its time too) so that
    // they are known before the write: kept while the header stays as it is.
    std::span<const uint8_t> StageHeader();
    void MarkHeaderChanged();
    // The header as the disk holds it, not taken; 8961 when the file is too short for it.
    TDataHeader ReadStoredHeader();
    // Re-reads the header (or takes stored, just read) when another writer
    // moved the change counter, and then answers True; otherwise keeps the
    // header as this session has it.
    bool RefreshHeader(const TDataHeader* stored = nullptr);
    // Sets the header's journal mark on the disk, flushed, and in memory,
    // apart from any other change of the header, which it neither writes
    // nor counts.
    void MarkJournalMade();
    bool HeaderChanged() const { return headerChanged_; }
    const TDataHeader& Header() const { return header_; }
    // The header's bytes as this process last read them from the disk or
    // wrote them there; none after a write that may have failed part-way.
    // They are the disk's as long as nobody else wrote the file since, which
    // the table's look at the change counter under its locks tells.
    const std::optional<TDataHeader>& StoredHeader() const { return storedHeader_; }
    // Another way of writing the file went over the header.
    void ForgetStoredHeader() { storedHeader_.reset(); }
    void SetHeaderInfo(const TDataHeaderInfo& info);

    // Raises at the first inconsistency of header and definitions: 15878 for
    // a locale that is not installed, 8961 for anything else.
    void VerifyHeader();
    // Reports every inconsistency as one line through the cursor's log
    // callback and, unless verifyOnly, fixes what can be fixed in memory (a
    // file with stray bytes after its last record is cut at once). True when
    // nothing was found.
    bool RepairHeader(TStorageCursor& cursor, bool verifyOnly);

    // ---- Field definitions -----------------------------------------------------
    // Takes copies for a new or restructured table and computes the record
    // size; the caller has filled storage sizes, offsets and field numbers.
    // Raises 9498 at the 129th BLOB field and 9477 above the largest record.
    void SetFieldDefs(std::span<const TFieldDefinition> defs);
    // A remote table's header and definitions as its server sent them; no file holds them.
    void TakeServedHeader(const TDataHeader& header, std::vector<TFieldDefinition> defs);
    // The counts and times a server reports with every remote position.
    void TakeServedState(int32_t recordSlots, uint32_t lastAutoIncValue, double lastUpdated,
                         uint32_t recordCount);
    void ReadFieldDefs();
    // False when they had not changed.
    bool WriteFieldDefs();
    void FreeFieldDefs();
    bool FieldDefsChanged() const { return fieldDefsChanged_; }
    // A new stamp whenever any definition may have changed in memory. A
    // reference: a cursor keeps where it lives and reads it by one load.
    const uint64_t& FieldDefsStamp() const { return fieldDefsStamp_; }
    const std::vector<TFieldDefinition>& FieldDefs() const { return fieldDefs_; }
    // -1 RecordID, -2 RecordHash, else the definition at that 1-based
    // position; nullptr for none. Lookups that find a stored definition cache
    // its position in it.
    const TFieldDefinition* GetFieldDef(int16_t index) const;
    const TFieldDefinition* FindFieldDefByNumber(int16_t fieldNo);
    // Case-insensitive; RecordID and RecordHash first.
    const TFieldDefinition* FindFieldDefByName(std::string_view name);
    // The 1-based position, -1, -2, or 0 when unknown.
    int16_t FindFieldNoByName(std::string_view name);
    // Copies number, name, subtype, description, required flag and the
    // minimum, maximum and default texts; the storage layout stays.
    void UpdateFieldDefInfo(int16_t index, const TFieldDefinition& def);

    // ---- Header values ---------------------------------------------------------
    // Setters mark the header changed only when the value differs; the Next
    // counters always do.
    uint32_t GetRecordCount() const { return header_.RecordCount(); }
    void SetRecordCount(uint32_t count);
    void IncRecordCount();
    // Never below 0.
    void DecRecordCount();
    uint16_t GetFieldCount() const { return header_.FieldCount(); }
    uint16_t GetBlobFieldCount() const { return header_.BlobFieldCount(); }
    uint16_t GetRecordSize() const { return header_.RecordSize(); }
    uint32_t GetLastRecordID() const { return header_.LastRecordID(); }
    void SetLastRecordID(uint32_t value);
    uint32_t NextRecordID();
    uint32_t GetLastAutoIncValue() const { return header_.LastAutoIncValue(); }
    void SetLastAutoIncValue(uint32_t value);
    uint32_t NextBlobStamp();
    void SetLastBlobStamp(uint32_t value);
    uint32_t GetBlobBlockSize() const { return header_.BlobBlockSize(); }
    uint32_t GetIndexPageSize() const { return header_.IndexPageSize(); }
    uint32_t GetLocaleID() const { return header_.LocaleID(); }
    uint16_t GetUserMajorVersion() const { return header_.UserMajorVersion(); }
    uint16_t GetUserMinorVersion() const { return header_.UserMinorVersion(); }
    uint8_t GetVersion() const { return header_.Version(); }
    rtl::ShortString GetDescription() const { return header_.Description(); }
    double GetLastUpdated() const { return header_.LastUpdated(); }
    bool IsEncrypted() const { return header_.Encrypted(); }
    uint32_t GetChangeCount() const { return header_.ChangeCount(); }

    // ---- Records ---------------------------------------------------------------
    // The slot's record, pinned until ReleaseRecordBuffer; the slot after the
    // last is appended. False, with nullptr, when the cursor found the table
    // changed by another session (the caller starts its step again).
    bool GetRecordBuffer(IBufferedFileCursor* cursor, int32_t recordNo, bool readAhead,
                         TReadDirection direction, TRecord*& record);
    void ReleaseRecordBuffer(TRecord* record) { ReleaseBuffer(record); }
    // A record outside the cache, numbered 0.
    std::unique_ptr<TRecord> NewRecordBuffer();
    // The MD5 digest of the image after its record header. With BLOB fields it
    // covers only the null bytes and values of the fields that are neither
    // BLOBs nor hidden, so rewriting a BLOB leaves it unchanged.
    TMD5Digest CalcRecordHash(std::span<const uint8_t> image);

    // ---- Free-record chain -----------------------------------------------------
    // Deleted records keep their slots in a chain that is reused last deleted
    // first. A head that is not a slot of the file counts as an empty chain.
    int32_t GetNextFreeRecord() const;
    void SetFreeRecordHead(int32_t recordNo);
    // The record for a new row, pinned: the head of the chain, whose link
    // becomes the new head, or a new slot at the end. A head that is not a
    // deleted record is never overwritten: the chain is dropped instead and
    // the new row takes a new slot. False as for GetRecordBuffer.
    bool TakeFreeRecord(IBufferedFileCursor* cursor, TRecord*& record);
    // Marks the record deleted and makes it the head of the chain.
    void ChainFreeRecord(TRecord& record);

    // ---- Byte-range locks ------------------------------------------------------
    // One try each; False when not taken or released, or for a number out of range.
    bool LockRecord(int32_t recordNo);
    bool UnlockRecord(int32_t recordNo);
    // The count records from first on in one try, each released on its own
    // afterwards: all of them or none.
    bool LockRecords(int32_t first, int32_t count);
    // Releases the records, highest first (the order of their bytes); how
    // many of the first ones were released: all of them but for a failure.
    int32_t UnlockRecords(std::span<const int32_t> highestFirst);
    bool LockTable();
    bool UnlockTable();
    bool LockSemaphore(int32_t number);
    bool UnlockSemaphore(int32_t number);

    // In place for an encrypted table; nothing for a plain one.
    void EncryptBuffer(std::span<uint8_t> buffer);
    void DecryptBuffer(std::span<uint8_t> buffer);

protected:
    // What a write changes in the header, kept for its undo.
    void SaveHeaderForUndo() override { undoHeader_ = header_; }
    void RestoreHeaderForUndo() override { header_ = undoHeader_; }

private:
    [[noreturn]] void RaiseError(uint16_t code) const;
    void AdoptHeader(const TDataHeader& stored);
    // Raises 8961 unless every stored field lies where the definitions say,
    // with the size its type gives, and the record size follows from them.
    void CheckRecordLayout();
    bool IsSoundRecordLayout() const;
    void LayoutChanged() {
        layoutChecked_ = false;
        RestampFieldDefs();
    }
    void RestampFieldDefs() { fieldDefsStamp_ = NewChangeStamp(); }
    // Storage sizes and decimal copies follow type, size and decimals again.
    void RecomputeFieldStorage();
    // The record slots the file's length holds for a record size above 0.
    TUnitSlots CountRecordSlots(int32_t recordSize);
    template <typename T>
    void SetHeaderValue(T (TDataHeader::*get)() const, void (TDataHeader::*set)(T), T value);
    const TFieldDefinition* Cached(std::size_t index);
    // The byte Base - Number, for Number 1 .. Count; False outside that range.
    bool LockNumberedByte(bool lock, int64_t base, int64_t count, int32_t number);

    IDataFileTable& table_;
    TDataHeader header_;
    TDataHeader undoHeader_;
    bool headerChanged_ = false;
    // What StageHeader fixed, and the header it was fixed from.
    std::optional<TDataHeader> stagedHeader_;
    std::optional<TDataHeader> storedHeader_;
    TDataHeader stagedFrom_;
    std::vector<TFieldDefinition> fieldDefs_;
    bool fieldDefsChanged_ = false;
    uint64_t fieldDefsStamp_ = NewChangeStamp();
    TFieldDefinition recordIDDef_;
    TFieldDefinition recordHashDef_;
    bool layoutChecked_ = false;
    bool layoutSound_ = false;
    // The image of a record whose BLOB references are left out of its hash.
    std::vector<uint8_t> hashImage_;
};

}  // namespace zeltra
