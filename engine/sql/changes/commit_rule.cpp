/*
 * Decides after each written row whether a statement should commit midway, from its COMMIT
 * INTERVAL or from the changed units its own transaction holds.
 */
#include "engine/sql/changes/commit_rule.h"

#include <algorithm>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/files/blob_file.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

bool TCommitRule::CommitsAfter(int32_t rowsWritten, const std::function<std::size_t()>& changedUnits) const {
    // With an interval of 100, row 250 is passed over and row 300 goes on to the tests below.
    if (rowsWritten <= 0 || rowsWritten % Interval != 0) return false;
    if (IntervalGiven) return true;
    return OwnTransaction && changedUnits() > UnitBound;
}

int32_t DefaultCommitInterval(int32_t recordSize) {
    const TDataEngine& engine = GetDataEngine();
    // A budget of 1,000,000 bytes and 500-byte records give 4,000 rows, before the cap by buffer
    // count. The divisor is kept above zero.
    const int32_t byBudget = engine.MaxTableDataBufferSize * 2 / std::max(recordSize, 1);
    return std::max(std::min(byBudget, engine.MaxTableDataBufferCount), 1);
}

TCommitRule MakeCommitRule(bool ownTransaction, bool intervalGiven, int32_t interval, int32_t recordSize) {
    TCommitRule rule;
    rule.OwnTransaction = ownTransaction;
    rule.IntervalGiven = intervalGiven;
    // A given interval below 1 becomes 1, since CommitsAfter divides by it.
    rule.Interval = intervalGiven ? std::max(interval, 1) : DefaultCommitInterval(recordSize);
    return rule;
}

std::size_t ChangedUnits(TDataTable& table) {
    const auto count = [](const TBufferedFile& file) { return static_cast<std::size_t>(file.ModifiedCount()); };
    return count(table.DataFile()) + count(table.IndexFile()) + count(table.BlobFile());
}

}  // namespace zeltra
