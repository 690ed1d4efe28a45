#pragma once
// The transaction INSERT ... SELECT, UPDATE and DELETE write in.
//
// When the target table is in no transaction, the statement runs in one of
// its own: restricted to the target table when its database has none, or,
// when the database runs a transaction restricted to other tables, one of
// the target table alone, which that transaction's COMMIT and ROLLBACK never
// touch. An own transaction exists only while its statement runs: it is
// committed and ended at a normal end, rolled back at a stop or on any
// error. A transaction the statement found is never ended by it.
#include <cstdint>

#include "engine/sql/changes/commit_rule.h"

namespace zeltra {

class TDataCursor;
class TDataDirectory;
class TDataQuery;
class TDataTable;
class TSourceTable;

class TStatementTransaction {
public:
    TStatementTransaction(TDataQuery& query, TSourceTable& target);
    ~TStatementTransaction();
    TStatementTransaction(const TStatementTransaction&) = delete;
    TStatementTransaction& operator=(const TStatementTransaction&) = delete;

    // After the rows-th row written: commits where the rule says, and sets
    // reported (the rows the statement reported before) to the rows it
    // reports now. A commit that was written and then raised, as only a lock
    // was not let go or taken again, made its rows lasting all the same:
    // they are reported before the error goes on.
    void RowWritten(int32_t rows, int32_t& reported);
    // The statement ran to its end: an own transaction is committed and
    // ended. A commit that ended the transaction wrote its rows: that only a
    // lock was not let go makes no failure of the statement.
    void Finish();
    // The statement was stopped: an own transaction loses the rows since its last commit.
    void Abandon();

private:
    void Commit(bool endTransaction);
    void Rollback();
    // Whether the own transaction still runs.
    bool Running() const;

    TDataDirectory& database_;
    TDataCursor& cursor_;
    TDataTable& table_;
    bool flush_;
    bool own_ = false;
    // The own transaction is the target table's alone.
    bool tableOnly_ = false;
    bool ended_ = false;
    TCommitRule rule_;
};

}  // namespace zeltra
