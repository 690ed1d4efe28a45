#pragma once
// What a cursor's index and record operations ask of the open table they
// work on: its index file, its locale, its record counts and its records.
// The table implements it; tests give a small one.
#include <cstdint>
#include <span>

#include "engine/foundation/files/buffered_file_services.h"
#include "platform/rtl/function_ref.h"

namespace zeltra {

class TIndexFile;

class ICursorTable {
public:
    virtual ~ICursorTable() = default;
    virtual TIndexFile& IndexFile() = 0;
    // 0: no locale, keys compare as bytes.
    virtual int32_t GetLocaleID() const = 0;
    virtual bool InTransaction() const = 0;
    // The data file header's count of active (not deleted) records.
    virtual int32_t GetActiveRecordCount() const = 0;
    virtual void SetActiveRecordCount(int32_t count) = 0;
    // Record slots of the data file, deleted ones included.
    virtual int32_t GetRecordSlotCount() const = 0;
    // Copies the image of record slot RecordNo into Dest (as much as both
    // hold), zeroing the rest of Dest. False when the cache found the table changed by another session:
    // the caller starts its step again. A number outside the slots raises
    // the data file's corruption error.
    virtual bool ReadRecord(IBufferedFileCursor& cursor, int32_t recordNo, bool readAhead,
                            std::span<uint8_t> dest) = 0;
    // Hands Visit the image of record slot First and of each slot after it
    // that the cursor reaches, as far as one read goes and at most MaxCount
    // slots, caching none of them; a record for which Visit answers True is
    // kept for a walk that comes back to it. The last slot covered; 0,
    // visiting nothing, when the cache found the table changed by another
    // session: the caller starts again.
    using TRecordVisitor = rtl::TFunctionRef<bool(int32_t recordNo, std::span<const uint8_t> image)>;
    virtual int32_t VisitRecords(IBufferedFileCursor& cursor, int32_t first, int32_t maxCount,
                                 TRecordVisitor visit) = 0;
};

}  // namespace zeltra
