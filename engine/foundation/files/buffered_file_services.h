#pragma once
// What a buffered file asks of its neighbours: the file below it, the table
// that owns it and the cursor that reads through it. The engine file, the
// table and the cursor implement these; tests give fakes.
#include <cstdint>
#include <vector>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TBufferedFile;

// Positional reads and writes of the physical file. Each call is complete in
// itself (an implementation over a shared position does its seek and transfer
// inside the file's access section). Failures raise the engine exception.
class IBufferedFileIO {
public:
    virtual ~IBufferedFileIO() = default;
    // Bytes read; fewer than Count only at the end of the file.
    virtual int32_t ReadAt(int64_t offset, void* buffer, int32_t count) = 0;
    virtual void WriteAt(int64_t offset, const void* buffer, int32_t count) = 0;
    // The file ends at Size afterwards.
    virtual void Truncate(int64_t size) = 0;
    // Hands what was written to the disk.
    virtual void FlushToDisk() = 0;
    virtual bool OpenedExclusive() const = 0;
};

// The table whose data, index or BLOB file is buffered.
class IBufferedFileTable {
public:
    virtual ~IBufferedFileTable() = default;
    virtual bool InTransaction() const = 0;
    // Set once this process wrote to the table's files.
    virtual bool Changed() const = 0;
    virtual void SetChanged() = 0;
    // Settings of the table's session.
    virtual bool StrictChangeDetection() const = 0;
    virtual bool ForceBufferFlush() const = 0;
    // The context of the engine errors the file raises.
    virtual rtl::ShortString TableName() const = 0;
    virtual rtl::ShortString DatabaseName() const = 0;
    // The file's cache is full of modified units in the middle of a write,
    // outside a transaction: they are written now (FlushBuffers(True)) to
    // make room, ahead of the commit that ends the write. A table whose
    // commits keep a rollback journal journals them first. True when
    // anything was written; here the units are simply written.
    virtual bool SpillUnits(TBufferedFile& file);
    // The units read and written now are those of a write that commits on
    // its own, journaled: their disk images, kept by a file that keeps them,
    // spare its commit and the next ones of this process reading them back
    // for the journal. False here.
    virtual bool WantsDiskImages() const { return false; }
};

enum class TReadDirection : uint8_t { None = 0, Forward = 1, Backward = 2 };

// Units or records First to Last, both included; First 0 for none.
struct TReachedRun {
    int32_t First = 0;
    int32_t Last = 0;
};

// The cursor on whose behalf a unit is fetched.
class IBufferedFileCursor {
public:
    virtual ~IBufferedFileCursor() = default;
    // Takes the table's read lock; True when another session changed the
    // table meanwhile (its cached units were then dropped), so the caller's
    // position is stale. False, taking nothing, for an exclusive cursor.
    virtual bool ReadLockTable() = 0;
    // How many records to read in one go from the current one, 1..MaxCount.
    virtual int32_t GetRecordReadAhead(int32_t maxCount, TReadDirection direction) = 0;
    // How many BLOB blocks to read in one go, 1..MaxCount.
    virtual int32_t GetBlobReadAhead(int32_t maxCount) = 0;
    // The records a walk reaches next after the current one, at most
    // MaxCount, wherever they lie in the file (an index's order scatters
    // them): read together with the current one under its change check, so
    // that the steps to them find them cached. None by default.
    virtual void GetRecordsAhead(int32_t /*maxCount*/, std::vector<int32_t>& recordNos) { recordNos.clear(); }
    // The first record from RecordNo toward Last (either way, both included)
    // at which the walk stops; 0 when none. A read-ahead caches only those,
    // so that a narrow filter's walk does not fill the cache with records it
    // passes over. Every record by default: RecordNo itself.
    virtual int32_t NextReachedRecord(int32_t recordNo, int32_t /*last*/) { return recordNo; }
    // The first run of consecutive records from RecordNo up to Last at each
    // of which the walk stops; none when it stops at none. A visit of a
    // window asks once for each run rather than for each record. By default
    // the record NextReachedRecord answers, alone.
    virtual TReachedRun NextReachedRun(int32_t recordNo, int32_t last) {
        const int32_t reached = NextReachedRecord(recordNo, last);
        return {reached, reached};
    }
};

}  // namespace zeltra
