#include "engine/foundation/files/buffered_file.h"

#include <algorithm>
#include <utility>

#include "engine/foundation/core/raise_error.h"

namespace zeltra {
namespace {

// A flush writes a run of consecutive units in writes of at most this many
// units: one commit of a long transaction would otherwise take in (and
// fault in) a write buffer as large as everything it changed.
constexpr size_t kMaxUnitsPerWrite = 256;

// Clears the read window however a read ends: a flush started meanwhile
// must again be free to write every unit.
class TReadWindowGuard {
public:
    TReadWindowGuard(int32_t& size, int64_t& start) : size_(size), start_(start) {}
    ~TReadWindowGuard() {
        size_ = 0;
        start_ = 0;
    }
    TReadWindowGuard(const TReadWindowGuard&) = delete;
    TReadWindowGuard& operator=(const TReadWindowGuard&) = delete;

private:
    int32_t& size_;
    int64_t& start_;
};

// Frees a buffer the cache dropped while it was pinned, now unpinned. Out
// of line: every record read releases its buffer, and almost never one of these.
[[gnu::noinline]] void FreeDropped(std::vector<std::unique_ptr<TBuffer>>& dropped, const TBuffer* buffer) {
    std::erase_if(dropped, [&](const std::unique_ptr<TBuffer>& held) { return held.get() == buffer; });
}

// The most units one miss takes in, the requested ones with those read ahead.
// Only a clean or a free buffer is given up for a unit read, so units past
// that room would push out ones the same read took in, which the walk reaches
// first: with a cache mostly holding unwritten changes (a result just filled),
// every step then reads its next units again.
int32_t ReadAheadReach(int32_t maxReadAhead, int32_t cacheLimit, int32_t modifiedCount) {
    return std::max(std::min(maxReadAhead, cacheLimit - modifiedCount), 1);
}

void EnsureSize(std::vector<uint8_t>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size);
}

// Puts buffers of distinct units in unit order. A commit's units mostly lie
// close together (the records it appended, the pages they filled): each
// then takes its place by its number, with no comparisons between them.
void OrderByUnit(std::vector<TBuffer*>& buffers) {
    const auto [low, high] = std::ranges::minmax(buffers, {}, &TBuffer::UnitNumber);
    const int32_t first = low->UnitNumber();
    const auto span = static_cast<size_t>(high->UnitNumber() - first) + 1;
    if (span > 4 * buffers.size()) {
        std::ranges::sort(buffers, {}, &TBuffer::UnitNumber);
        return;
    }
    std::vector<TBuffer*> places(span, nullptr);
    for (TBuffer* buffer : buffers) places[static_cast<size_t>(buffer->UnitNumber() - first)] = buffer;
    std::erase(places, nullptr);
    buffers.swap(places);
}

}  // namespace

bool IBufferedFileTable::SpillUnits(TBufferedFile& file) {
    return file.FlushBuffers(true);
}

TBufferedFile::TBufferedFile(IBufferedFileIO& file, IBufferedFileTable& table) : file_(file), table_(table) {}

TBufferedFile::~TBufferedFile() {
    FreeAllBuffers();
}

int32_t TBufferedFile::GetReadAhead(IBufferedFileCursor*, TReadDirection) {
    return 1;
}

int32_t TBufferedFile::GetReadWindow(IBufferedFileCursor* cursor, TReadDirection direction) {
    return GetReadAhead(cursor, direction);
}

void TBufferedFile::GetUnitsAhead(IBufferedFileCursor*, int32_t, std::vector<int32_t>& units) {
    units.clear();
}

int32_t TBufferedFile::NextReachedUnit(IBufferedFileCursor*, int32_t unitNo, int32_t) {
    return unitNo;
}

TReachedRun TBufferedFile::NextReachedRun(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) {
    const int32_t reached = NextReachedUnit(cursor, unitNo, last);
    return {reached, reached};
}

void TBufferedFile::ResetCache() {
    DropWindow();
    // A file opened or made again may have units of another size.
    spares_.clear();
    cacheLimit_ = GetMaxBuffers();
    maxReadAhead_ = GetMaxReadAhead();
}

void TBufferedFile::EmptyFile() {
    file_.Truncate(GetDataOffset());
    // No cached unit lies within the file any more: one written back later
    // would land past its end. Their buffers serve the units that fill it again.
    DropAllBuffers(GetMaxBuffers());
    if (table_.ForceBufferFlush()) file_.FlushToDisk();
    table_.SetChanged();
}

int32_t TBufferedFile::CacheLimitFor(int32_t budgetBytes, int32_t maxCount, int32_t unitDataSize) {
    if (unitDataSize == 0) return maxCount;
    int32_t cost = unitDataSize + static_cast<int32_t>(sizeof(TBuffer));
    return std::max(std::min(budgetBytes / cost, maxCount), 1);
}

int64_t TBufferedFile::GetEndOffset() const {
    return UnitOffset(GetUnitCount() + 1);
}

int64_t TBufferedFile::UnitOffset(int32_t unitNo) const {
    return GetDataOffset() + static_cast<int64_t>(unitNo - 1) * GetUnitSize();
}

void TBufferedFile::RaiseCorrupt() const {
    RaiseEngineError(CorruptErrorCode(),
                     TErrorContext{.DatabaseName = GetDatabaseName(), .TableName = GetTableName()});
}

bool TBufferedFile::IsCached(int32_t unitNo) const {
    return FindBuffer(unitNo) != nullptr;
}

std::vector<int32_t> TBufferedFile::ModifiedUnits() const {
    std::vector<int32_t> units;
    units.reserve(static_cast<size_t>(modifiedCount_));
    ForEachModified([&](const TBuffer& buffer) { units.push_back(buffer.unitNumber_); });
    return units;
}

void TBufferedFile::VisitModifiedImages(TImageVisitor visit) const {
    std::vector<uint8_t> image(static_cast<size_t>(GetUnitSize()));
    ForEachModified([&](const TBuffer& buffer) {
        buffer.MakeImage(image.data());
        visit(UnitOffset(buffer.unitNumber_), image);
    });
}

void TBufferedFile::LinkModified(TBuffer& buffer) {
    buffer.prevModified_ = nullptr;
    buffer.nextModified_ = modifiedHead_;
    if (modifiedHead_ != nullptr) modifiedHead_->prevModified_ = &buffer;
    modifiedHead_ = &buffer;
    ++modifiedCount_;
}

void TBufferedFile::UnlinkModified(TBuffer& buffer) {
    (buffer.prevModified_ != nullptr ? buffer.prevModified_->nextModified_ : modifiedHead_) =
        buffer.nextModified_;
    if (buffer.nextModified_ != nullptr) buffer.nextModified_->prevModified_ = buffer.prevModified_;
    buffer.prevModified_ = nullptr;
    buffer.nextModified_ = nullptr;
    --modifiedCount_;
}

// ---- Lookup and the most-recently-used chain -----------------------------------

TBuffer* TBufferedFile::FindBuffer(int32_t unitNo) const {
    return buffers_.Find(unitNo);
}

TBuffer* TBufferedFile::FindRecent(int32_t unitNo) const {
    TBuffer* buffer = mruHead_;
    for (int32_t depth = GetMRUSearchDepth(); buffer != nullptr && depth > 0;
         --depth, buffer = buffer->next_) {
        if (buffer->unitNumber_ == unitNo) return buffer;
    }
    return nullptr;
}

void TBufferedFile::LinkFirst(TBuffer& buffer) {
    buffer.prev_ = nullptr;
    buffer.next_ = mruHead_;
    if (mruHead_ != nullptr) mruHead_->prev_ = &buffer;
    mruHead_ = &buffer;
    if (lruTail_ == nullptr) lruTail_ = &buffer;
}

void TBufferedFile::Unlink(TBuffer& buffer) {
    if (&buffer == modifiedRunEnd_) modifiedRunEnd_ = buffer.next_;
    if (&buffer == walkNext_) walkNext_ = nullptr;
    (buffer.prev_ != nullptr ? buffer.prev_->next_ : mruHead_) = buffer.next_;
    (buffer.next_ != nullptr ? buffer.next_->prev_ : lruTail_) = buffer.prev_;
    buffer.prev_ = nullptr;
    buffer.next_ = nullptr;
}

void TBufferedFile::MoveAfter(TBuffer& buffer, TBuffer& anchor) {
    Unlink(buffer);
    LinkAfter(buffer, anchor);
}

void TBufferedFile::LinkAfter(TBuffer& buffer, TBuffer& anchor) {
    // Only a modified anchor can lie inside the run; after a clean one the
    // buffer lands before the run's end, and a read-ahead keeps the run.
    if (anchor.modified_) modifiedRunEnd_ = nullptr;
    buffer.prev_ = &anchor;
    buffer.next_ = anchor.next_;
    (anchor.next_ != nullptr ? anchor.next_->prev_ : lruTail_) = &buffer;
    anchor.next_ = &buffer;
}

void TBufferedFile::MoveFirst(TBuffer& buffer) {
    if (mruHead_ == &buffer) return;
    Unlink(buffer);
    LinkFirst(buffer);
}

TBuffer* TBufferedFile::FindFreeBuffer() {
    bool inRun = true;
    for (TBuffer* buffer = modifiedRunEnd_ != nullptr ? modifiedRunEnd_->prev_ : lruTail_; buffer != nullptr;
         buffer = buffer->prev_) {
        if (buffer->modified_) {
            if (inRun) modifiedRunEnd_ = buffer;
            continue;
        }
        if (buffer->useCount_ == 0) return buffer;
        inRun = false;  // a pinned clean buffer may be free by the next search
    }
    return nullptr;
}

TBuffer* TBufferedFile::FindOrMakeFreeBuffer() {
    TBuffer* buffer = FindFreeBuffer();
    if (buffer == nullptr && !table_.InTransaction() && !keepingUndo_ && table_.SpillUnits(*this))
        buffer = FindFreeBuffer();
    return buffer;
}

// ---- Taking buffers in and out ----------------------------------------------------

TBuffer& TBufferedFile::CacheUnit(int32_t indexNo, int32_t unitNo, const uint8_t* image, TBuffer* anchor) {
    TBuffer* reused = nullptr;
    if (CachedCount() >= cacheLimit_) {
        if (TBuffer* free = FindOrMakeFreeBuffer()) {
            Unlink(*free);
            reused = &buffers_.Rekey(free->unitNumber_, unitNo);
        } else {
            // Everything is modified or pinned and may not be written now.
            cacheLimit_ += GetCacheGrowBy();
        }
    }
    std::unique_ptr<TBuffer> made = reused != nullptr ? nullptr : SpareOrNewBuffer();
    TBuffer& filled = reused != nullptr ? *reused : made->SetUnitNumber(unitNo);
    try {
        if (image != nullptr)
            filled.TakeIn(indexNo, image);
        else
            filled.Clear(indexNo);
        NoteDiskImage(filled, image);
    } catch (...) {
        // A unit that could not be taken in leaves nothing cached.
        if (reused != nullptr) buffers_.Extract(unitNo);
        throw;
    }
    if (made != nullptr) {
        made->cached_ = true;
        buffers_.Insert(std::move(made));
    }
    cachedUnitsEnd_ = std::max(cachedUnitsEnd_, unitNo);
    if (anchor != nullptr)
        LinkAfter(filled, *anchor);
    else
        LinkFirst(filled);
    return filled;
}

void TBufferedFile::RemoveBuffer(TBuffer& buffer) {
    DropUnit(buffer);
}

bool TBufferedFile::FreeOneBuffer() {
    TBuffer* buffer = FindOrMakeFreeBuffer();
    if (buffer == nullptr) return false;
    RemoveBuffer(*buffer);
    return true;
}

std::unique_ptr<TBuffer> TBufferedFile::SpareOrNewBuffer() {
    if (spares_.empty()) {
        ++buffersMade_;
        return NewBuffer();
    }
    std::unique_ptr<TBuffer> spare = std::move(spares_.back());
    spares_.pop_back();
    return spare;
}

void TBufferedFile::LimitSpares(int32_t count) {
    if (std::ssize(spares_) > count) spares_.resize(static_cast<size_t>(std::max(count, 0)));
}

void TBufferedFile::FreeAllBuffers() {
    DropAllBuffers(0);
}

void TBufferedFile::DropAllBuffers(int32_t spares) {
    // Also on close: the kept window's image goes with the buffers.
    FreeWindow();
    mruHead_ = nullptr;
    lruTail_ = nullptr;
    modifiedRunEnd_ = nullptr;
    walkNext_ = nullptr;
    cachedUnitsEnd_ = 0;
    while (modifiedHead_ != nullptr) UnlinkModified(*modifiedHead_);
    LimitSpares(spares);
    buffers_.Release([&](std::unique_ptr<TBuffer> buffer) {
        buffer->cached_ = false;
        buffer->SetDiskImage(nullptr, 0);
        if (buffer->useCount_ > 0)
            droppedPinned_.push_back(std::move(buffer));
        else if (std::ssize(spares_) < spares)
            spares_.push_back(std::move(buffer));
    });
}

void TBufferedFile::TrimCache() {
    FreeWindow();
    // Asked once: a commit after a long transaction frees every unit it added here.
    const int32_t maxBuffers = GetMaxBuffers();
    // Only a cache grown past its limit gives back its table's room; one
    // within it keeps the room its limit takes, for the units that come next.
    const bool grownPastLimit = cacheLimit_ > maxBuffers;
    while (CachedCount() > maxBuffers && FreeOneBuffer()) {
    }
    LimitSpares(maxBuffers - CachedCount());
    if (grownPastLimit) buffers_.ShrinkToFit();
    cacheLimit_ = std::max(CachedCount(), maxBuffers);
}

// ---- Getting units ------------------------------------------------------------------

bool TBufferedFile::GetBuffer(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, bool readAhead,
                              TReadDirection direction, TBuffer*& buffer) {
    buffer = nullptr;
    ++unitRequests_;
    if (unitNo < 1) RaiseCorrupt();
    if (unitNo == GetUnitCount() + 1) {
        buffer = &AppendUnit(indexNo, unitNo);
        return true;
    }
    buffer = walkNext_ != nullptr && walkNext_->unitNumber_ == unitNo ? walkNext_ : FindRecent(unitNo);
    if (buffer == nullptr) buffer = FindBuffer(unitNo);
    if (buffer != nullptr) {
        TBuffer* following = buffer->next_;
        MoveFirst(*buffer);
        walkNext_ = following;
        buffer->Pin();
        SaveForUndo(*buffer);
        return true;
    }
    if (cursor != nullptr && !table_.StrictChangeDetection() && cursor->ReadLockTable()) return false;
    int32_t count = 1;
    int32_t span = 1;
    const int32_t reach = ReadAheadReach(MaxReadAhead(), CacheLimit(), ModifiedCount());
    if (readAhead && direction != TReadDirection::None) {
        // A window never reaches past the last unit nor below the first.
        const int32_t room = direction == TReadDirection::Backward ? unitNo : GetUnitCount() - unitNo + 1;
        const int32_t fullCount = std::min(room, reach);
        // A unit of the kept window needs no read: when the read-ahead alone
        // fills the count, the cursor is spared counting a window-wide span.
        const bool inWindow = WindowHolds(unitNo);
        if (inWindow) count = std::max(std::min(GetReadAhead(cursor, direction), fullCount), 1);
        if (!inWindow || count < fullCount) {
            span = std::max(std::min(GetReadWindow(cursor, direction), room), 1);
            count = std::min(span, reach);
        }
    }
    buffer = TakeWindowUnits(cursor, indexNo, unitNo, count, direction);
    if (buffer == nullptr) buffer = TakeKeptUnits(cursor, indexNo, unitNo, count, direction);
    if (buffer == nullptr) buffer = ReadUnits(cursor, indexNo, unitNo, count, span, direction);
    if (buffer == nullptr) RaiseCorrupt();
    walkNext_ = buffer->next_;
    // The window leaves room for further units the cursor names.
    const int32_t room = reach - count;
    if (readAhead && cursor != nullptr && room > 0) {
        try {
            ReadUnitsAhead(cursor, indexNo, room);
        } catch (...) {
            ReleaseBuffer(std::exchange(buffer, nullptr));
            throw;
        }
    }
    SaveForUndo(*buffer);
    return true;
}

int32_t TBufferedFile::VisitUnits(IBufferedFileCursor& cursor, int32_t first, int32_t maxCount,
                                  TUnitVisitor visit) {
    if (first < 1 || first > GetUnitCount()) RaiseCorrupt();
    // Strict detection looks for changes at the cursor's moves, not between
    // the batches of a walk: a visit without a check of its own reads anew.
    const bool checked = !table_.StrictChangeDetection();
    if (checked && cursor.ReadLockTable()) return 0;
    // The units one read covers: the kept window's from First, else a new window's.
    const bool fromKept = checked && WindowHolds(first);
    const int32_t room = GetUnitCount() - first + 1;
    const int32_t covered = fromKept ? std::min(keptWindow_.Last, GetUnitCount()) - first + 1
                                     : std::clamp(GetReadWindow(&cursor, TReadDirection::Forward), 1, room);
    const int32_t last = first + std::clamp(maxCount, 1, covered) - 1;
    // Taken out for the walk: a nested one (a callback filtering this table)
    // reads its own, and one that drops the window meanwhile keeps it out.
    TKeptWindow window = std::exchange(keptWindow_, {});
    if (!fromKept) window.Last = 0;
    const uint64_t drops = windowDrops_;
    std::unique_ptr<TBuffer> unit = std::move(visitUnit_);
    const auto unitSize = static_cast<size_t>(GetUnitSize());
    const auto dataSize = static_cast<size_t>(GetUnitDataSize());
    const bool plain = ImagesAreContent();
    const auto content = [&](int32_t unitNo, const uint8_t* image) -> std::span<const uint8_t> {
        if (plain) return {image, dataSize};
        if (unit == nullptr || static_cast<size_t>(unit->Size()) != dataSize) unit = NewBuffer();
        unit->SetUnitNumber(unitNo);
        unit->ReadFrom(image);
        ++visitDecodes_;
        return {unit->Data(), dataSize};
    };
    // The first unit whether reached or not, then each run of units the walk
    // stops at, asked for once: the cursor's answer costs a call of its own.
    for (TReachedRun run{first, first}; run.First != 0;
         run = run.Last < last ? NextReachedRun(&cursor, run.Last + 1, last) : TReachedRun{}) {
        for (int32_t n = run.First; n <= run.Last; ++n) {
            // A modified unit is newer than the disk: this process's change not yet
            // written. A clean one is what the disk holds.
            if (const TBuffer* cached = modifiedCount_ > 0 ? FindBuffer(n) : nullptr) {
                visit(n, {cached->Data(), static_cast<size_t>(cached->Size())});
                continue;
            }
            // Read through to the window's end, past the units visited now, for the visits after it.
            if (window.Last == 0) {
                TReadWindowGuard guard(readWindowSize_, readWindowStart_);
                window.First = n;
                window.Last = ReadWindow(n, first + covered - n, window.Image);
            }
            if (n > window.Last) RaiseCorrupt();
            const uint8_t* image = window.Image.data() + static_cast<size_t>(n - window.First) * unitSize;
            if (visit(n, content(n, image)) && windowDrops_ == drops) KeepUnit(n, image);
        }
    }
    visitUnit_ = std::move(unit);
    if (windowDrops_ == drops) keptWindow_ = std::move(window);
    return last;
}

void TBufferedFile::ReadUnitsAhead(IBufferedFileCursor* cursor, int32_t indexNo, int32_t maxCount) {
    GetUnitsAhead(cursor, maxCount, unitsAhead_);
    // Only the units not cached are read. Those named first are mostly the
    // ones the miss has just cached, chained after the unit asked for in walk
    // order: the chain answers for them without a lookup. Units past the count
    // are appended ones, cached until written.
    const TBuffer* chained = walkNext_;
    const int32_t unitCount = GetUnitCount();
    size_t missing = 0;
    for (size_t i = 0; i < unitsAhead_.size(); ++i) {
        const int32_t unitNo = unitsAhead_[i];
        if (chained != nullptr && chained->unitNumber_ == unitNo) {
            chained = chained->next_;
            continue;
        }
        if (unitNo >= 1 && unitNo <= unitCount && FindBuffer(unitNo) == nullptr)
            unitsAhead_[missing++] = unitNo;
    }
    unitsAhead_.resize(missing);
    std::sort(unitsAhead_.begin(), unitsAhead_.end());
    unitsAhead_.erase(std::unique(unitsAhead_.begin(), unitsAhead_.end()), unitsAhead_.end());
    // Units near each other share a read no wider than a read-ahead window: a
    // large cache names units scattered over the whole file.
    const std::span<const int32_t> all(unitsAhead_);
    for (size_t first = 0, end = 0; first < all.size(); first = end) {
        for (end = first + 1;
             end < all.size() && all[end] - all[first] < MaxReadAhead() && NearAfter(all[end - 1], all[end]);)
            ++end;
        ReadNamedUnits(indexNo, all.subspan(first, end - first));
    }
}

bool TBufferedFile::NearAfter(int32_t previous, int32_t next) const {
    // A gap is read through only while copying it costs less than a read of its own.
    constexpr int64_t kBridgedGapBytes = 4096;
    return next > previous && int64_t{next - previous - 1} * GetUnitSize() <= kBridgedGapBytes;
}

void TBufferedFile::ReadNamedUnits(int32_t indexNo, std::span<const int32_t> units) {
    TReadWindowGuard guard(readWindowSize_, readWindowStart_);
    const int32_t first = units.front();
    const int32_t last = ReadWindow(first, units.back() - first + 1, readBuffer_);
    for (const int32_t unitNo : units) {
        if (unitNo <= last) TakeReadUnit(indexNo, unitNo, WindowImage(first, unitNo));
    }
}

void TBufferedFile::ReleaseBuffer(TBuffer* buffer) {
    if (buffer == nullptr) return;
    buffer->Unpin();
    if (buffer->useCount_ == 0 && !droppedPinned_.empty()) FreeDropped(droppedPinned_, buffer);
}

TBuffer& TBufferedFile::AppendUnit(int32_t indexNo, int32_t unitNo) {
    CheckCanGrow();
    TBuffer* buffer = unitNo <= cachedUnitsEnd_ ? FindBuffer(unitNo) : nullptr;
    if (buffer != nullptr) {
        // Cached beyond the count, which was lowered under the cache: it becomes the new unit.
        if (buffer->useCount_ > 0) RaiseCorrupt();
        buffer->Clear(indexNo);
        NoteDiskImage(*buffer, nullptr);
        MoveFirst(*buffer);
    } else {
        buffer = &CacheUnit(indexNo, unitNo);
    }
    buffer->Pin();
    IncUnitCount();
    return *buffer;
}

int32_t TBufferedFile::ReadWindow(int32_t first, int32_t count, std::vector<uint8_t>& into) {
    const int32_t unitSize = GetUnitSize();
    readWindowSize_ = unitSize * count;
    readWindowStart_ = UnitOffset(first);
    EnsureSize(into, static_cast<size_t>(readWindowSize_));
    int32_t read = file_.ReadAt(readWindowStart_, into.data(), readWindowSize_);
    // Units appended in the cache and not yet written leave the file shorter
    // than the cache, which only this process can have done.
    bool shortAllowed = (file_.OpenedExclusive() || table_.InTransaction()) && table_.Changed();
    if (read < readWindowSize_ && !shortAllowed) {
        RaiseEngineError(ZELTRA_READERR,
                         TErrorContext{.DatabaseName = GetDatabaseName(), .TableName = GetTableName()});
    }
    return first + read / unitSize - 1;
}

const uint8_t* TBufferedFile::WindowImage(int32_t first, int32_t unitNo) const {
    return readBuffer_.data() + static_cast<size_t>(unitNo - first) * static_cast<size_t>(GetUnitSize());
}

TBuffer* TBufferedFile::ReadUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, int32_t count,
                                  int32_t span, TReadDirection direction) {
    const int32_t first = direction == TReadDirection::Backward ? unitNo - span + 1 : unitNo;
    TReadWindowGuard guard(readWindowSize_, readWindowStart_);
    const int32_t last = ReadWindow(first, span, readBuffer_);  // the last whole unit read
    if (unitNo > last) return nullptr;                          // the requested unit itself was not read
    TBuffer* requested =
        TakeUnits(cursor, indexNo, unitNo, count, direction, {readBuffer_.data(), first, last});
    // Kept though taking the units in may have flushed others to make room:
    // that flush wrote none of the units read here.
    if (span > count) KeepWindow(first, last);
    return requested;
}

TBuffer* TBufferedFile::TakeUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo, int32_t count,
                                  TReadDirection direction, const TUnitImages& images) {
    const auto image = [&](int32_t n) {
        return images.Base + static_cast<size_t>(n - images.First) * static_cast<size_t>(GetUnitSize());
    };
    taking_.clear();
    taking_.reserve(static_cast<size_t>(std::max(count, 1)));
    taking_.push_back({unitNo, image(unitNo)});
    // Away from the requested unit: a scan then adds at one end of the list.
    // Forward, the cursor names the units it reaches by runs, asked once each.
    if (direction == TReadDirection::Backward) {
        for (int32_t n = unitNo; std::ssize(taking_) < count && n != images.First;) {
            n = NextReachedUnit(cursor, n - 1, images.First);
            if (n == 0) break;
            taking_.push_back({n, image(n)});
        }
        return TakeListedUnits(indexNo);
    }
    for (int32_t n = unitNo; std::ssize(taking_) < count && n != images.Last;) {
        const TReachedRun run = NextReachedRun(cursor, n + 1, images.Last);
        if (run.First == 0) break;
        const auto wanted = count - static_cast<int32_t>(taking_.size());
        const int32_t last = std::min(run.Last, run.First + wanted - 1);
        for (n = run.First; n <= last; ++n) taking_.push_back({n, image(n)});
        n = last;
    }
    return TakeListedUnits(indexNo);
}

TBuffer* TBufferedFile::TakeListedUnits(int32_t indexNo) {
    // The requested unit goes first and stays pinned, so that making room for
    // the others cannot take it; each further unit is chained after the one
    // before (pinned meanwhile), leaving the chain in distance order.
    TBuffer* requested = &TakeReadUnit(indexNo, taking_.front().UnitNo, taking_.front().Image);
    requested->Pin();
    TBuffer* previous = requested;
    auto unpinPrevious = [&] {
        if (previous != requested) previous->Unpin();
    };
    try {
        for (const TUnitImage& unit : std::span(taking_).subspan(1)) {
            TBuffer& buffer = TakeReadUnit(indexNo, unit.UnitNo, unit.Image, previous);
            unpinPrevious();
            buffer.Pin();
            previous = &buffer;
        }
        unpinPrevious();
    } catch (...) {
        unpinPrevious();
        requested->Unpin();
        throw;
    }
    return requested;
}

void TBufferedFile::KeepWindow(int32_t first, int32_t last) {
    keptWindow_.Image.swap(readBuffer_);
    keptWindow_.First = first;
    keptWindow_.Last = last;
}

bool TBufferedFile::WindowHolds(int32_t unitNo) const {
    // Units past a lowered count are no longer the file's.
    return unitNo >= keptWindow_.First && unitNo <= std::min(keptWindow_.Last, GetUnitCount());
}

TBuffer* TBufferedFile::TakeWindowUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo,
                                        int32_t count, TReadDirection direction) {
    if (!WindowHolds(unitNo)) return nullptr;
    const TKeptWindow& window = keptWindow_;
    const int32_t last = std::min(window.Last, GetUnitCount());
    // As during a read, a flush to make room leaves the window's units
    // modified in the cache, so that their images here never replace them.
    TReadWindowGuard guard(readWindowSize_, readWindowStart_);
    readWindowStart_ = UnitOffset(window.First);
    readWindowSize_ = (window.Last - window.First + 1) * GetUnitSize();
    return TakeUnits(cursor, indexNo, unitNo, count, direction, {window.Image.data(), window.First, last});
}

TBuffer* TBufferedFile::TakeKeptUnits(IBufferedFileCursor* cursor, int32_t indexNo, int32_t unitNo,
                                      int32_t count, TReadDirection direction) {
    // Units past a lowered count are no longer the file's.
    if (unitNo > GetUnitCount()) return nullptr;
    const TKeptUnits& kept = keptUnits_;
    const auto at = std::ranges::lower_bound(kept.Units, unitNo);
    if (at == kept.Units.end() || *at != unitNo) return nullptr;
    // Copied out first: a flush to make room for them writes, which drops what is kept.
    const auto unitSize = static_cast<size_t>(GetUnitSize());
    const std::ptrdiff_t step = direction == TReadDirection::Backward ? -1 : 1;
    taking_.clear();
    taking_.reserve(static_cast<size_t>(std::max(count, 1)));
    takingImages_.clear();
    for (std::ptrdiff_t i = at - kept.Units.begin();
         i >= 0 && i < std::ssize(kept.Units) && std::ssize(taking_) < count; i += step) {
        const int32_t n = kept.Units[static_cast<size_t>(i)];
        if (n > GetUnitCount() || (n != unitNo && NextReachedUnit(cursor, n, n) != n)) continue;
        taking_.push_back({n, nullptr});
        const uint8_t* image = kept.Images.data() + static_cast<size_t>(i) * unitSize;
        takingImages_.insert(takingImages_.end(), image, image + unitSize);
    }
    for (size_t k = 0; k < taking_.size(); ++k) taking_[k].Image = takingImages_.data() + k * unitSize;
    // As from the window: a flush to make room leaves their units modified in the cache.
    TReadWindowGuard guard(readWindowSize_, readWindowStart_);
    const auto [low, high] = std::ranges::minmax(taking_, {}, &TUnitImage::UnitNo);
    readWindowStart_ = UnitOffset(low.UnitNo);
    readWindowSize_ = (high.UnitNo - low.UnitNo + 1) * GetUnitSize();
    return TakeListedUnits(indexNo);
}

void TBufferedFile::KeepUnit(int32_t unitNo, const uint8_t* image) {
    TKeptUnits& kept = keptUnits_;
    // A walk from the start again: what the last one kept gives way.
    if (!kept.Units.empty() && unitNo <= kept.Units.back()) {
        kept.Units.clear();
        kept.Images.clear();
    }
    const auto unitSize = static_cast<size_t>(GetUnitSize());
    if (kept.Images.size() + unitSize > kKeptUnitBytes) return;
    kept.Units.push_back(unitNo);
    kept.Images.insert(kept.Images.end(), image, image + unitSize);
}

TBuffer& TBufferedFile::TakeReadUnit(int32_t indexNo, int32_t unitNo, const uint8_t* image, TBuffer* anchor) {
    TBuffer* cached = FindBuffer(unitNo);
    if (cached == nullptr) return CacheUnit(indexNo, unitNo, image, anchor);
    if (!cached->modified_ && cached->useCount_ == 0) cached->ReadFrom(image);
    // Newer or in use, the cached unit keeps its content; the image is still what the disk holds.
    NoteDiskImage(*cached, image);
    if (anchor != nullptr)
        MoveAfter(*cached, *anchor);
    else
        MoveFirst(*cached);
    return *cached;
}

// ---- Writing back ---------------------------------------------------------------------

bool TBufferedFile::FlushBuffers(bool allowPinned) {
    flushList_.clear();
    const int64_t windowEnd = readWindowStart_ + readWindowSize_;
    ForEachModified([&](TBuffer& buffer) {
        if (buffer.useCount_ > 0) {
            if (allowPinned) return;
            RaiseCorrupt();
        }
        // A unit of a read under way would be overwritten by its stale image
        // once clean: it stays modified.
        int64_t offset = UnitOffset(buffer.unitNumber_);
        if (offset >= readWindowStart_ && offset < windowEnd) return;
        flushList_.push_back(&buffer);
    });
    if (flushList_.empty()) return false;
    OrderByUnit(flushList_);
    size_t runStart = 0;
    for (size_t i = 1; i <= flushList_.size(); ++i) {
        if (i == flushList_.size() || flushList_[i]->unitNumber_ != flushList_[i - 1]->unitNumber_ + 1 ||
            i - runStart == kMaxUnitsPerWrite) {
            WriteRun(runStart, i - runStart);
            runStart = i;
        }
    }
    return true;
}

void TBufferedFile::WriteRun(size_t first, size_t count) {
    DropWindow();
    const size_t unitSize = static_cast<size_t>(GetUnitSize());
    const size_t bytes = count * unitSize;
    EnsureSize(writeBuffer_, bytes);
    // Each unit writes its whole image, the bytes past its content as zeros:
    // what an earlier run left here is written over, never zeroed first.
    try {
        for (size_t i = 0; i < count; ++i) flushList_[first + i]->WriteTo(writeBuffer_.data() + i * unitSize);
        file_.WriteAt(UnitOffset(flushList_[first]->unitNumber_), writeBuffer_.data(),
                      static_cast<int32_t>(bytes));
    } catch (...) {
        // WriteTo marked them clean, but the disk does not hold them, and
        // what it holds of a write that failed part-way is not known.
        for (size_t i = 0; i < count; ++i) {
            flushList_[first + i]->SetModified(true);
            NoteDiskImage(*flushList_[first + i], nullptr);
        }
        throw;
    }
    for (size_t i = 0; i < count; ++i)
        NoteDiskImage(*flushList_[first + i], writeBuffer_.data() + i * unitSize);
    table_.SetChanged();
}

void TBufferedFile::NoteDiskImage(TBuffer& buffer, const uint8_t* image) {
    const bool keep = image != nullptr && KeepsDiskImages() && table_.WantsDiskImages();
    // Without an image to keep, its memory goes: the units a reader or a
    // transaction takes in hold none.
    if (keep || buffer.diskImage_ != nullptr) buffer.SetDiskImage(keep ? image : nullptr, GetUnitSize());
}

std::span<const uint8_t> TBufferedFile::KnownDiskImage(int32_t unitNo) const {
    const TBuffer* buffer = FindBuffer(unitNo);
    return buffer != nullptr ? buffer->DiskImage() : std::span<const uint8_t>();
}

void TBufferedFile::ForgetDiskImages() {
    for (TBuffer* buffer = mruHead_; buffer != nullptr; buffer = buffer->next_)
        buffer->SetDiskImage(nullptr, 0);
}

}  // namespace zeltra
