// The grammar of each statement kind but SELECT, chosen after the leading
// keywords that made the kind.
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"

namespace zeltra {

void TDataQuery::ParseKindGrammar() {
    using namespace statementkind;
    switch (Kind) {
        case Insert:
            return ParseInsert();
        case Update:
            return ParseUpdate();
        case Delete:
            return ParseDelete();
        case StartTransaction:
            return ParseStartTransaction();
        case Rollback:
            return ParseRollback();
        case Commit:
            return ParseCommit();
        case CreateTable:
            return ParseCreateTable();
        case AlterTable:
            return ParseAlterTable();
        case CreateIndex:
            return ParseCreateIndex();
        case DropIndex:
            return ParseDropIndex();
        default:
            return ParseSingleTableStatement();
    }
}

}  // namespace zeltra
