// START TRANSACTION [WITH tables], ROLLBACK [WORK] and COMMIT [WORK] [FLUSH].
#include "engine/expr/parse/expression_parser.h"
#include "engine/sql/data_query.h"
#include "engine/sql/query_statement.h"

namespace zeltra {

// Without WITH, TransactionTables is left untouched. With it, a name is read before the comma is
// tested, so at least one must follow: WITH a, b gives two entries.
void TDataQuery::ParseStartTransaction() {
    if (AcceptKeyword("WITH")) {
        TransactionTables = std::make_unique<std::vector<rtl::ShortString>>();
        do {
            TransactionTables->push_back(ParseTableName());
        } while (Parser().AcceptToken(','));
    }
    ExpectEndOfStatement();
}

void TDataQuery::ParseRollback() {
    AcceptKeyword("WORK");
    ExpectEndOfStatement();
}

void TDataQuery::ParseCommit() {
    AcceptKeyword("WORK");
    // CommitFlush is only ever set here; without FLUSH it keeps its value.
    if (AcceptKeyword("FLUSH")) CommitFlush = true;
    ExpectEndOfStatement();
}

}  // namespace zeltra
