/*
 * Keeps an index file's header and its 32 descriptors in memory, moves them to and from disk, and
 * answers the page cache's questions about page size, room and growth. Opening reads and checks
 * the header first, because the descriptors and the cache depend on its values. Changes to roots,
 * counts and definitions only alter memory and set headerChanged_ or descsChanged_; WriteHeader
 * and WriteIndexDescs store them later and skip the write when nothing changed, unless forced. In
 * an encrypted table the header, the descriptor block and each page image are separate units of
 * encryption.
 */
#include "engine/storage/files/index_file.h"

#include <algorithm>
#include <memory>
#include <span>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/files/index_page.h"
#include "engine/storage/files/index_page_layout.h"
#include "engine/storage/files/index_page_pin.h"
#include "engine/storage/files/table_file_format.h"

namespace zeltra {

// The full-text slot lies at 0x5D00 in the descriptor area, the primary at 0.
static_assert(kTextIndexSlot * TIndexDescriptor::kSize == 0x5D00);
// The 32 descriptors of 768 bytes take 24,576 of these bytes, which leaves 512 for what is not a
// descriptor.
static_assert(TIndexFile::kPagesOffset == 25'088);

TIndexFile::TIndexFile(IIndexFileTable& table)
    : TTableEngineFileHolder(table), TBufferedFile(tableFile_, table), table_(table) {}

TErrorContext TIndexFile::Names(const ShortString& indexName) const {
    return TErrorContext{
        .DatabaseName = table_.DatabaseName(), .TableName = table_.TableName(), .IndexName = indexName};
}

// Callers go on after a Raise without a return of their own, so they rely on RaiseError leaving by
// an exception.
void TIndexFile::Raise(uint16_t code, const ShortString& indexName, const ShortString& fieldName) const {
    TErrorContext context = Names(indexName);
    context.FieldName = fieldName;
    GetDataEngine().RaiseError(code, context);
}

// A slot outside 0 to 31 is a caller's mistake rather than file damage, so it throws a standard
// exception instead of an engine error.
int32_t TIndexFile::CheckedSlot(int32_t slot) {
    if (slot < 0 || slot >= kIndexSlotCount) throw std::out_of_range("index slot");
    return slot;
}

// The cut to 30 keeps loops up to this slot off slot 31, whatever count the header holds. With no
// secondary indexes it gives 0, the primary slot.
int32_t TIndexFile::LastSecondarySlot() const {
    return std::min<int32_t>(header_.SecondaryIndexCount(), kMaxSecondaryIndexes);
}

// ---- Opening, creating and closing -----------------------------------------------

void TIndexFile::CreateFile() {
    // Pages held of the file before are none of the new one's.
    ReleaseHeldPages();
    tableFile_.CreateFile();
    header_ = {};
    ClearIndexDescs();
    header_.SetVersion(kCurrentTableVersion);
    header_.SetDigest(GetDataEngine().SignatureDigest());
    // Page numbers start at 1, since 0 stands for no page in the roots and the free list.
    header_.SetNextPage(1);
    headerChanged_ = true;
}

// The order matters: the check needs the decrypted header, ReadIndexDescs takes from the header
// how many slots are in use, and the cache is reset only once the page size has passed.
void TIndexFile::OpenFile() {
    if (!tableFile_.IsOpen) tableFile_.OpenFile();
    header_ = {};
    ClearIndexDescs();
    ReadHeader();
    CheckOpenedHeader();
    ReadIndexDescs();
    ResetCache();
}

void TIndexFile::CheckOpenedHeader() const {
    // The version and digest are read after decryption: a wrong password reads as a foreign file.
    if (const uint16_t code = TableFileFormatError(header_.Version(), header_.Digest())) Raise(code);
    if (header_.SecondaryIndexCount() > kMaxSecondaryIndexes) Raise(ZELTRA_HEADERCORRUPT);
    // Pages of any other size cannot hold a page header and three keys; the
    // cache would divide by them.
    const int32_t pageSize = table_.GetIndexPageSize();
    if (pageSize < kMinIndexPageSize || pageSize > kMaxIndexPageSize) Raise(ZELTRA_HEADERCORRUPT);
}

void TIndexFile::CloseFile() {
    ClearIndexDescs();
    // The pins on held pages are given back while their buffers still exist; after FreeAllBuffers
    // the pointers would dangle.
    ReleaseHeldPages();
    FreeAllBuffers();
    tableFile_.CloseFile();
}

void TIndexFile::ReadExactly(int64_t offset, std::span<uint8_t> bytes) {
    // A short read counts as a failure too, so a truncated file never leaves a partly filled
    // header or descriptor block in use.
    if (tableFile_.ReadAt(offset, bytes.data(), static_cast<int32_t>(bytes.size())) !=
        static_cast<int32_t>(bytes.size())) {
        Raise(ZELTRA_READERR);
    }
}

// ---- The page cache's questions ------------------------------------------------------

std::unique_ptr<TBuffer> TIndexFile::NewBuffer() {
    // Made with room for the entries of whichever index the page comes to serve.
    const int32_t payload = GetUnitDataSize();
    int32_t room = payload;
    // A buffer can be reused for a page of another index, so the largest room among the
    // descriptors wins. Empty slots take part with key length 0.
    for (const TIndexDescriptor& desc : descs_)
        room = std::max(room, TPage::EntryRoom(payload, desc.KeyLength()));
    return TBuffer::Make<TPage>(*this, room);
}

uint16_t TIndexFile::CorruptErrorCode() const {
    return ZELTRA_INDEXCORRUPT;
}

void TIndexFile::CheckCanGrow() {
    if (GetEndOffset() > GetDataEngine().Limits().MaxFileSize) Raise(ZELTRA_TABLEFULL);
}

void TIndexFile::IncUnitCount() {
    header_.SetNextPage(header_.NextPage() + 1);
    headerChanged_ = true;
}

int32_t TIndexFile::GetUnitDataSize() const {
    return GetUnitSize() - kPageHeaderSize;
}

int32_t TIndexFile::GetMaxBuffers() const {
    const TDataEngine& engine = GetDataEngine();
    const int32_t pageSize = GetUnitSize();
    // With a page size of 0 GetUnitDataSize would be negative, as it subtracts the page header, so
    // 0 is passed instead.
    return CacheLimitFor(engine.MaxTableIndexBufferSize, engine.MaxTableIndexBufferCount,
                         pageSize == 0 ? 0 : GetUnitDataSize());
}

// The descriptors stay as they are: the indexes remain defined, but with every root at 0 they hold
// no keys. Page numbering starts again at 1 with an empty free list.
void TIndexFile::EmptyFile() {
    ReleaseHeldPages();
    TBufferedFile::EmptyFile();
    header_.SetVersion(kCurrentTableVersion);
    header_.SetChangeCount(0);
    header_.SetNextPage(1);
    header_.SetFreePageHead(0);
    for (int32_t slot = 0; slot < kIndexSlotCount; ++slot) {
        header_.SetRoot(slot, 0);
        header_.SetDataRoot(slot, 0);
    }
    headerChanged_ = true;
}

// ---- Header --------------------------------------------------------------------------------

void TIndexFile::ReadHeader() {
    ReadExactly(0, header_.bytes);
    if (IsEncrypted()) table_.DecryptBuffer(header_.bytes);
    // The mark tells about the write that stored the header, not about this copy, so it is not
    // kept in memory.
    header_.SetChangedMark(false);
    headerChanged_ = false;
}

bool TIndexFile::WriteHeader(bool force) {
    if (!force && !headerChanged_) return false;
    // The new counter is taken only once the disk has it: a failed write changes nothing.
    const uint32_t changeCount = header_.ChangeCount() + 1;
    // Encryption works in place, so it is done on a copy and header_ stays readable.
    TIndexFileHeader image = header_;
    image.SetChangeCount(changeCount);
    // A forced write without a change stores the mark as false, yet still raises the change
    // counter.
    image.SetChangedMark(headerChanged_);
    if (IsEncrypted()) table_.EncryptBuffer(image.bytes);
    tableFile_.WriteAt(0, image.bytes.data(), static_cast<int32_t>(image.bytes.size()));
    header_.SetChangeCount(changeCount);
    table_.SetChanged();
    headerChanged_ = false;
    return true;
}

// Raises the counter in memory at once, without waiting for the write. WriteHeader then adds its
// own step: from 7, this call makes 8 and the next write stores 9.
void TIndexFile::MarkHeaderChanged() {
    header_.SetChangeCount(header_.ChangeCount() + 1);
    headerChanged_ = true;
    table_.SetChanged();
}

// The header read replaces the one in memory, so header changes not yet written are lost.
// Comparing for a difference, not for a larger value, also works when the counter wraps round to
// 0.
bool TIndexFile::RefreshHeader() {
    const uint32_t before = header_.ChangeCount();
    ReadHeader();
    return header_.ChangeCount() != before;
}

// ---- Descriptors ------------------------------------------------------------------------------

void TIndexFile::ClearIndexDescs() {
    descs_.fill(TIndexDescriptor{});
    RestampDescriptors();
}

void TIndexFile::ReadIndexDescs() {
    // Every open reads them: the read fills the block, which is not zeroed before.
    const auto block = std::make_unique_for_overwrite<uint8_t[]>(kDescriptorsSize);
    const std::span<uint8_t> bytes(block.get(), kDescriptorsSize);
    ReadExactly(kDescriptorsOffset, bytes);
    // WriteIndexDescs encrypts the block as one buffer, so it is decrypted whole before it is cut
    // into slots.
    if (IsEncrypted()) table_.DecryptBuffer(bytes);
    for (int32_t slot = 0; slot < kIndexSlotCount; ++slot) {
        // Slots past the secondary count are zeroed whatever the file has there, so leftovers of a
        // removed index do not come back. This needs the header to have been read already.
        if (slot <= LastSecondarySlot() || slot == kTextIndexSlot)
            std::copy_n(bytes.begin() + slot * TIndexDescriptor::kSize, TIndexDescriptor::kSize,
                        descs_[slot].bytes.begin());
        else
            descs_[slot].bytes.fill(0);
    }
    descsChanged_ = false;
    RestampDescriptors();
}

bool TIndexFile::WriteIndexDescs(bool force) {
    if (!force && !descsChanged_) return false;
    // The block starts as zeros and only slots in use are put into it, so unused slots reach the
    // disk empty.
    std::vector<uint8_t> block(kDescriptorsSize, 0);
    auto put = [&](int32_t slot) {
        std::copy(descs_[slot].bytes.begin(), descs_[slot].bytes.end(),
                  block.begin() + slot * TIndexDescriptor::kSize);
    };
    for (int32_t slot = 0; slot <= LastSecondarySlot(); ++slot) put(slot);
    put(kTextIndexSlot);
    if (IsEncrypted()) table_.EncryptBuffer(block);
    tableFile_.WriteAt(kDescriptorsOffset, block.data(), kDescriptorsSize);
    if (table_.ForceBufferFlush()) tableFile_.FlushFile();
    descsChanged_ = false;
    return true;
}

// The header is marked as well when a root or the secondary count changed along with the
// definition.
void TIndexFile::DescriptorsChanged(bool headerToo) {
    descsChanged_ = true;
    RestampDescriptors();
    if (headerToo) headerChanged_ = true;
}

bool TIndexFile::IndexNameExists(std::string_view name) const {
    for (int32_t slot = 0; slot <= LastSecondarySlot(); ++slot) {
        if (CompareTextNoCase(descs_[slot].Name().view(), name) == 0) return true;
    }
    return false;
}

void TIndexFile::TakeServedDescs(const TIndexFileHeader& header, std::span<const TIndexDescriptor> indexes,
                                 const TIndexDescriptor& textIndex) {
    // At most 31 descriptors fit, slots 0 to 30; a 32nd would land in the slot of the full-text
    // index.
    if (indexes.size() > static_cast<std::size_t>(kTextIndexSlot)) Raise(ZELTRA_HEADERCORRUPT);
    header_ = header;
    headerChanged_ = false;
    descs_ = {};
    std::copy(indexes.begin(), indexes.end(), descs_.begin());
    descs_[kTextIndexSlot] = textIndex;
    descsChanged_ = false;
    RestampDescriptors();
}

// A new definition makes the old keys meaningless, so the root goes back to 0 and the index starts
// empty. A negative slot becomes a huge unsigned number and at() throws.
void TIndexFile::SetIndexDesc(int32_t slot, const TIndexDescriptor& desc) {
    descs_.at(static_cast<std::size_t>(slot)).TakeDefinition(desc);
    SetIndexRoot(slot, 0);
    DescriptorsChanged(true);
}

// The keys keep their form, so the root is left alone and the header needs no write.
void TIndexFile::SetIndexNameAndFields(int32_t slot, const TIndexDescriptor& desc) {
    descs_.at(static_cast<std::size_t>(slot)).TakeNameAndFields(desc);
    DescriptorsChanged(false);
}

// Callers first refuse a KeyFieldCount above 128, as the byte can hold 255 and KeyFieldNo would
// read past the list. RecordID and RecordHash are not stored fields and pass.
void TIndexFile::CheckNoBlobKeyField(const TIndexDescriptor& desc) const {
    for (int32_t k = 1; k <= desc.KeyFieldCount(); ++k) {
        std::optional<TIndexKeyField> field = table_.FindStoredField(desc.KeyFieldNo(k));
        if (field && field->FieldType == fieldtype::Blob)
            Raise(ZELTRA_SEARCHCOLREQD, desc.Name(), field->Name);
    }
}

void TIndexFile::SetPrimaryIndexDesc(const TIndexDescriptor& desc) {
    const TIndexDescriptor& current = descs_[kPrimaryIndexSlot];
    // A primary index can be set only over an empty slot, where the key length is 0, or over the
    // default one on RecordID.
    if (current.KeyLength() != 0 && !IsDefaultPrimaryIndex(current)) Raise(ZELTRA_PRIMARYKEYREDEFINE);
    if (desc.KeyFieldCount() > kMaxIndexKeyFields) Raise(ZELTRA_INDEXLIMIT);
    CheckNoBlobKeyField(desc);
    SetIndexDesc(kPrimaryIndexSlot, desc);
    TIndexDescriptor& primary = descs_[kPrimaryIndexSlot];
    // TakeDefinition copied the caller's name and unique flag; a primary index has no name and is
    // unique whatever the caller gave.
    primary.SetName({});
    primary.SetUnique(true);
    SetIndexDataRoot(kPrimaryIndexSlot, 0);
}

// Every check comes before the first change, so a refused index leaves the header and descriptors
// as they were. The empty name is ruled out before its first character is read.
void TIndexFile::AddSecondaryIndexDesc(const TIndexDescriptor& desc) {
    const ShortString name = desc.Name();
    const int32_t count = header_.SecondaryIndexCount();
    if (count >= kMaxSecondaryIndexes || desc.KeyFieldCount() > kMaxIndexKeyFields)
        Raise(ZELTRA_INDEXLIMIT, name);
    if (name.empty()) Raise(ZELTRA_INDEXNAMEREQUIRED, name);
    if (!IsIdentStartChar(name[0])) Raise(ZELTRA_INVALIDINDEXNAME, name);
    for (int32_t slot = 1; slot <= count; ++slot) {
        if (CompareNameKeys(name.view(), descs_[slot].Name().view()) == 0) Raise(ZELTRA_INDEXEXISTS, name);
    }
    CheckNoBlobKeyField(desc);
    // Secondary slots are kept without gaps: with 3 in use the new index takes slot 4.
    const int32_t slot = count + 1;
    SetSecondaryIndexCount(slot);
    SetIndexDesc(slot, desc);
    SetIndexDataRoot(slot, 0);
}

void TIndexFile::DeleteIndexDesc(int32_t slot, bool remove) {
    CheckedSlot(slot);
    const int32_t count = header_.SecondaryIndexCount();
    if (remove && slot >= 1 && slot <= count) {
        // Roots and data roots move with their descriptors, or an index would read another one's
        // pages. Removing slot 2 of 5 moves 3, 4 and 5 to 2, 3 and 4. The last copy is from slot
        // 30 to 29, so the full-text slot is never touched.
        for (int32_t later = slot; later < kMaxSecondaryIndexes; ++later) {
            descs_[later] = descs_[later + 1];
            header_.SetRoot(later, header_.Root(later + 1));
            header_.SetDataRoot(later, header_.DataRoot(later + 1));
        }
        descs_[kMaxSecondaryIndexes] = {};
        header_.SetRoot(kMaxSecondaryIndexes, 0);
        header_.SetDataRoot(kMaxSecondaryIndexes, 0);
        header_.SetSecondaryIndexCount(static_cast<uint8_t>(count - 1));
        DescriptorsChanged(true);
        return;
    }
    // The default primary index is what a deleted primary falls back to, so deleting it changes
    // nothing. Any other slot reaching this point loses its root but, unless it is the primary,
    // keeps its definition.
    if (slot == kPrimaryIndexSlot && HasDefaultPrimaryIndex()) return;
    SetIndexRoot(slot, 0);
    if (slot == kPrimaryIndexSlot) descs_[kPrimaryIndexSlot] = DefaultPrimaryIndexDesc();
    DescriptorsChanged(true);
}

// ---- Roots, counts and free pages -------------------------------------------------------------

void TIndexFile::SetIndexRoot(int32_t slot, int32_t pageNo) {
    // Setting the same root again leaves the header unmarked, which saves a write.
    if (header_.Root(CheckedSlot(slot)) == pageNo) return;
    header_.SetRoot(slot, pageNo);
    headerChanged_ = true;
}

void TIndexFile::SetIndexDataRoot(int32_t slot, int32_t pageNo) {
    if (header_.DataRoot(CheckedSlot(slot)) == pageNo) return;
    header_.SetDataRoot(slot, pageNo);
    headerChanged_ = true;
}

// Only looks and takes nothing. A freed page is preferred; with an empty free list and NextPage at
// 12 the answer is 12, a page past the present end.
int32_t TIndexFile::GetNextFreePage() const {
    return header_.FreePageHead() != 0 ? header_.FreePageHead() : header_.NextPage();
}

void TIndexFile::SetFreePageHead(int32_t pageNo) {
    if (header_.FreePageHead() == pageNo) return;
    header_.SetFreePageHead(pageNo);
    headerChanged_ = true;
}

void TIndexFile::SetSecondaryIndexCount(int32_t count) {
    if (count < 0 || count > kMaxSecondaryIndexes) Raise(ZELTRA_INDEXLIMIT);
    if (header_.SecondaryIndexCount() == count) return;
    header_.SetSecondaryIndexCount(static_cast<uint8_t>(count));
    headerChanged_ = true;
}

// Page 0 is accepted as "no page", so callers about to read must rule it out themselves. With 40
// units, 0 to 40 pass and -1 and 41 do not.
bool TIndexFile::IsValidPage(int32_t pageNo) const {
    return pageNo == 0 || (pageNo >= 1 && pageNo <= GetUnitCount());
}

std::optional<int64_t> TIndexFile::KeyTotal(int32_t slot) {
    const int32_t root = GetIndexRoot(slot);
    if (root == 0) return 0;
    // A damaged root is for the reads that descend from it to report.
    if (!IsValidPage(root)) return std::nullopt;
    TBuffer* buffer = nullptr;
    GetBuffer(nullptr, slot, root, false, TReadDirection::None, buffer);
    TPagePin page(*this);
    page.Reset(static_cast<TPage*>(buffer));
    // A leaf root holds the whole index and can count its own keys. A root above other pages knows
    // the total only from key statistics, so without them there is no answer.
    if (!page->IsLeaf() && page->NoKeyStatistics()) return std::nullopt;
    return page->GetTotalKeyCount();
}

// ---- Page images -------------------------------------------------------------------------------

std::span<const uint8_t> TIndexFile::DecryptedPageImage(const uint8_t* image) {
    const auto size = static_cast<std::size_t>(GetUnitSize());
    if (!IsEncrypted()) return {image, size};
    pageImage_.assign(image, image + size);
    table_.DecryptBuffer(pageImage_);
    return pageImage_;
}

// Works in place: after the call an encrypted table's image can no longer be read as a page.
void TIndexFile::EncryptPageImage(uint8_t* image) {
    if (IsEncrypted()) table_.EncryptBuffer({image, static_cast<std::size_t>(GetUnitSize())});
}

}  // namespace zeltra
