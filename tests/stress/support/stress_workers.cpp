/*
 * Holds the loops that writer and reader processes run until SIGTERM sets the stop flag, which is
 * read only between batches or scans. A writer rebuilds its state from its log, plans a batch from
 * the rows it knows, logs it, runs it on the table and logs the outcome. A reader scans the table
 * in one order after another and tests each record. Lock time-outs are counted and survived; other
 * errors end the process, with an exit code that tells damage from the rest.
 */
#include "stress/support/stress_workers.h"

#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>

#include "engine/foundation/core/engine_error.h"
#include "stress/support/stress_log.h"
#include "stress/support/stress_processes.h"

namespace zeltra::stresstest {
namespace {

// Rows a process waits for under another one's lock: a few seconds at most.
void SetLockPatience(cursortest::TDatabase& database) {
    database.Session().SetLockRetryCount(50);
    database.Session().SetLockWaitTime(20);
}

class TWriter {
public:
    explicit TWriter(const TWriterOptions& options)
        : options_(options),
          state_(ReadWriterLog(options.Log, options.Writer)),
          log_(options.Log),
          random_(options.Seed) {
        // An open batch leaves its rows in doubt, and Plan would pick from Rows that may not match
        // the table; a check has to settle it first.
        if (!state_.OpenOps.empty())
            throw std::runtime_error("batch " + std::to_string(state_.OpenBatch) +
                                     " of the log was never settled");
        SetLockPatience(database_);
        // Both ways of editing: the record locked from the edit on, or only while it is posted.
        if (options.Writer % 2 == 1) database_.Session().SetLockProtocol(lpOptimistic);
        cursor_->OpenCursor();
    }

    void Run() {
        for (int32_t done = 0; !StopRequested() && (options_.Batches == 0 || done < options_.Batches); ++done)
            RunBatch();
    }

    std::string Figures() const {
        return "writer " + std::to_string(options_.Writer) + " batches=" + std::to_string(batches_) +
               " ops=" + std::to_string(ops_) + " timeouts=" + std::to_string(timeouts_);
    }

private:
    std::vector<TStressOp> Plan(int32_t batch, int32_t count) {
        std::vector<TStressOp> ops;
        std::set<int32_t> used;
        for (int32_t n = 0; n < count; ++n) {
            const bool few = static_cast<int32_t>(state_.Rows.size()) < options_.TargetRows;
            // With no unused row left, only an append is possible; this also keeps the divisor
            // below above zero. Under TargetRows about 60 of 100 picks append and 13 delete, so
            // the table grows; from there on 25 append and 25 delete, so it stays level.
            if (state_.Rows.size() <= used.size() || random_() % 100 < (few ? 60u : 25u)) {
                // The batch number is the version, so each write of a row gives it new values. An
                // Id is spent even when its batch is given up.
                ops.push_back({TOpKind::Append, {state_.NextId++, batch}});
                continue;
            }
            auto row = std::next(state_.Rows.begin(), static_cast<long>(random_() % state_.Rows.size()));
            // A row appears once per batch. The first pick cannot repeat, so a batch has at least
            // one op.
            if (!used.insert(row->first).second) continue;
            const TOpKind kind = random_() % 3 == 0 ? TOpKind::Delete : TOpKind::Change;
            ops.push_back({kind, {row->first, batch}});
        }
        return ops;
    }

    void RunBatch() {
        const bool transaction = random_() % 3 == 0;
        const int32_t batch = state_.NextBatch++;
        // Outside a transaction a batch is one op: with more, a time-out could come after an
        // earlier op had reached the table, and the log would wrongly say that none holds.
        const std::vector<TStressOp> ops =
            Plan(batch, transaction ? 1 + static_cast<int32_t>(random_() % 6) : 1);
        // Before the first write, so that a kill leaves a record of which rows are in doubt.
        log_.Begin(batch, ops);
        TDataDirectory& database = database_.Database();
        try {
            if (transaction) database.StartTransaction({kStressTable});
            for (const TStressOp& op : ops) Run(op);
            if (transaction) database.CommitTransaction(false, true);
        } catch (const EZELTRAEngineError& error) {
            // Nothing of a transaction reaches the files before its commit, and
            // a write outside one waits for its locks before it changes anything.
            // A batch stopped by damage stays open in the log, for the check to settle.
            database.RollbackTransaction();
            if (!IsLockTimeout(error.ErrorCode)) throw;
            log_.GivenUp(batch);
            ++timeouts_;
            return;
        }
        // A kill between the commit and this append leaves an open batch whose ops do hold, so an
        // open batch does not mean that nothing was written.
        log_.Committed(batch);
        ApplyOps(ops, state_.Rows);
        ++batches_;
        ops_ += static_cast<int64_t>(ops.size());
    }

    void Run(const TStressOp& op) {
        switch (op.Kind) {
            case TOpKind::Append:
                return AppendRow(*cursor_, op.Row);
            case TOpKind::Change:
                return ChangeRow(*cursor_, op.Row);
            case TOpKind::Delete:
                return DeleteRow(*cursor_, op.Row.Id);
        }
    }

    const TWriterOptions options_;
    TWriterState state_;
    TWriterLog log_;
    std::mt19937 random_;
    cursortest::TDatabase database_{options_.Folder};
    // Freed before its database.
    std::unique_ptr<TDataCursor> cursor_ = database_.NewCursor(kStressTable);
    int64_t batches_ = 0;
    int64_t ops_ = 0;
    int64_t timeouts_ = 0;
};

// One pass through the table in the order of Slot; false when a record is torn.
bool Scan(TDataCursor& cursor, uint8_t slot, int64_t& records) {
    cursor.SwitchIndex(slot);
    cursor.SetToBegin();
    cursortest::TImage image(cursor);
    while (cursor.GetNextRecord(image.data()) == 0) {
        std::string problem;
        if (!RowOf(image, problem)) {
            std::cout << "reader: " << problem << std::endl;
            return false;
        }
        ++records;
    }
    return true;
}

// The exit code of a process that ended on Error.
int Failed(const std::string& who, const std::exception& error) {
    const auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&error);
    // A missing row counts as damage, since a damaged index can hide it. The parent accepts this
    // exit code only in rounds with a kill.
    const bool damage = (engineError != nullptr && IsDamage(engineError->ErrorCode)) ||
                        dynamic_cast<const ERowMissing*>(&error) != nullptr;
    std::cout << who << (damage ? " stopped by damage: " : ": ") << error.what() << std::endl;
    return damage ? kStoppedByDamage : 3;
}

}  // namespace

int RunWriter(const TWriterOptions& options) {
    InstallStopRequest();
    cursortest::StartedEngine();
    try {
        TWriter writer(options);
        writer.Run();
        std::cout << writer.Figures() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        return Failed("writer " + std::to_string(options.Writer), error);
    }
}

int RunReader(const std::string& folder) {
    InstallStopRequest();
    cursortest::StartedEngine();
    int64_t scans = 0, records = 0, timeouts = 0;
    try {
        cursortest::TDatabase database(folder);
        SetLockPatience(database);
        // Every read looks for the other processes' writes, not only a read the cache cannot answer.
        database.Session().SetStrictChangeDetection(true);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor(kStressTable);
        constexpr uint8_t kOrders[] = {kPrimaryIndexSlot, kByCode, kByGroup, kPhysicalOrder};
        while (!StopRequested()) {
            try {
                if (!cursor->Active()) cursor->OpenCursor();
                // The order follows scans: 0 primary, 1 ByCode, 2 ByGroup, 3 physical, 4 primary
                // again. A time-out leaves scans as it was, so the same order starts over. A torn
                // record gives exit code 3, a failure to the parent even after a kill.
                if (!Scan(*cursor, kOrders[scans % std::size(kOrders)], records)) return 3;
                ++scans;
            } catch (const EZELTRAEngineError& error) {
                if (!IsLockTimeout(error.ErrorCode)) throw;
                ++timeouts;
            }
        }
    } catch (const std::exception& error) {
        return Failed("reader", error);
    }
    // The parent looks up these names with Figure in the last line of the output.
    std::cout << "reader scans=" << scans << " records=" << records << " timeouts=" << timeouts << std::endl;
    return 0;
}

}  // namespace zeltra::stresstest
