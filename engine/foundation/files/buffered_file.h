#pragma once
// A cache of the fixed-size units (records, index pages, BLOB blocks) of one
// table file. Unit n lies at GetDataOffset + (n - 1) x GetUnitSize.
//
// Invariants:
// - every cached buffer is both in the table by unit number and in the
//   most-recently-used chain; the table holds at most CacheLimit entries
//   except while every buffer is modified or pinned, when the limit grows;
// - the modified cached buffers, and only they, are in the modified chain,
//   so that a flush or a commit's look at what it changed walks those alone;
// - a hit allocates nothing: the few most recent buffers, then the table; a
//   miss that reuses a buffer keeps its entry of the table too;
// - a miss issues one read for its whole read-ahead window, caching the
//   units of it the cursor reaches, and one per window-wide span of the
//   further units the cursor names (GetUnitsAhead), caching only those; a
//   flush one write per run of consecutive modified units;
// - a unit stays Modified until its write succeeded, so nothing is dropped
//   after a failed write;
// - inside the table's transaction, and while a write keeps its undo, modified
//   units are never written to make room; outside them only through the
//   table's SpillUnits, which journals them first where commits are journaled;
// - a buffer dropped while pinned (the table changed under a step that holds
//   pages and starts again) stays allocated, out of the cache, until its
//   last pin is released;
// - a read may take in a window wider than the cache: the units past those
//   cached stay as the disk image (the kept window) and serve later misses,
//   trusted exactly as a cached clean unit is: dropping the cache (as a
//   change check that finds another process's change does) drops the
//   window, and a write of this file ends it, but for the flush a read makes
//   to find room for the units it takes in: that one writes none of the
//   units the read covers (they stay modified in the cache, which answers
//   before the window), so the read keeps its window. A unit this process
//   changed is thus served from the cache until written and never from a
//   window after. So are the single units a visit kept (a filter's passing
//   records, for the walk that shows them).
//   A visit keeps the window it read too, wider than the batch it visits:
//   the visits of the next batches take their units from it, each after a
//   change check of its own, and read only past it;
// - every buffer from the least recently used end up to modifiedRunEnd_ is
//   modified: the search for a free buffer starts after that run, so a
//   transaction that keeps adding units does not walk all it added before.
//   A buffer made clean, or linked in after a modified one, ends the run;
// - a disk image kept beside a cached unit (KeepsDiskImages) is what the
//   disk holds at it: taken from an image read from the file (or kept from
//   such a read) or written to it; unknown after a read or write of it
//   while the table wants none and after a write of it that failed, and
//   gone with the buffer when it leaves the cache. A write to the file past
//   the cache that keeps cached units across it forgets them all
//   (ForgetDiskImages);
// - the spare buffers, unpinned and out of the cache, number at most
//   GetMaxBuffers less the cached units: a cache filled again takes them
//   before making new ones, and holds no more memory than a full cache.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/foundation/files/buffer.h"
#include "engine/foundation/files/buffered_file_services.h"
#include "engine/foundation/files/unit_table.h"
#include "platform/rtl/function_ref.h"

namespace zeltra {

class TBufferedFile {
public:
    TBufferedFile(IBufferedFileIO& file, IBufferedFileTable& table);
    virtual ~TBufferedFile();
    TBufferedFile(const TBufferedFile&) = delete;
    TBufferedFile& operator=(const TBufferedFile&) = delete;

    // ---- Answered by the data, index and BLOB files ---------------------------
    virtual std::unique_ptr<TBuffer> NewBuffer() = 0;
    // The file's corruption code: data records, index pages or BLOB blocks.
    virtual uint16_t CorruptErrorCode() const = 0;
    // Raises the table-full error when one more unit would pass the limits.
    virtual void CheckCanGrow() = 0;
    virtual void IncUnitCount() = 0;
    virtual int32_t GetMaxBuffers() const = 0;
    virtual int32_t GetMaxReadAhead() const = 0;
    virtual int32_t GetUnitSize() const = 0;
    virtual int32_t GetUnitDataSize() const = 0;
    virtual int64_t GetDataOffset() const = 0;
    virtual int32_t GetUnitCount() const = 0;
    virtual uint8_t GetMRUSearchDepth() const = 0;
    virtual uint8_t GetCacheGrowBy() const = 0;
    // Units to read in one go for the cursor; 1 here (no read-ahead).
    virtual int32_t GetReadAhead(IBufferedFileCursor* cursor, TReadDirection direction);
    // Units to read in one go, of which the read-ahead's are cached and the
    // rest kept as the window; the read-ahead here. Never fewer than
    // GetReadAhead answers: a miss in the kept window asks only that.
    virtual int32_t GetReadWindow(IBufferedFileCursor* cursor, TReadDirection direction);
    // At most MaxCount units apart from the window that the cursor reaches
    // next, read with it; none here.
    virtual void GetUnitsAhead(IBufferedFileCursor* cursor, int32_t maxCount, std::vector<int32_t>& units);
    // The first unit from UnitNo toward Last (either way, both included) that
    // a read-ahead for the cursor caches, 0 when none; every unit here.
    virtual int32_t NextReachedUnit(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last);
    // The first run of consecutive units from UnitNo up to Last that a
    // read-ahead for the cursor caches; here the unit NextReachedUnit
    // answers, alone.
    virtual TReachedRun NextReachedRun(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last);
    // A unit's disk image is its content as it stands (nothing decrypted or
    // unpacked): a visit hands it where it was read; never here.
    virtual bool ImagesAreContent() const { return false; }
    // Keeps beside a cached unit the bytes the disk holds at it, whenever the
    // cache knows them and the table wants them (WantsDiskImages): read with
    // the unit, or written from it. None here: only a file whose commits
    // overwrite units in place gains by it.
    virtual bool KeepsDiskImages() const { return false; }
    // Limits from the settings; the files call it when they open.
    virtual void ResetCache();
    // Cuts the file after its header and drops every cached unit, keeping
    // their buffers as spares for the units the file takes next (a result
    // table is emptied and filled again at each execution); the files then
    // reset their counts.
    virtual void EmptyFile();

    // ---- The cache --------------------------------------------------------------
    // The unit's buffer, pinned until ReleaseBuffer. The unit after the last
    // is appended: zeroed, counted, and not written until flushed. False, with
    // Buffer nullptr, only when the cursor's change check found the table
    // changed by another session: the caller starts its step again. Without a
    // cursor nothing is checked and nothing read ahead.
    bool GetBuffer(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, bool readAhead,
                   TReadDirection direction, TBuffer*& buffer);
    void ReleaseBuffer(TBuffer* buffer);
    // Hands Visit, in order, the number and content of each unit from First
    // on that the cursor reaches, as far as one read window goes and at most
    // MaxCount units (what is left of a batch read under one lock), caching
    // none: a cached unit's own buffer, else its image as read, decoded into
    // a scratch buffer unless ImagesAreContent. A walk that looks at each
    // unit once (a filter testing every record) so passes the cache by. The
    // change check comes first, as for a miss. The read takes in the whole
    // window and keeps it: a later visit that finds First in the kept window,
    // after its own change check found nothing, visits from there, as far as
    // the window goes, without a read. A unit read for which Visit answers
    // True is kept as read, for a later miss (the walk through the records a
    // filter let pass), up to kKeptUnitBytes of them from one ascending walk.
    // The last unit the visit covered; 0, visiting nothing, when the check
    // found the table changed by another session. Visit must not use this
    // file but through a visit of its own (a callback filtering this table).
    using TUnitVisitor = rtl::TFunctionRef<bool(int32_t unitNo, std::span<const uint8_t> content)>;
    static constexpr size_t kKeptUnitBytes = 2 * 1024 * 1024;
    int32_t VisitUnits(IBufferedFileCursor& cursor, int32_t first, int32_t maxCount, TUnitVisitor visit);
    // Writes the modified units; True when anything was written. A modified
    // pinned unit is skipped with AllowPinned and is a corruption without.
    bool FlushBuffers(bool allowPinned);
    // Drops every cached unit without writing it (closing, discarding), and
    // the spares; a pinned one leaves the cache now and is freed when released.
    void FreeAllBuffers();
    // Back to GetMaxBuffers after growth, freeing clean unpinned units oldest
    // first and the spares past the room the cached units leave.
    void TrimCache();

    // ---- Undo of one write (buffered_file_undo.cpp) ------------------------------
    // A write whose caches already hold earlier writes not on disk (a table
    // held exclusively) keeps its undo: every unit it asks for is saved as it
    // was before its first change, the header with it, and no modified unit is
    // written to make room meanwhile, so that the disk still holds every unit
    // that was clean. KeepUndo first makes that room, spilling modified units
    // through the table when no clean one is free: a failure there comes
    // before any change.
    void KeepUndo();
    // The write completed: the saved units are forgotten.
    void DropUndo();
    // The write failed: the header and every unit it changed are put back as
    // they were, and the units it added leave the cache.
    void Undo();

    int64_t GetEndOffset() const;
    rtl::ShortString GetTableName() const { return table_.TableName(); }
    rtl::ShortString GetDatabaseName() const { return table_.DatabaseName(); }
    [[noreturn]] void RaiseCorrupt() const;

    // Unit Next lies after Previous and so near that one read taking both,
    // the units between copied for nothing, costs less than a read of each.
    bool NearAfter(int32_t previous, int32_t next) const;

    int32_t CacheLimit() const { return cacheLimit_; }
    int32_t MaxReadAhead() const { return maxReadAhead_; }
    int32_t CachedCount() const { return buffers_.Size(); }
    bool IsCached(int32_t unitNo) const;
    // The buffer is still the one cached for its unit: one that was pinned
    // when the cache was emptied has left it, and only its pins keep it.
    bool StillCached(const TBuffer& buffer) const { return buffer.cached_; }
    // The unit's cached buffer as it stands, nullptr when it is not cached:
    // no request is counted, nothing pinned, the recently-used order kept.
    // For a look that ends before the cache is used again.
    const TBuffer* PeekCached(int32_t unitNo) const { return buffers_.Find(unitNo); }
    // The bytes the disk holds at the cached unit, as the cache knows them:
    // read or written under the write lock this process holds, or since, as
    // nobody else wrote the file meanwhile (else the cache was dropped).
    // Empty when not known.
    std::span<const uint8_t> KnownDiskImage(int32_t unitNo) const;
    // The disk images known go: for a write to the file past the cache, which
    // may keep cached units across it.
    void ForgetDiskImages();
    // The units a flush would write now, in no particular order.
    std::vector<int32_t> ModifiedUnits() const;
    // The offset and disk image of each unit a flush would write now, in no
    // particular order: what the file holds once that flush reached the disk.
    using TImageVisitor = rtl::TFunctionRef<void(int64_t offset, std::span<const uint8_t> image)>;
    void VisitModifiedImages(TImageVisitor visit) const;
    // How many they are, without walking the cache.
    int32_t ModifiedCount() const { return modifiedCount_; }
    // The units asked for with GetBuffer since the file was made, hits and misses alike.
    int64_t UnitRequests() const { return unitRequests_; }
    // The units a visit kept as read for a later miss.
    int32_t KeptUnitCount() const { return static_cast<int32_t>(keptUnits_.Units.size()); }
    // The units visits decoded into a scratch buffer since the file was made.
    int64_t VisitDecodes() const { return visitDecodes_; }
    // The buffers NewBuffer made for the cache since the file was made.
    int64_t BuffersMade() const { return buffersMade_; }
    int32_t SpareCount() const { return static_cast<int32_t>(spares_.size()); }

protected:
    // The header values a write changes, saved by KeepUndo and put back by Undo.
    virtual void SaveHeaderForUndo() {}
    virtual void RestoreHeaderForUndo() {}
    // Saves the unit as it is now, unless the write's undo has it already.
    void SaveForUndo(TBuffer& buffer) {
        if (keepingUndo_) SaveUnitForUndo(buffer);
    }
    // The cache limit for a byte budget and a count cap: the budget divided
    // by the cost of one cached unit, 1 to MaxCount.
    static int32_t CacheLimitFor(int32_t budgetBytes, int32_t maxCount, int32_t unitDataSize);
    IBufferedFileIO& File() const { return file_; }
    IBufferedFileTable& Table() const { return table_; }

private:
    int64_t UnitOffset(int32_t unitNo) const;
    // The cached buffer of the unit; nullptr when none.
    TBuffer* FindBuffer(int32_t unitNo) const;
    TBuffer* FindRecent(int32_t unitNo) const;
    void LinkFirst(TBuffer& buffer);
    // Links a buffer out of the chain in after Anchor.
    void LinkAfter(TBuffer& buffer, TBuffer& anchor);
    void MoveFirst(TBuffer& buffer);
    void MoveAfter(TBuffer& buffer, TBuffer& anchor);
    void Unlink(TBuffer& buffer);
    TBuffer* FindFreeBuffer();
    // A cached buffer of this file turned modified or clean.
    friend class TBuffer;
    void BufferModifiedChanged(TBuffer& buffer, bool modified) {
        if (modified) {
            LinkModified(buffer);
        } else {
            UnlinkModified(buffer);
            modifiedRunEnd_ = nullptr;
        }
    }
    void LinkModified(TBuffer& buffer);
    void UnlinkModified(TBuffer& buffer);
    // Visit(TBuffer&) for every modified cached unit, in no particular order,
    // none turning clean meanwhile. A commit asks this several times: a
    // walk of the whole cache would cost it more the larger the cache.
    template <typename Visit>
    void ForEachModified(Visit&& visit) const {
        for (TBuffer* buffer = modifiedHead_; buffer != nullptr; buffer = buffer->nextModified_)
            visit(*buffer);
    }
    // A free buffer, after writing modified ones when that is allowed.
    TBuffer* FindOrMakeFreeBuffer();
    // Drops every cached unit, keeping up to Spares of the unpinned buffers
    // as spares and freeing the rest.
    void DropAllBuffers(int32_t spares);
    // Frees the spares past Count.
    void LimitSpares(int32_t count);
    // A spare when there is one, else a new buffer.
    std::unique_ptr<TBuffer> SpareOrNewBuffer();
    // A buffer cached for the unit, first in the chain or after Anchor: a new
    // one below the limit, else a free one reused, else a new one past the
    // limit; taken in from Image, or cleared without one.
    TBuffer& CacheUnit(int32_t indexNo, int32_t unitNo, const uint8_t* image = nullptr,
                       TBuffer* anchor = nullptr);
    void RemoveBuffer(TBuffer& buffer);
    bool FreeOneBuffer();
    TBuffer& AppendUnit(int32_t indexNo, int32_t unitNo);
    // Reads Span units from the requested one and caches the Count nearest
    // (the rest are kept as the window). The requested unit's buffer,
    // pinned; nullptr when it was not read.
    TBuffer* ReadUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, int32_t count,
                       int32_t span, TReadDirection direction);
    // Images of units First..Last, one after the other from Base.
    struct TUnitImages {
        const uint8_t* Base;
        int32_t First;
        int32_t Last;
    };
    // Caches the requested unit and up to Count - 1 further in the direction
    // that the cursor reaches, from their images; the requested unit's buffer, pinned.
    TBuffer* TakeUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, int32_t count,
                       TReadDirection direction, const TUnitImages& images);
    // Caches Taking's units from their images, in order, the first (the
    // requested one) pinned and first in the chain, each further one chained
    // after the one before; the first's buffer.
    TBuffer* TakeListedUnits(int32_t indexNo);
    // The kept window holds the unit's image as the file holds it.
    bool WindowHolds(int32_t unitNo) const;
    // As ReadUnits, from the kept window without a read; nullptr when the window does not hold the unit.
    TBuffer* TakeWindowUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, int32_t count,
                             TReadDirection direction);
    // As ReadUnits, from the kept units; nullptr when they do not hold the unit.
    TBuffer* TakeKeptUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, int32_t count,
                           TReadDirection direction);
    void KeepWindow(int32_t first, int32_t last);
    void KeepUnit(int32_t unitNo, const uint8_t* image);
    // The kept window and units no longer hold the file's units; their memory stays for reuse.
    void DropWindow() {
        keptWindow_.Last = 0;
        keptUnits_.Units.clear();
        keptUnits_.Images.clear();
        ++windowDrops_;
    }
    // Drops them and frees their memory.
    void FreeWindow() {
        keptWindow_ = {};
        keptUnits_ = {};
        ++windowDrops_;
    }
    // The unit's buffer filled from its image unless the cached copy is newer
    // or in use; first in the chain, or after Anchor.
    TBuffer& TakeReadUnit(int32_t indexNo, int32_t unitNo, const uint8_t* image, TBuffer* anchor = nullptr);
    // Caches the units the cursor reaches next that are not cached yet.
    void ReadUnitsAhead(IBufferedFileCursor* cursor, int32_t indexNo, int32_t maxCount);
    // One read from the first unit to the last; only these units are cached.
    void ReadNamedUnits(int32_t indexNo, std::span<const int32_t> units);
    // Reads Count units from First into Into for a read whose window the
    // caller's guard clears; the last whole unit read.
    int32_t ReadWindow(int32_t first, int32_t count, std::vector<uint8_t>& into);
    const uint8_t* WindowImage(int32_t first, int32_t unitNo) const;
    void WriteRun(size_t first, size_t count);
    // The disk holds Image at the buffer's unit now; nullptr when what it
    // holds is not known. Kept only when the file and the table want it.
    void NoteDiskImage(TBuffer& buffer, const uint8_t* image);
    void SaveUnitForUndo(TBuffer& buffer);
    // Takes a unit out of the cache for good; a pinned one is freed when released.
    void DropUnit(TBuffer& buffer);

    IBufferedFileIO& file_;
    IBufferedFileTable& table_;
    // Scratch images of one read and one run; kept between calls so that
    // misses and flushes do not allocate once warm.
    std::vector<uint8_t> readBuffer_;
    int32_t readWindowSize_ = 0;   // the byte range of the read under way,
    int64_t readWindowStart_ = 0;  // both 0 outside a read
    std::vector<uint8_t> writeBuffer_;
    // The decoded unit of VisitUnits, apart from the cache's buffers.
    std::unique_ptr<TBuffer> visitUnit_;
    // The disk images of units First..Last as a read found them; none while
    // Last is 0. Where they lie and their size are the file's own: a header
    // that changes them comes with a drop of the cache, which drops the window.
    struct TKeptWindow {
        std::vector<uint8_t> Image;
        int32_t First = 0;
        int32_t Last = 0;
    } keptWindow_;
    // The times the kept window and units were dropped: a visit that took the
    // window out for its walk puts it back only when none came meanwhile.
    uint64_t windowDrops_ = 0;
    // The disk images of single units a visit kept, by ascending unit number.
    struct TKeptUnits {
        std::vector<int32_t> Units;
        std::vector<uint8_t> Images;
    } keptUnits_;
    // The units a miss is caching and their images, the requested one first;
    // kept between calls so that a warm miss does not allocate.
    struct TUnitImage {
        int32_t UnitNo;
        const uint8_t* Image;
    };
    std::vector<TUnitImage> taking_;
    std::vector<uint8_t> takingImages_;
    std::vector<int32_t> unitsAhead_;
    TBuffer* mruHead_ = nullptr;
    TBuffer* lruTail_ = nullptr;
    // The buffer that followed the one last handed out in the chain: a walk
    // asks for it next, and a take chains the units it cached in walk order.
    // Always a cached buffer (nullptr once it leaves the chain).
    TBuffer* walkNext_ = nullptr;
    // Dropped from the cache while pinned, waiting for their release.
    std::vector<std::unique_ptr<TBuffer>> droppedPinned_;
    // Buffers of units no longer cached, for the next units taken in.
    std::vector<std::unique_ptr<TBuffer>> spares_;
    TBuffer* modifiedRunEnd_ = nullptr;  // nullptr: no run known
    TBuffer* modifiedHead_ = nullptr;    // the chain of the modified cached buffers
    int32_t modifiedCount_ = 0;          // its length
    TUnitTable buffers_;
    // No cached unit lies past it: an append after it, as every append but
    // one over a lowered count, needs no lookup of the unit it adds.
    int32_t cachedUnitsEnd_ = 0;
    int32_t cacheLimit_ = 1;
    std::vector<TBuffer*> flushList_;
    int32_t maxReadAhead_ = 1;
    int64_t unitRequests_ = 0;
    int64_t visitDecodes_ = 0;
    int64_t buffersMade_ = 0;
    // The undo of the write under way (see KeepUndo): the units as they were
    // before it changed them, the count of units before it added any, and
    // the copies of former writes for reuse.
    bool keepingUndo_ = false;
    std::vector<std::unique_ptr<TBuffer>> undoUnits_;
    int32_t undoUnitCount_ = 0;
    std::vector<std::unique_ptr<TBuffer>> undoSpares_;
};

}  // namespace zeltra
