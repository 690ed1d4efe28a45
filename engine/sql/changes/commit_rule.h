#pragma once
// When INSERT ... SELECT, UPDATE and DELETE commit the rows they wrote.
//
// A statement that finds no transaction active runs in one of its own,
// restricted to its target table, and commits it at its end: a failure or
// an abort rolls the whole statement back, so that the table is as it was.
// Only when the statement gives COMMIT INTERVAL, or when its own
// transaction holds more changed units than the bound (the cache keeps
// every one of them until the commit), does it commit every interval rows
// without ending the transaction; the rows of those commits stay whatever
// follows. Inside a transaction that was active before, the statement
// commits only at its COMMIT INTERVAL, and never ends or rolls back that
// transaction.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zeltra {

class TDataTable;

// Changed units an own transaction may hold before it commits at the interval.
inline constexpr std::size_t kOwnTransactionUnitBound = 65536;

struct TCommitRule {
    bool OwnTransaction = false;
    bool IntervalGiven = false;
    // Rows between commits; at least 1.
    int32_t Interval = 1;
    std::size_t UnitBound = kOwnTransactionUnitBound;

    // Whether to commit, without ending the transaction, after rowsWritten
    // rows; changedUnits is asked only at a multiple of the interval.
    bool CommitsAfter(int32_t rowsWritten, const std::function<std::size_t()>& changedUnits) const;
    // The rows affected after rowsWritten rows, before being the figure so
    // far: an own transaction reports only the rows its commits made lasting.
    int32_t RowsAffected(int32_t rowsWritten, bool committed, int32_t before) const {
        return !OwnTransaction || committed ? rowsWritten : before;
    }
};

// The interval of an own transaction without COMMIT INTERVAL: as many rows
// as twice the data cache budget holds, at most the cache's unit count, and
// at least one.
int32_t DefaultCommitInterval(int32_t recordSize);
// The rule of a statement; interval is its COMMIT INTERVAL when given.
TCommitRule MakeCommitRule(bool ownTransaction, bool intervalGiven, int32_t interval, int32_t recordSize);
// The units of the table's data, index and BLOB files that its next commit writes.
std::size_t ChangedUnits(TDataTable& table);

}  // namespace zeltra
