#include "engine/sql/query_statement.h"

#include "engine/storage/data_directory.h"

namespace zeltra {

TQueryStatement::TQueryStatement(TDataDirectory& database) : database_(database) {
    database_.AddStatement(this);
}

TQueryStatement::~TQueryStatement() {
    FreeStatement();
    database_.RemoveStatement(this);
}

void TQueryStatement::FreeStatement() {
    callbackThread_ = nullptr;
}

}  // namespace zeltra
