/*
 * Lets a buffered file run without disk or real table, so that its transfers can be counted and
 * compared. TUnitFile supplies the layout, limits and growth rules its base class asks for and
 * hands questions about access order to the cursor, if there is one. The fakes answer from public
 * fields that a test sets beforehand, and they record calls in other public fields. The memory
 * file and table come first, then the unit file built on them, then FillUnits to give both
 * matching contents.
 */
#pragma once
// A buffered file of fixed-size units over a file in memory that logs every
// read and write, with the table and cursor around it. Header-only: the
// buffered file benchmark uses it too.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/files/buffered_file.h"

namespace zeltra::fixtures {

struct TTransfer {
    int64_t Offset;
    int32_t Count;
    friend bool operator==(const TTransfer&, const TTransfer&) = default;
};

class TMemoryFile : public IBufferedFileIO {
public:
    std::vector<uint8_t> Bytes;
    std::vector<TTransfer> Reads;
    std::vector<TTransfer> Writes;
    int64_t ReadCalls = 0;
    int64_t WriteCalls = 0;
    bool KeepLog = true;  // off in benchmarks, which only count
    bool FailWrites = false;
    bool Exclusive = false;
    int32_t DiskFlushes = 0;

    // A read near the end comes back short: with 100 bytes held, offset 90 and count 20 deliver 10
    // bytes and return 10.
    int32_t ReadAt(int64_t offset, void* buffer, int32_t count) override {
        ++ReadCalls;
        // The log holds the count asked for, even when fewer bytes are delivered.
        if (KeepLog) Reads.push_back({offset, count});
        int64_t available = std::clamp<int64_t>(static_cast<int64_t>(Bytes.size()) - offset, 0, count);
        std::copy_n(Bytes.begin() + offset, available, static_cast<uint8_t*>(buffer));
        return static_cast<int32_t>(available);
    }
    void WriteAt(int64_t offset, const void* buffer, int32_t count) override {
        // Raised before anything is counted, logged or copied, so a failed write leaves the bytes
        // and the write log as they were.
        if (FailWrites) GetDataEngine().RaiseError(ZELTRA_WRITEERR, TErrorContext{.TableName = "Leave"});
        ++WriteCalls;
        if (KeepLog) Writes.push_back({offset, count});
        // The file only grows here; a gap between the old end and the offset is filled with zero
        // bytes.
        if (Bytes.size() < static_cast<size_t>(offset + count))
            Bytes.resize(static_cast<size_t>(offset + count));
        std::copy_n(static_cast<const uint8_t*>(buffer), count, Bytes.begin() + offset);
    }
    // A size above the present one extends the file with zero bytes.
    void Truncate(int64_t size) override { Bytes.resize(static_cast<size_t>(size)); }
    void FlushToDisk() override { ++DiskFlushes; }
    bool OpenedExclusive() const override { return Exclusive; }
};

class TFakeTable : public IBufferedFileTable {
public:
    bool Transaction = false;
    bool ChangedFlag = false;
    bool Strict = false;
    bool ForceFlush = false;

    bool InTransaction() const override { return Transaction; }
    bool Changed() const override { return ChangedFlag; }
    // Nothing here clears the flag again, so a test that looks for a second change has to reset it
    // first.
    void SetChanged() override { ChangedFlag = true; }
    bool StrictChangeDetection() const override { return Strict; }
    bool ForceBufferFlush() const override { return ForceFlush; }
    rtl::ShortString TableName() const override { return "Leave"; }
    rtl::ShortString DatabaseName() const override { return "Holvane"; }
};

class TFakeCursor : public IBufferedFileCursor {
public:
    bool ChangedByOthers = false;
    int32_t ReadAhead = 1;
    int32_t ReadLocks = 0;
    // The units the cursor names as reached next, wherever they lie.
    std::vector<int32_t> Ahead;
    // The walk stops at every Stride-th unit from the first and passes over the rest.
    int32_t Stride = 1;
    // How often the file asked where the walk stops.
    int32_t ReachQuestions = 0;
    // The widest read-ahead the file asked the cursor to count.
    int32_t WidestReadAheadAsked = 0;

    // ChangedByOthers is not cleared by the answer: each lock reports a change until the test
    // turns it off.
    bool ReadLockTable() override {
        ++ReadLocks;
        return ChangedByOthers;
    }
    int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection) override {
        // Noted before the cap below, so it shows what the file wanted even if ReadAhead is
        // smaller.
        WidestReadAheadAsked = std::max(WidestReadAheadAsked, maxCount);
        return std::min(ReadAhead, maxCount);
    }
    int32_t GetBlobReadAhead(int32_t maxCount) override { return std::min(ReadAhead, maxCount); }
    void GetRecordsAhead(int32_t maxCount, std::vector<int32_t>& recordNos) override {
        // Replaces what the list held. With Ahead 7, 3, 9 and maxCount 2 the result is 7, 3.
        recordNos.assign(Ahead.begin(),
                         Ahead.begin() + std::min<std::ptrdiff_t>(maxCount, std::ssize(Ahead)));
    }
    int32_t NextReachedRecord(int32_t recordNo, int32_t last) override {
        ++ReachQuestions;
        return Reached(recordNo, last);
    }
    TReachedRun NextReachedRun(int32_t recordNo, int32_t last) override {
        ++ReachQuestions;
        TReachedRun run{Reached(recordNo, last), 0};
        // A run grows only when every unit is a stop and the walk goes upward: from 5 to 9 with
        // Stride 1 gives 5 to 9, with Stride 4 just 5 to 5. A downward walk also gives one unit at
        // a time, and no stop at all leaves both ends 0.
        for (run.Last = run.First; run.First != 0 && run.Last < last && Stride == 1;) ++run.Last;
        return run;
    }

private:
    // Walks in the direction of last, which is included. With Stride 4 the stops are 1, 5, 9 and
    // so on: from 3 to 9 finds 5, from 8 down to 1 finds 5, and from 6 to 8 finds none. 0 can mean
    // none because units are numbered from 1.
    int32_t Reached(int32_t recordNo, int32_t last) const {
        const int32_t step = last >= recordNo ? 1 : -1;
        for (int32_t n = recordNo; n != last + step; n += step)
            if ((n - 1) % Stride == 0) return n;
        return 0;
    }
};

// Units of UnitSize bytes after a header of HeaderSize bytes, read ahead as a
// data file does.
class TUnitFile : public TBufferedFile {
public:
    static constexpr int64_t kHeaderSize = 64;
    int32_t UnitSize;
    int32_t UnitCount = 0;
    int32_t MaxUnits = 1'000'000'000;
    int32_t MaxBuffers;
    int32_t ReadAheadLimit;
    // Units a read may take in past the read-ahead, kept as the window; 0: none.
    int32_t WindowLimit = 0;

    TUnitFile(IBufferedFileIO& file, IBufferedFileTable& table, int32_t unitSize, int32_t maxBuffers,
              int32_t readAheadLimit)
        : TBufferedFile(file, table),
          UnitSize(unitSize),
          MaxBuffers(maxBuffers),
          ReadAheadLimit(readAheadLimit) {
        // Called in the body, when the fields above are set and virtual calls reach the overrides
        // of this class; during the base constructor neither holds.
        ResetCache();
    }

    std::unique_ptr<TBuffer> NewBuffer() override { return TBuffer::Make<TBuffer>(*this, GetUnitDataSize()); }
    uint16_t CorruptErrorCode() const override { return ZELTRA_FILECORRUPT; }
    void CheckCanGrow() override {
        // The limit itself may be reached: with MaxUnits 3 a third unit is allowed and a fourth
        // raises the error.
        if (UnitCount >= MaxUnits) {
            GetDataEngine().RaiseError(ZELTRA_TABLEFULL, TErrorContext{.TableName = GetTableName()});
        }
    }
    // Changes the number alone; the bytes of the file grow through WriteAt.
    void IncUnitCount() override { ++UnitCount; }
    int32_t GetMaxBuffers() const override { return MaxBuffers; }
    int32_t GetMaxReadAhead() const override { return ReadAheadLimit; }
    int32_t GetUnitSize() const override { return UnitSize; }
    int32_t GetUnitDataSize() const override { return UnitSize; }
    // Unit n starts at 64 + (n - 1) * UnitSize, as FillUnits lays them out: with units of 100
    // bytes, unit 3 starts at 264.
    int64_t GetDataOffset() const override { return kHeaderSize; }
    int32_t GetUnitCount() const override { return UnitCount; }
    uint8_t GetMRUSearchDepth() const override { return 4; }
    uint8_t GetCacheGrowBy() const override { return 4; }
    int32_t GetReadAhead(IBufferedFileCursor* cursor, TReadDirection direction) override {
        // Without a cursor nothing is known about the next units, so one is read at a time.
        return cursor == nullptr ? 1 : cursor->GetRecordReadAhead(MaxReadAhead(), direction);
    }
    int32_t GetReadWindow(IBufferedFileCursor* cursor, TReadDirection direction) override {
        if (cursor == nullptr || WindowLimit == 0) return GetReadAhead(cursor, direction);
        // The larger limit is passed on, so a small WindowLimit cannot make the window narrower
        // than the read-ahead.
        return cursor->GetRecordReadAhead(std::max(MaxReadAhead(), WindowLimit), direction);
    }
    void GetUnitsAhead(IBufferedFileCursor* cursor, int32_t maxCount, std::vector<int32_t>& units) override {
        if (cursor == nullptr)
            units.clear();
        else
            cursor->GetRecordsAhead(maxCount, units);
    }
    int32_t NextReachedUnit(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) override {
        return cursor == nullptr ? unitNo : cursor->NextReachedRecord(unitNo, last);
    }
    TReachedRun NextReachedRun(IBufferedFileCursor* cursor, int32_t unitNo, int32_t last) override {
        // No cursor means no unit is passed over, so the whole range is one run.
        return cursor == nullptr ? TReachedRun{unitNo, last} : cursor->NextReachedRun(unitNo, last);
    }
};

// A file in memory holding Count units; every byte of unit n is n mod 251.
inline void FillUnits(TMemoryFile& file, TUnitFile& units, int32_t count) {
    // Bytes are set directly rather than through WriteAt, so filling leaves logs and counters
    // untouched.
    file.Bytes.assign(static_cast<size_t>(TUnitFile::kHeaderSize), 0xEE);
    // Unit 250 holds 250, unit 251 holds 0 and unit 252 holds 1, so neighbouring units differ.
    for (int32_t n = 1; n <= count; ++n)
        file.Bytes.insert(file.Bytes.end(), units.UnitSize, uint8_t(n % 251));
    // The count is kept apart from the file size and has to be set to match it.
    units.UnitCount = count;
}

}  // namespace zeltra::fixtures
