#pragma once
// The index file of one open table: the definitions of its 32 index slots and
// the pages of all their B-trees, with the header and the descriptors kept in
// memory and the pages cached.
//
// Layout:
//   0       the 512-byte header (TIndexFileHeader)
//   512     32 descriptors of 768 bytes, slot 0 first; only slots 0 to the
//           number of secondary indexes and slot 31 are in use, every other
//           slot is written as zero bytes, so equal tables give equal files
//   25,088  the pages; page n (from 1) at 25,088 + (n - 1) x page size
// In an encrypted table the header, the descriptor area and each page are
// encrypted as one buffer each; what is cached is always clear.
//
// Invariants:
// - slots in memory beyond the last secondary index, up to 30, are zero;
// - the header-changed and descriptors-changed flags say what differs from
//   the disk; the table writes both with its buffers;
// - the header's numbers are outside input: opening refuses a format,
//   signature, index count or page size it cannot read safely, verification
//   checks every page number with IsValidPage, and a page that cannot be
//   unpacked raises 8965 and stays out of the cache.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/foundation/core/change_stamp.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/files/buffered_file.h"
#include "engine/foundation/files/engine_file.h"
#include "engine/storage/files/index_descriptor.h"
#include "engine/storage/files/index_file_header.h"
#include "engine/storage/files/index_file_services.h"
#include "engine/storage/files/table_engine_file.h"

namespace zeltra {

class TPage;
class TStorageCursor;

class TIndexFile : private TTableEngineFileHolder, public TBufferedFile {
public:
    static constexpr int64_t kDescriptorsOffset = 512;
    static constexpr int32_t kDescriptorsSize = kIndexSlotCount * TIndexDescriptor::kSize;
    static constexpr int64_t kPagesOffset = kDescriptorsOffset + kDescriptorsSize;

    explicit TIndexFile(IIndexFileTable& table);

    // The file under the cache; the table gives it its name and flags.
    TEngineFile& EngineFile() { return tableFile_; }
    // The table's stored fields, as key fields see them.
    const IIndexFieldLookup& FieldLookup() const { return table_; }

    // Reads and checks the header and reads the descriptors. Raises 12035 for
    // an older format, 12036 for another format or engine signature, 8961
    // for more than 30 secondary indexes or a page size no table is made
    // with, and 9217 for a file too short to hold header and descriptors.
    void OpenFile();
    // An empty file of the current version and signature; nothing is written
    // until the header and descriptors are.
    void CreateFile();
    // Drops the cached pages unwritten and the descriptors.
    void CloseFile();

    // ---- What the page cache asks ------------------------------------------------
    std::unique_ptr<TBuffer> NewBuffer() override;
    uint16_t CorruptErrorCode() const override;
    void CheckCanGrow() override;
    void IncUnitCount() override;
    int32_t GetMaxBuffers() const override;
    int32_t GetMaxReadAhead() const override { return 1; }
    int32_t GetUnitSize() const override { return table_.GetIndexPageSize(); }
    int32_t GetUnitDataSize() const override;
    int64_t GetDataOffset() const override { return kPagesOffset; }
    int32_t GetUnitCount() const override { return header_.NextPage() - 1; }
    uint8_t GetMRUSearchDepth() const override { return 2; }
    uint8_t GetCacheGrowBy() const override { return 4; }
    // Cuts the pages off and makes every index empty; the descriptors stay.
    void EmptyFile() override;
    // A row's commit overwrites a page or so of each index, mostly pages the
    // writer read or wrote just before.
    bool KeepsDiskImages() const override { return true; }

    // ---- Pages held between insertions that no other writer comes between ------------
    // Pages an insertion went down an index by stay pinned within a
    // transaction and in a table held exclusively: the next insertion into that
    // index mostly passes the same pages and takes them without asking the cache. A
    // flush refuses a pinned modified page, so the table lets them go before
    // it writes and when it drops its caches.
    // The page held for the slot at Level (1 the root) when it is PageNo and
    // still cached, pinned once more for the caller; else nullptr.
    TPage* TakeHeldPage(int32_t slot, int32_t level, int32_t pageNo);
    // Within a transaction or an exclusive table, holds Page for the slot at Level instead of the one held.
    void HoldPage(int32_t slot, int32_t level, TPage& page);
    void ReleaseHeldPages();

    // ---- Header ---------------------------------------------------------------------
    void ReadHeader();
    // Writes when Force or changed, raising the change counter; True when written.
    bool WriteHeader(bool force);
    void MarkHeaderChanged();
    // Re-reads the header; True when another writer raised its change counter.
    bool RefreshHeader();
    uint32_t GetChangeCount() const { return header_.ChangeCount(); }
    TIndexFileHeader CopyHeader() const { return header_; }
    bool HeaderChanged() const { return headerChanged_; }

    // ---- Verification and repair of the header and descriptors ---------------------
    // Raises 8961 at the first inconsistency.
    void VerifyHeader() const;
    // Reports every finding as one line through the cursor's log callback;
    // unless VerifyOnly, fixes the descriptors in memory and drops those that
    // cannot be fixed. True when nothing was found.
    bool RepairHeader(const TStorageCursor& cursor, bool verifyOnly);

    // ---- Descriptors ------------------------------------------------------------------
    void ReadIndexDescs();
    // Writes when Force or changed; True when written.
    bool WriteIndexDescs(bool force);
    void ClearIndexDescs();
    // A remote table's header and descriptors as its server sent them: the
    // primary and secondary indexes from slot 0, and the full-text index.
    void TakeServedDescs(const TIndexFileHeader& header, std::span<const TIndexDescriptor> indexes,
                         const TIndexDescriptor& textIndex);
    bool IndexDescsChanged() const { return descsChanged_; }
    // A new stamp whenever any descriptor may have changed in memory. A
    // reference: a cursor keeps where it lives and reads it by one load.
    const uint64_t& DescriptorsStamp() const { return descsStamp_; }
    const TIndexDescriptor& GetIndexDesc(int32_t slot) const {
        return descs_.at(static_cast<std::size_t>(slot));
    }
    bool HasDefaultPrimaryIndex() const { return IsDefaultPrimaryIndex(descs_[kPrimaryIndexSlot]); }
    // Case-insensitive over the primary and the secondary indexes; the empty
    // name is the primary index's.
    bool IndexNameExists(std::string_view name) const;
    // The slot's definition (its root becomes 0: the index is empty).
    void SetIndexDesc(int32_t slot, const TIndexDescriptor& desc);
    void SetIndexNameAndFields(int32_t slot, const TIndexDescriptor& desc);
    // Raises 9993 when a primary index of the table's own is defined, 9487
    // above 128 key fields and 12292 for a BLOB key field.
    void SetPrimaryIndexDesc(const TIndexDescriptor& desc);
    // Appends a secondary index. Raises 9487 (30 already, or above 128 key
    // fields), 10010 (no name), 10022 (a name that is no identifier), 10027 (a
    // name in use, ignoring case and blanks around it) and 12292 (a BLOB field).
    void AddSecondaryIndexDesc(const TIndexDescriptor& desc);
    // With Remove a secondary slot is dropped and the later ones move down;
    // otherwise the index is emptied (its root 0), and a primary index of the
    // table's own gives way to the default one.
    void DeleteIndexDesc(int32_t slot, bool remove);

    // ---- Roots, counts and the free-page chain ----------------------------------
    // Setters mark the header changed only when the value differs.
    int32_t GetIndexRoot(int32_t slot) const { return header_.Root(CheckedSlot(slot)); }
    void SetIndexRoot(int32_t slot, int32_t pageNo);
    int32_t GetIndexDataRoot(int32_t slot) const { return header_.DataRoot(CheckedSlot(slot)); }
    void SetIndexDataRoot(int32_t slot, int32_t pageNo);
    // The first free page, else the page after the last.
    int32_t GetNextFreePage() const;
    void SetFreePageHead(int32_t pageNo);
    int32_t GetSecondaryIndexCount() const { return header_.SecondaryIndexCount(); }
    // Raises 9487 above 30.
    void SetSecondaryIndexCount(int32_t count);
    // 0, or a page of the file.
    bool IsValidPage(int32_t pageNo) const;
    // The keys of the slot's index as its root page sums them; none when the
    // root is an internal page that keeps no key counts, or no page of the file.
    std::optional<int64_t> KeyTotal(int32_t slot);

    // ---- For the pages ------------------------------------------------------------------
    bool IsEncrypted() const { return table_.IsEncrypted(); }
    // The page image as the page reads it: decrypted into a scratch copy in an
    // encrypted table, else the image itself.
    std::span<const uint8_t> DecryptedPageImage(const uint8_t* image);
    void EncryptPageImage(uint8_t* image);

protected:
    // What a write changes in the header, kept for its undo.
    void SaveHeaderForUndo() override { undoHeader_ = header_; }
    void RestoreHeaderForUndo() override {
        // A held page may be one the write added.
        ReleaseHeldPages();
        header_ = undoHeader_;
    }

private:
    static int32_t CheckedSlot(int32_t slot);
    TErrorContext Names(const ShortString& indexName = {}) const;
    [[noreturn]] void Raise(uint16_t code, const ShortString& indexName = {},
                            const ShortString& fieldName = {}) const;
    // The whole range, or 9217.
    void ReadExactly(int64_t offset, std::span<uint8_t> bytes);
    void CheckOpenedHeader() const;
    // Raises 12292 naming the first BLOB field among the descriptor's key fields.
    void CheckNoBlobKeyField(const TIndexDescriptor& desc) const;
    int32_t LastSecondarySlot() const;
    void DescriptorsChanged(bool headerToo);
    void RestampDescriptors() { descsStamp_ = NewChangeStamp(); }

    IIndexFileTable& table_;
    TIndexFileHeader header_;
    TIndexFileHeader undoHeader_;
    bool headerChanged_ = false;
    std::array<TIndexDescriptor, kIndexSlotCount> descs_{};
    bool descsChanged_ = false;
    uint64_t descsStamp_ = NewChangeStamp();
    std::vector<uint8_t> pageImage_;  // an encrypted page, decrypted
    // By slot, the held page of each level from the root (index 0) down; each holds a pin.
    std::array<std::vector<TPage*>, kIndexSlotCount> heldPages_;
    bool pagesHeld_ = false;
};

}  // namespace zeltra
