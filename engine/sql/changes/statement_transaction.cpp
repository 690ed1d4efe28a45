/*
 * Settles at construction whether a statement writes in a transaction of its own or joins the one
 * already running, and later ends only its own. Rows go through RowWritten, which may commit
 * between them; Finish or Abandon then closes. The destructor rolls back an own transaction that
 * neither of them ended, which is how an error undoes uncommitted rows.
 */
#include "engine/sql/changes/statement_transaction.h"

#include <exception>

#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/run_then_finish.h"
#include "engine/sql/data_query.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_table.h"

namespace zeltra {

TStatementTransaction::TStatementTransaction(TDataQuery& query, TSourceTable& target)
    : database_(*target.Database),
      cursor_(*target.Cursor),
      table_(*target.Cursor->Table()),
      flush_(query.CommitFlush) {
    // Holds when the database's transaction is restricted and leaves the target out; own_ is then
    // true although the database is in a transaction.
    tableOnly_ = database_.InTransaction() && database_.RestrictedTransaction() && !table_.InTransaction();
    own_ = !database_.InTransaction() || tableOnly_;
    rule_ = MakeCommitRule(own_, query.Given.CommitInterval, query.CommitInterval, cursor_.RecordSize());
    rule_.UnitBound = query.OwnTransactionUnitBound;
    if (tableOnly_)
        table_.StartTransaction();
    else if (own_)
        database_.StartTransaction({target.TableName});
    else
        database_.JoinTransaction(table_);
}

TStatementTransaction::~TStatementTransaction() {
    if (!own_ || ended_) return;
    try {
        Rollback();
    } catch (const std::exception&) {
        // The statement's own error is the one to report.
    }
}

void TStatementTransaction::RowWritten(int32_t rows, int32_t& reported) {
    // Counted before the commit so that one which raised after being written still shows as a
    // changed count.
    const uint32_t commitsBefore = table_.CommitCount();
    RunThenFinish(
        [&] {
            if (!rule_.CommitsAfter(rows, [&] { return ChangedUnits(table_); })) return;
            Commit(false);
            cursor_.SaveChangeCounters();
        },
        [&] { reported = rule_.RowsAffected(rows, table_.CommitCount() != commitsBefore, reported); });
}

void TStatementTransaction::Finish() {
    if (!own_) return;
    try {
        Commit(true);
    } catch (const std::exception&) {
        // Still running means the commit did not end the transaction: the error goes on, and with
        // ended_ unset the destructor rolls back.
        if (Running()) throw;
    }
    ended_ = true;
}

void TStatementTransaction::Abandon() {
    if (!own_) return;
    Rollback();
    ended_ = true;
}

void TStatementTransaction::Commit(bool endTransaction) {
    if (tableOnly_)
        table_.CommitTransaction(flush_, endTransaction);
    else
        database_.CommitTransaction(flush_, endTransaction);
}

void TStatementTransaction::Rollback() {
    if (tableOnly_)
        table_.RollbackTransaction();
    else
        database_.RollbackTransaction();
}

bool TStatementTransaction::Running() const {
    return tableOnly_ ? table_.InTransaction() : database_.InTransaction();
}

}  // namespace zeltra
