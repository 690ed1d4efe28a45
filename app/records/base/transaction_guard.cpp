#include "app/records/base/transaction_guard.h"

#include "engine/components/database_component.h"

namespace holvane {

TTransactionGuard::TTransactionGuard(zeltra::TZELTRADatabase* main, zeltra::TZELTRADatabase* memory) {
    zeltra::TZELTRADatabase* databases[2] = {main, memory};
    for (int k = 0; k < 2; ++k) {
        zeltra::TZELTRADatabase* database = databases[k];
        if (database == nullptr || database->InTransaction() || (k == 1 && database == main)) continue;
        database->StartTransaction();
        started_[k] = database;
    }
}

TTransactionGuard::~TTransactionGuard() {
    try {
        Rollback();
    } catch (...) {
        // A destructor must not throw; the engine rolls back what is left
        // when the database closes.
    }
}

void TTransactionGuard::Commit() {
    try {
        for (zeltra::TZELTRADatabase*& database : started_) {
            if (database == nullptr) continue;
            database->Commit(true);
            database = nullptr;
        }
    } catch (...) {
        // A failed commit leaves its transaction running with its locks:
        // left open, every later change of the run would join it and be lost
        // at the end, and other copies would wait on its locks.
        Rollback();
        throw;
    }
}

void TTransactionGuard::Rollback() {
    for (zeltra::TZELTRADatabase*& database : started_) {
        if (database == nullptr) continue;
        zeltra::TZELTRADatabase* rolling = database;
        database = nullptr;
        if (rolling->InTransaction()) rolling->Rollback();
    }
}

}  // namespace holvane
