#pragma once
// The transactions of a record operation that touches several tables. The
// engine refuses a second transaction on a database, so the outermost
// operation owns them: the guard starts one on the main database and one on
// the in-memory database only where none is active, commits with flush only
// what it started, and rolls back what it started on every other way out,
// exceptions included. Inside an operation that already runs one, the guard
// neither commits nor rolls back: the outer one decides.
namespace zeltra {
class TZELTRADatabase;
}

namespace holvane {

class TTransactionGuard {
public:
    // Either database may be null (not used by the operation).
    TTransactionGuard(zeltra::TZELTRADatabase* main, zeltra::TZELTRADatabase* memory);
    ~TTransactionGuard();
    TTransactionGuard(const TTransactionGuard&) = delete;
    TTransactionGuard& operator=(const TTransactionGuard&) = delete;

    // Commits, changes on disk, the transactions started here; after it the
    // guard ends nothing more. A commit that fails rolls back what was
    // started here before its error leaves.
    void Commit();
    // Rolls back the transactions started here now.
    void Rollback();

private:
    zeltra::TZELTRADatabase* started_[2] = {nullptr, nullptr};
};

}  // namespace holvane
