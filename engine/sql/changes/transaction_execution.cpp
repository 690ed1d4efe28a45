// START TRANSACTION, ROLLBACK and COMMIT on the statement's own database.
// A transaction is never started twice, nor ended when there is none: both
// are the caller's mistake and are told as such.
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_directory.h"

namespace zeltra {

void TDataQuery::ExecuteTransactionStatement() {
    TDataDirectory& database = GetDatabase();
    const std::string name = database.GetDisplayName().str();
    const bool active = database.InTransaction();
    if (Kind == statementkind::StartTransaction) {
        if (active)
            RaiseExecutionError(std::string(sqltext::kTransactionInProgressStart) + name +
                                std::string(sqltext::kDatabaseEnd));
        database.StartTransaction(TransactionTables ? *TransactionTables : std::vector<rtl::ShortString>{});
        return;
    }
    if (!active)
        RaiseExecutionError(std::string(sqltext::kNoTransactionStart) + name +
                            std::string(sqltext::kDatabaseEnd));
    if (Kind == statementkind::Rollback)
        database.RollbackTransaction();
    else
        database.CommitTransaction(CommitFlush, true);
}

}  // namespace zeltra
