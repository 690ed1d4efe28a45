// The data header's record count, set right at open after a write that
// stopped between its units and its headers.
//
// A commit's journal puts back a write that a crash or a kill stopped, but a
// table last written before there were journals, or a commit not flushed
// when the machine went down, may hold a count off by the records that
// write added or removed, and every record number, range end and
// physical-order walk goes by that count. The primary index holds one key
// per record a reader finds, and its root page sums its keys: one page read
// tells whether the count is stale, where counting the records would read
// the whole data file at every open.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/foundation/core/run_then_finish.h"
#include "engine/storage/files/repair_messages.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/tables/lock_file.h"

namespace zeltra {

std::optional<uint32_t> TDataTable::StaleRecordCountFix() {
    if (indexRebuildNeeded_) return std::nullopt;
    const std::optional<int64_t> keys = indexFile_.KeyTotal(kPrimaryIndexSlot);
    if (!keys || *keys == dataFile_.GetRecordCount() || *keys > UINT32_MAX) return std::nullopt;
    return static_cast<uint32_t>(*keys);
}

std::optional<std::string> TDataTable::CorrectStaleRecordCount() {
    const uint32_t stale = dataFile_.GetRecordCount();
    // Only this process reads the table so: the count it goes by is right.
    if (readOnly_) {
        if (const std::optional<uint32_t> keys = StaleRecordCountFix()) dataFile_.SetRecordCount(*keys);
        return std::nullopt;
    }
    // Under the write lock no other writer is half way, and the count is
    // looked at again: another process may have set it right meanwhile.
    const bool take = lockSlot_ != nullptr && (lockSlot_->Flags() & kSlotWriteLocked) == 0;
    if (take) WriteLock();
    std::optional<std::string> line;
    RunThenFinish(
        [&] {
            const std::optional<uint32_t> keys = StaleRecordCountFix();
            if (!keys) return;
            dataFile_.SetRecordCount(*keys);
            WriteBuffers({.ForceHeader = true, .FlushOS = true});
            line = RecordCountCorrectedText(name_.view(), stale, *keys);
        },
        [&] {
            if (take) WriteUnlock();
        });
    return line;
}

}  // namespace zeltra
