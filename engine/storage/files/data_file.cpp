/*
 * Keeps a table's data file: a header, the field definitions, then record slots of one size,
 * served through the buffered file's cache. Opening reads the header first, since it gives the
 * number of definitions, the place of the records and whether the table is encrypted. Header
 * changes collect in memory under headerChanged_ until WriteHeader stores them with a new change
 * counter, by which other sessions notice them. Records are handed out only after the definitions
 * and the header's record size have been found to agree. Deleted slots form a chain that starts in
 * the header and is used before the file grows, and locks are taken on numbered bytes counted down
 * from a base.
 */
#include "engine/storage/files/data_file.h"

#include <algorithm>
#include <cstdint>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/byte_helpers.h"
#include "engine/storage/files/record_layout.h"
#include "platform/rtl/ansi_case.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

constexpr std::string_view kRecordIDName = "RecordID";
constexpr std::string_view kRecordHashName = "RecordHash";

TFieldDefinition BuiltInDefinition(int16_t number, std::string_view name, uint8_t type, uint8_t subType,
                                   uint16_t declaredSize, uint16_t storageSize, uint16_t offset) {
    TFieldDefinition def;
    def.SetFieldNumber(number);
    def.SetName(name);
    def.SetFieldType(type);
    def.SetSubType(subType);
    def.SetDeclaredSize(declaredSize);
    def.SetStorageSize(storageSize);
    def.SetOffset(offset);
    return def;
}

// The counter after Last. Stored values beyond the largest signed one are
// damage and restart the count like it, so 0 is never given out.
uint32_t NextCounter(uint32_t last) {
    // The limit is applied while the value is still unsigned: 3000000000 becomes 2147483647 before
    // the cast, where casting first would give a negative number.
    return static_cast<uint32_t>(IncCounter(static_cast<int32_t>(std::min<uint32_t>(last, INT32_MAX))));
}

const TEngineLimits& Limits() {
    return GetDataEngine().Limits();
}

// The free-record chain as the reader of its head: the slots below the head
// are read with it, as many as the chain can hold. Rows deleted in the order
// they lie in (a DELETE of them all) leave a chain that runs down the file
// one slot at a time: a take whose slot links to the slot just below has the
// slots from there down read at once, and the takes after it find their
// slots cached instead of reading one slot each. A take runs under its
// writer's lock, whose change check it made: the reader asks for none.
class TFreeChainReader final : public IBufferedFileCursor {
public:
    // Slots less records can come out as 0 or below when the header's counts disagree; the reader
    // still asks for at least the one slot it was sent for.
    explicit TFreeChainReader(int64_t freeSlots)
        : freeSlots_(static_cast<int32_t>(std::clamp<int64_t>(freeSlots, 1, INT32_MAX))) {}
    bool ReadLockTable() override { return false; }
    // The direction is not looked at: with 600 free slots and room for 32 the answer is 32, with 5
    // free slots it is 5.
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection) override {
        return std::min(freeSlots_, maxCount);
    }
    int32_t GetBlobReadAhead(int32_t) override { return 1; }

private:
    int32_t freeSlots_;
};

// Reads the chain's slots from Head down with it, unless Head is cached.
void ReadChainDownTheFile(TDataFile& file, int32_t head) {
    // A cached head means its slot needs no read, so the run below it is left for a later take
    // that finds its slot missing.
    if (file.IsCached(head)) return;
    // Slots that hold no record are free: 1000 slots with 400 records leave 600, the most the
    // chain can link.
    TFreeChainReader chain(int64_t{file.GetUnitCount()} - file.GetRecordCount());
    TRecord* record = nullptr;
    file.GetRecordBuffer(&chain, head, true, TReadDirection::Backward, record);
    // The record was fetched only for the read that came with it, so its pin is given back at
    // once.
    file.ReleaseRecordBuffer(record);
}

}  // namespace

// The two built-in fields have no definition in the file and are made here. Their places are
// fixed: the record ID takes 4 bytes from offset 5, and the 16 bytes of the hash follow from 9.
TDataFile::TDataFile(IDataFileTable& table)
    : TTableEngineFileHolder(table),
      TBufferedFile(tableFile_, table),
      table_(table),
      recordIDDef_(BuiltInDefinition(TFieldDefinition::kRecordIDFieldNo, kRecordIDName, fieldtype::Integer,
                                     fieldsubtype::None, 0, 4, 5)),
      recordHashDef_(BuiltInDefinition(TFieldDefinition::kRecordHashFieldNo, kRecordHashName,
                                       fieldtype::Bytes, fieldsubtype::RecordHash, 16, 16, 9)) {}

void TDataFile::RaiseError(uint16_t code) const {
    GetDataEngine().RaiseError(
        code, TErrorContext{.DatabaseName = table_.DatabaseName(), .TableName = table_.TableName()});
}

// ---- Opening and creating ------------------------------------------------------

void TDataFile::OpenFile() {
    if (!tableFile_.IsOpen) tableFile_.OpenFile();
    FreeFieldDefs();
    ReadHeader();
    // The format is judged before any other header value is used, since those values mean
    // something only in a known format. The password check comes before ReadFieldDefs, which may
    // have to decrypt.
    if (const uint16_t error = header_.FormatError(); error != ZELTRA_NONE) RaiseError(error);
    if (header_.FieldCount() > kMaxFields) RaiseError(ZELTRA_HEADERCORRUPT);
    if (header_.Encrypted()) table_.CheckPassword(header_.CheckValue());
    ReadFieldDefs();
    ResetCache();
}

void TDataFile::CreateFile() {
    tableFile_.CreateFile();
    storedHeader_.reset();
    FreeFieldDefs();
    header_ = TDataHeader();
    header_.SetCurrentFormat();
    // The next record number is the slot count plus 1, so 1 stands for a file without slots. The
    // header is only in memory until WriteHeader.
    header_.SetNextRecordNo(1);
    headerChanged_ = true;
}

void TDataFile::CloseFile() {
    FreeFieldDefs();
    FreeAllBuffers();
    storedHeader_.reset();
    tableFile_.CloseFile();
}

// ---- Answers to the buffered file ------------------------------------------------

std::unique_ptr<TBuffer> TDataFile::NewBuffer() {
    // The buffer's size comes from the header's record size, so a damaged layout has to be refused
    // before a record is built on it.
    CheckRecordLayout();
    return TBuffer::Make<TRecord>(*this, GetUnitDataSize());
}

uint16_t TDataFile::CorruptErrorCode() const {
    return ZELTRA_FILECORRUPT;
}

void TDataFile::CheckCanGrow() {
    // Asked for every record appended: the engine's limits are looked up once,
    // and the file's end is reckoned from the header here, not through the
    // buffered file's calls back for each of its parts.
    const TEngineLimits& limits = Limits();
    const int32_t slots = header_.RecordSlotCount();
    // The product is widened first: 3,000,000 slots of 1,000 bytes already pass what 32 bits with
    // a sign can hold. Naming the class in the call skips the virtual dispatch.
    const int64_t end = TDataFile::GetDataOffset() + int64_t{slots} * header_.RecordSize();
    if (slots >= limits.MaxRecords || end > limits.MaxFileSize) RaiseError(ZELTRA_TABLEFULL);
}

void TDataFile::IncUnitCount() {
    header_.SetNextRecordNo(header_.NextRecordNo() + 1);
    headerChanged_ = true;
}

int32_t TDataFile::GetMaxBuffers() const {
    const TDataEngine& engine = GetDataEngine();
    return CacheLimitFor(engine.MaxTableDataBufferSize, engine.MaxTableDataBufferCount, GetUnitDataSize());
}

int32_t TDataFile::GetMaxReadAhead() const {
    // A single read-ahead takes at most half the cache, which leaves room for records already
    // there. A limit of 1 halves to 0 and is raised to 1.
    return std::max(CacheLimit() / 2, 1);
}

int64_t TDataFile::GetDataOffset() const {
    // The records start right behind the definitions, so the header's field count must be in place
    // before any record is addressed.
    return kFieldDefsOffset + int64_t{TFieldDefinition::kSize} * header_.FieldCount();
}

int32_t TDataFile::GetReadAhead(IBufferedFileCursor* cursor, TReadDirection direction) {
    return cursor == nullptr ? 1 : cursor->GetRecordReadAhead(MaxReadAhead(), direction);
}

int32_t TDataFile::GetReadWindow(IBufferedFileCursor* cursor, TReadDirection direction) {
    // The records past the cached read-ahead are taken from the kept window
    // as a walk reaches them, one at a time: the window is not bound by the cache.
    constexpr int32_t kWindowBytes = 128 * 1024;
    // Records of 100 bytes give a window of 1310, those of 60000 bytes only 2, and the cached
    // read-ahead wins where it is larger. The inner maximum keeps a header without a record size
    // from dividing by 0.
    const int32_t maxCount = std::max(MaxReadAhead(), kWindowBytes / std::max(GetUnitSize(), 1));
    return cursor == nullptr ? 1 : cursor->GetRecordReadAhead(maxCount, direction);
}

void TDataFile::GetUnitsAhead(IBufferedFileCursor* cursor, int32_t maxCount, std::vector<int32_t>& units) {
    // Without a cursor no order of reading is known; the list is emptied so that no units of an
    // earlier call remain in it.
    if (cursor == nullptr)
        units.clear();
    else
        cursor->GetRecordsAhead(maxCount, units);
}

bool TDataFile::ImagesAreContent() const {
    // In an encrypted table the bytes on disk are not the record's content until they have been
    // decrypted.
    return !header_.Encrypted();
}

int32_t TDataFile::NextReachedUnit(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) {
    // Without a cursor nothing is skipped: the unit asked about is itself the next one, and in
    // NextReachedRun the run goes on to the last.
    return cursor == nullptr ? unitNo : cursor->NextReachedRecord(unitNo, last);
}

TReachedRun TDataFile::NextReachedRun(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) {
    return cursor == nullptr ? TReachedRun{unitNo, last} : cursor->NextReachedRun(unitNo, last);
}

// Field count, record size and encryption stay as they are, so the definitions still fit the
// emptied file. The record ID and auto-increment counters start over.
void TDataFile::EmptyFile() {
    TBufferedFile::EmptyFile();
    header_.SetChangeCount(0);
    header_.SetFreeRecordHead(0);
    header_.SetNextRecordNo(1);
    header_.SetLastRecordID(0);
    header_.SetLastAutoIncValue(0);
    header_.SetRecordCount(0);
    headerChanged_ = true;
}

// ---- Header ------------------------------------------------------------------------

TDataHeader TDataFile::ReadStoredHeader() {
    TDataHeader stored;
    // Dropped before the read, so a failed or short one leaves no kept copy that claims to be the
    // disk's header.
    storedHeader_.reset();
    if (File().ReadAt(0, stored.bytes.data(), TDataHeader::kSize) != TDataHeader::kSize)
        RaiseError(ZELTRA_HEADERCORRUPT);
    storedHeader_ = stored;
    return stored;
}

void TDataFile::AdoptHeader(const TDataHeader& stored) {
    header_ = stored;
    // The flag in the file tells of the session that wrote it; this one has no changes of its own
    // yet. The new header may name another record size, so the layout is no longer taken as
    // checked.
    header_.SetChangedFlag(false);
    headerChanged_ = false;
    LayoutChanged();
}

void TDataFile::ReadHeader() {
    AdoptHeader(ReadStoredHeader());
}

std::span<const uint8_t> TDataFile::StageHeader() {
    // The changed flag is part of what is fixed, as it is of the header.
    TDataHeader from = header_;
    from.SetChangedFlag(headerChanged_);
    // The staged header is compared by what it was made from, because its counter and time already
    // differ from header_. While nothing changes, repeated calls return the same bytes, time
    // included, and WriteHeader then stores exactly what was handed out before. With the counter
    // at 41, each such call shows 42, not 43.
    if (!stagedHeader_ || from.bytes != stagedFrom_.bytes) {
        stagedFrom_ = from;
        stagedHeader_ = from;
        stagedHeader_->SetChangeCount(header_.ChangeCount() + 1);
        stagedHeader_->SetStoredLastUpdated(rtl::Now() - TDataHeader::kDateDelta);
    }
    return stagedHeader_->bytes;
}

bool TDataFile::WriteHeader(bool force) {
    if (!force && !headerChanged_) return false;
    // Prepared apart: a write that fails leaves the header as it was.
    StageHeader();
    const TDataHeader written = *stagedHeader_;
    // A write that fails may have stored some of the bytes, so the kept copy is given up first and
    // set again only after success.
    storedHeader_.reset();
    File().WriteAt(0, written.bytes.data(), TDataHeader::kSize);
    storedHeader_ = written;
    stagedHeader_.reset();
    // The memory header takes over the new counter; otherwise RefreshHeader would take this
    // session's own write for another's.
    header_ = written;
    table_.SetChanged();
    headerChanged_ = false;
    return true;
}

void TDataFile::MarkHeaderChanged() {
    // The counter moves here at once and again in WriteHeader: 7 becomes 8 in memory and 9 in the
    // file.
    header_.SetChangeCount(header_.ChangeCount() + 1);
    headerChanged_ = true;
    table_.SetChanged();
}

bool TDataFile::RefreshHeader(const TDataHeader* stored) {
    const TDataHeader header = stored != nullptr ? *stored : ReadStoredHeader();
    // Nobody wrote since: what this session changed and could not write yet
    // (a write that failed) stays, to go with the units its cache still holds.
    if (header.ChangeCount() == header_.ChangeCount()) return false;
    AdoptHeader(header);
    return true;
}

void TDataFile::MarkJournalMade() {
    const uint8_t made = 1;
    // Only this one byte is written and flushed, so pending header changes stay in memory and the
    // change counter does not move. header_ is marked as well, or the next WriteHeader would put
    // the old value back.
    tableFile_.WriteAt(TDataHeader::kJournalMadeOffset, &made, sizeof made);
    tableFile_.FlushFile();
    header_.SetJournalMade();
    // The kept bytes stand for the disk's.
    if (storedHeader_) storedHeader_->SetJournalMade();
}

void TDataFile::SetHeaderInfo(const TDataHeaderInfo& info) {
    header_.SetLocaleID(info.LocaleID);
    header_.SetUserMajorVersion(info.UserMajorVersion);
    header_.SetUserMinorVersion(info.UserMinorVersion);
    header_.SetLastAutoIncValue(info.LastAutoIncValue);
    header_.SetBlobBlockSize(info.BlobBlockSize);
    header_.SetIndexPageSize(info.IndexPageSize);
    header_.SetDescription(info.Description);
    header_.SetCheckValue(info.CheckValue);
    // Takes effect at once, as EncryptBuffer and DecryptBuffer ask header_ on each call:
    // definitions written before this line would follow the old setting.
    header_.SetEncrypted(info.Encrypted);
    headerChanged_ = true;
}

// ---- Field definitions ---------------------------------------------------------------

void TDataFile::SetFieldDefs(std::span<const TFieldDefinition> defs) {
    if (defs.size() > kMaxFields) RaiseError(ZELTRA_HEADERCORRUPT);
    FreeFieldDefs();
    header_.SetFieldCount(static_cast<uint16_t>(defs.size()));
    header_.SetBlobFieldCount(0);
    headerChanged_ = true;
    int32_t running = TRecord::kHeaderSize;
    for (const TFieldDefinition& def : defs) {
        fieldDefs_.push_back(def);
        if (def.FieldType() == fieldtype::Blob) {
            // Tested before counting, so exactly kMaxBlobFields BLOB fields are accepted and the
            // next one is refused.
            if (header_.BlobFieldCount() == kMaxBlobFields) RaiseError(ZELTRA_BLOBLIMIT);
            header_.SetBlobFieldCount(static_cast<uint16_t>(header_.BlobFieldCount() + 1));
        }
        // A stored field takes one byte more than its storage size, so a 4-byte integer adds 5.
        // Calculated fields take no room.
        if (!def.Calculated()) running += def.StorageSize() + 1;
    }
    const int32_t recordSize = RoundRecordSize(running);
    // The limit is checked on the 32-bit sum, before the cast to 16 bits could cut a size that is
    // too large down to one that looks valid.
    if (recordSize > kMaxRecordSize) RaiseError(ZELTRA_RECTOOBIG);
    header_.SetRecordSize(static_cast<uint16_t>(recordSize));
    fieldDefsChanged_ = true;
}

void TDataFile::TakeServedHeader(const TDataHeader& header, std::vector<TFieldDefinition> defs) {
    // The header's count places the records and the list describes them, so a served pair that
    // disagrees is refused before either is taken over.
    if (defs.size() != header.FieldCount() || defs.size() > kMaxFields) RaiseError(ZELTRA_HEADERCORRUPT);
    fieldDefs_ = std::move(defs);
    fieldDefsChanged_ = false;
    AdoptHeader(header);
}

void TDataFile::TakeServedState(int32_t recordSlots, uint32_t lastAutoIncValue, double lastUpdated,
                                uint32_t recordCount) {
    // 250 slots make the next number 251. headerChanged_ is left alone: these values come from the
    // server and are no change of this session to be written.
    header_.SetNextRecordNo(recordSlots + 1);
    header_.SetLastAutoIncValue(lastAutoIncValue);
    header_.SetStoredLastUpdated(lastUpdated - TDataHeader::kDateDelta);
    header_.SetRecordCount(recordCount);
}

void TDataFile::ReadFieldDefs() {
    // Bounds the buffer below, whose size comes from a number read from the file.
    if (header_.FieldCount() > kMaxFields) RaiseError(ZELTRA_HEADERCORRUPT);
    std::vector<uint8_t> block(std::size_t{TFieldDefinition::kSize} * header_.FieldCount());
    const auto size = static_cast<int32_t>(block.size());
    // A file too short for its definitions has a damaged header.
    if (File().ReadAt(kFieldDefsOffset, block.data(), size) != size) RaiseError(ZELTRA_HEADERCORRUPT);
    // The definitions are encrypted as one buffer, so they are read and decrypted whole before
    // being cut into entries.
    DecryptBuffer(block);
    fieldDefs_.resize(header_.FieldCount());
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i)
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(i * TFieldDefinition::kSize),
                    TFieldDefinition::kSize, fieldDefs_[i].bytes.begin());
    fieldDefsChanged_ = false;
    LayoutChanged();
}

bool TDataFile::WriteFieldDefs() {
    if (!fieldDefsChanged_) return false;
    std::vector<uint8_t> block;
    block.reserve(fieldDefs_.size() * TFieldDefinition::kSize);
    // Copied by value on purpose: the entries cleared here vanish from the image only, and the
    // definitions in use keep them.
    for (TFieldDefinition def : fieldDefs_) {
        def.ClearInMemoryEntries();
        def.ClearSourceEntries();
        block.insert(block.end(), def.bytes.begin(), def.bytes.end());
    }
    EncryptBuffer(block);
    // A write of nothing would end the file after its header, records and all.
    if (!block.empty()) File().WriteAt(kFieldDefsOffset, block.data(), static_cast<int32_t>(block.size()));
    if (table_.ForceBufferFlush()) File().FlushToDisk();
    fieldDefsChanged_ = false;
    return true;
}

void TDataFile::FreeFieldDefs() {
    fieldDefs_.clear();
    LayoutChanged();
}

// Takes a position counted from 1, or the number of a built-in field. With three fields, 1 to 3
// are found, while 0 and 4 give nullptr. The pointer leads into fieldDefs_ and does not outlive a
// change of that list.
const TFieldDefinition* TDataFile::GetFieldDef(int16_t index) const {
    if (index == TFieldDefinition::kRecordIDFieldNo) return &recordIDDef_;
    if (index == TFieldDefinition::kRecordHashFieldNo) return &recordHashDef_;
    if (index < 1 || static_cast<std::size_t>(index) > fieldDefs_.size()) return nullptr;
    return &fieldDefs_[static_cast<std::size_t>(index) - 1];
}

const TFieldDefinition* TDataFile::Cached(std::size_t index) {
    // Notes the position in the definition itself without setting fieldDefsChanged_, so a lookup
    // alone never causes a write.
    fieldDefs_[index].SetCachedPosition(static_cast<uint16_t>(index + 1));
    return &fieldDefs_[index];
}

const TFieldDefinition* TDataFile::FindFieldDefByNumber(int16_t fieldNo) {
    if (fieldNo < 0) return GetFieldDef(fieldNo);
    // Numbers mostly follow the positions: filters and queries look fields up for every record.
    const auto place = static_cast<std::size_t>(fieldNo) - 1;
    // Field 3 is tried at index 2 first and searched for only if another number is there. For 0
    // the subtraction wraps to the largest index, which fails the size test.
    if (place < fieldDefs_.size() && fieldDefs_[place].FieldNumber() == fieldNo) return Cached(place);
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i)
        if (fieldDefs_[i].FieldNumber() == fieldNo) return Cached(i);
    return nullptr;
}

const TFieldDefinition* TDataFile::FindFieldDefByName(std::string_view name) {
    const int16_t fieldNo = FindFieldNoByName(name);
    // The number found by name is a position, so it goes to GetFieldDef and not to
    // FindFieldDefByNumber.
    return fieldNo == 0 ? nullptr : GetFieldDef(fieldNo);
}

// The result is the position, which can differ from the definition's own field number; 0 means not
// found. The built-in names are tested first and win over a field of the same name, and of two
// equal names the first is taken.
int16_t TDataFile::FindFieldNoByName(std::string_view name) {
    if (rtl::AnsiSameText(name, kRecordIDName)) return TFieldDefinition::kRecordIDFieldNo;
    if (rtl::AnsiSameText(name, kRecordHashName)) return TFieldDefinition::kRecordHashFieldNo;
    for (std::size_t i = 0; i < fieldDefs_.size(); ++i) {
        if (rtl::AnsiSameText(fieldDefs_[i].Name(), name)) {
            Cached(i);
            return static_cast<int16_t>(i + 1);
        }
    }
    return 0;
}

// Type, declared size, storage size and offset are left untouched, so the fields of records
// already stored keep their places.
void TDataFile::UpdateFieldDefInfo(int16_t index, const TFieldDefinition& def) {
    if (index < 1 || static_cast<std::size_t>(index) > fieldDefs_.size()) return;
    TFieldDefinition& stored = fieldDefs_[static_cast<std::size_t>(index) - 1];
    stored.SetFieldNumber(def.FieldNumber());
    stored.SetName(def.Name());
    stored.SetSubType(def.SubType());
    stored.SetDescription(def.Description());
    stored.SetRequired(def.Required());
    stored.SetMinValue(def.MinValue());
    stored.SetMaxValue(def.MaxValue());
    stored.SetDefaultValue(def.DefaultValue());
    fieldDefsChanged_ = true;
    RestampFieldDefs();
}

void TDataFile::RecomputeFieldStorage() {
    for (TFieldDefinition& def : fieldDefs_) {
        CalcFieldStorageSize(def);
        CopyFieldDecimals(def);
    }
    LayoutChanged();
}

// ---- Header values ---------------------------------------------------------------------

template <typename T>
void TDataFile::SetHeaderValue(T (TDataHeader::*get)() const, void (TDataHeader::*set)(T), T value) {
    // An equal value leaves headerChanged_ alone, which spares a header write and a new change
    // counter that would make other sessions refresh for nothing.
    if ((header_.*get)() == value) return;
    (header_.*set)(value);
    headerChanged_ = true;
}

void TDataFile::SetRecordCount(uint32_t count) {
    SetHeaderValue(&TDataHeader::RecordCount, &TDataHeader::SetRecordCount, count);
}

void TDataFile::IncRecordCount() {
    SetRecordCount(header_.RecordCount() + 1);
}

void TDataFile::DecRecordCount() {
    // Stops at 0, where the unsigned count would otherwise wrap to 4294967295.
    if (header_.RecordCount() > 0) SetRecordCount(header_.RecordCount() - 1);
}

void TDataFile::SetLastRecordID(uint32_t value) {
    SetHeaderValue(&TDataHeader::LastRecordID, &TDataHeader::SetLastRecordID, value);
}

uint32_t TDataFile::NextRecordID() {
    // The number is used up in memory as it is given out; the file learns of it with the next
    // WriteHeader.
    header_.SetLastRecordID(NextCounter(header_.LastRecordID()));
    headerChanged_ = true;
    return header_.LastRecordID();
}

void TDataFile::SetLastAutoIncValue(uint32_t value) {
    SetHeaderValue(&TDataHeader::LastAutoIncValue, &TDataHeader::SetLastAutoIncValue, value);
}

void TDataFile::SetLastBlobStamp(uint32_t value) {
    SetHeaderValue(&TDataHeader::LastBlobStamp, &TDataHeader::SetLastBlobStamp, value);
}

uint32_t TDataFile::NextBlobStamp() {
    header_.SetLastBlobStamp(NextCounter(header_.LastBlobStamp()));
    headerChanged_ = true;
    return header_.LastBlobStamp();
}

// ---- Records ---------------------------------------------------------------------------

bool TDataFile::IsSoundRecordLayout() const {
    if (fieldDefs_.size() != header_.FieldCount()) return false;
    int32_t running = TRecord::kHeaderSize;
    for (const TFieldDefinition& def : fieldDefs_) {
        // Definitions read from disk may be damaged, so each offset must be exactly where the
        // previous field ended. After a 4-byte field the next one starts 5 bytes on; any other
        // offset would mean a gap or an overlap.
        if (def.FieldType() == fieldtype::None || def.DeclaredSize() > MaxDeclaredSize(def) ||
            !HasTypeStorageSize(def) || def.Offset() != running)
            return false;
        running += def.StorageSize() + 1;
    }
    const int32_t recordSize = RoundRecordSize(running);
    return recordSize <= kMaxRecordSize && header_.RecordSize() == recordSize;
}

void TDataFile::CheckRecordLayout() {
    // The verdict is kept, since this is asked for each record fetched and walking the definitions
    // each time would be costly. Replacing the header or the definitions goes through
    // LayoutChanged.
    if (!layoutChecked_) {
        layoutSound_ = IsSoundRecordLayout();
        layoutChecked_ = true;
    }
    if (!layoutSound_) RaiseError(ZELTRA_HEADERCORRUPT);
}

bool TDataFile::GetRecordBuffer(IBufferedFileCursor* cursor, int32_t recordNo, bool readAhead,
                                TReadDirection direction, TRecord*& record) {
    CheckRecordLayout();
    TBuffer* buffer = nullptr;
    const bool got = GetBuffer(cursor, 0, recordNo, readAhead, direction, buffer);
    record = static_cast<TRecord*>(buffer);  // every buffer of this file is made by NewBuffer
    return got;
}

std::unique_ptr<TRecord> TDataFile::NewRecordBuffer() {
    CheckRecordLayout();
    auto record = std::make_unique<TRecord>(*this);
    // Unit number 0 marks a record that belongs to no slot; ChainFreeRecord refuses such a record.
    record->SetUnitNumber(0);
    return record;
}

TMD5Digest TDataFile::CalcRecordHash(std::span<const uint8_t> image) {
    CheckRecordLayout();
    const std::size_t size = header_.RecordSize();
    if (image.size() < size) RaiseCorrupt();
    // The work buffer is a member reused from call to call, so hashing many records does not
    // allocate each time. The image may be longer than a record but not shorter.
    hashImage_.resize(size);
    return RecordImageHash(image, size, fieldDefs_, header_.BlobFieldCount() > 0, hashImage_);
}

// ---- Free-record chain -------------------------------------------------------------------

int32_t TDataFile::GetNextFreeRecord() const {
    const int32_t head = header_.FreeRecordHead();
    // With 10 slots, a head of 4 gives 4, while 0 or 12 gives 11, the number of a new slot.
    // Callers tell an empty chain by comparing the result with NextRecordNo.
    return head >= 1 && head <= GetUnitCount() ? head : header_.NextRecordNo();
}

void TDataFile::SetFreeRecordHead(int32_t recordNo) {
    SetHeaderValue(&TDataHeader::FreeRecordHead, &TDataHeader::SetFreeRecordHead, recordNo);
}

bool TDataFile::TakeFreeRecord(IBufferedFileCursor* cursor, TRecord*& record) {
    const int32_t recordNo = GetNextFreeRecord();
    const bool newSlot = recordNo == header_.NextRecordNo();
    if (!GetRecordBuffer(cursor, recordNo, false, TReadDirection::None, record)) return false;
    if (newSlot) {
        // A head that no longer names a slot of the file ends the chain.
        SetFreeRecordHead(0);
        return true;
    }
    // The slot is reused only if it is still marked deleted. Its link becomes the new head as it
    // stands, because GetNextFreeRecord checks the range at the next take.
    if (record->IsDeleted()) {
        const int32_t link = record->GetFreeLink();
        SetFreeRecordHead(link);
        // Without a cursor the take runs under its writer's lock.
        if (cursor == nullptr && link > 0 && link == recordNo - 1) ReadChainDownTheFile(*this, link);
        return true;
    }
    // A damaged chain must not cost a row: give up the chain, not the record.
    ReleaseRecordBuffer(record);
    record = nullptr;
    SetFreeRecordHead(0);
    return GetRecordBuffer(cursor, header_.NextRecordNo(), false, TReadDirection::None, record);
}

void TDataFile::ChainFreeRecord(TRecord& record) {
    if (record.UnitNumber() < 1) RaiseCorrupt();
    const int32_t head = GetNextFreeRecord();
    record.SetStatus(TRecord::kDeleted);
    // The chain is last in, first out. Chaining slot 7 on an empty chain stores link 0 and head 7;
    // slot 3 after it stores link 7 and head 3, so 3 is taken first. The record count is not
    // touched here.
    record.SetFreeLink(head == header_.NextRecordNo() ? 0 : head);
    SetFreeRecordHead(record.UnitNumber());
}

// ---- Byte-range locks --------------------------------------------------------------------

bool TDataFile::LockNumberedByte(bool lock, int64_t base, int64_t count, int32_t number) {
    // Numbers run down from the base: with a base of 1000, number 1 is byte 999. A number outside
    // 1 to count gives false without touching the file.
    return number >= 1 && number <= count && tableFile_.LockRegion(lock, base - number, 1);
}

bool TDataFile::LockRecord(int32_t recordNo) {
    return LockNumberedByte(true, Limits().DataFileBase, Limits().MaxRecords, recordNo);
}

bool TDataFile::UnlockRecord(int32_t recordNo) {
    return LockNumberedByte(false, Limits().DataFileBase, Limits().MaxRecords, recordNo);
}

bool TDataFile::LockRecords(int32_t first, int32_t count) {
    // Because bytes run downwards, the last record has the lowest one. With a base of 1000,
    // records 5 to 8 are the 4 bytes from 992. The sum is made in 64 bits so it cannot overflow.
    const int64_t last = static_cast<int64_t>(first) + count - 1;
    return first >= 1 && count >= 1 && last <= Limits().MaxRecords &&
           tableFile_.LockBytes(Limits().DataFileBase - last, count);
}

int32_t TDataFile::UnlockRecords(std::span<const int32_t> highestFirst) {
    std::vector<int64_t> bytes;
    bytes.reserve(highestFirst.size());
    // Asked once: a commit after a long transaction gives back a lock a record.
    const TEngineLimits& limits = Limits();
    for (const int32_t recordNo : highestFirst) {
        // A number out of range ends the list, but those before it are still unlocked. Highest
        // first gives the bytes in rising order: records 8 and 5 become 992 and 995 for a base of
        // 1000.
        if (recordNo < 1 || recordNo > limits.MaxRecords) break;
        bytes.push_back(limits.DataFileBase - recordNo);
    }
    return tableFile_.UnlockBytes(bytes);
}

bool TDataFile::LockTable() {
    // The region covers exactly the bytes LockRecord uses, from that of the highest record up to
    // base - 1, so a table lock and another session's record lock exclude each other.
    return tableFile_.LockRegion(true, Limits().DataFileBase - Limits().MaxRecords, Limits().MaxRecords);
}

bool TDataFile::UnlockTable() {
    return tableFile_.LockRegion(false, Limits().DataFileBase - Limits().MaxRecords, Limits().MaxRecords);
}

bool TDataFile::LockSemaphore(int32_t number) {
    // Semaphores follow the numbering of the record locks, from a base and a count of their own.
    return LockNumberedByte(true, Limits().SemaphoreLockBase, Limits().MaxSemaphores, number);
}

bool TDataFile::UnlockSemaphore(int32_t number) {
    return LockNumberedByte(false, Limits().SemaphoreLockBase, Limits().MaxSemaphores, number);
}

// ---- Encryption --------------------------------------------------------------------------

void TDataFile::EncryptBuffer(std::span<uint8_t> buffer) {
    // A table that is not encrypted passes through unchanged. The header itself never comes this
    // way, since its flag must be readable before anything can be decrypted.
    if (header_.Encrypted()) table_.EncryptBuffer(buffer);
}

void TDataFile::DecryptBuffer(std::span<uint8_t> buffer) {
    if (header_.Encrypted()) table_.DecryptBuffer(buffer);
}

}  // namespace zeltra
