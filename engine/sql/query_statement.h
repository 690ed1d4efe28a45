#pragma once
// The handle of an SQL statement, as far as its database needs it: it
// registers with the database it runs in and unregisters when it goes, and a
// database that goes first releases it. Parsing and running statements build
// on this handle.
#include "engine/foundation/core/safe_object.h"
#include "engine/storage/database_members.h"

namespace zeltra {

class TDataDirectory;

class TQueryStatement : public TSafeObject, public IDatabaseStatement {
public:
    explicit TQueryStatement(TDataDirectory& database);
    ~TQueryStatement() override;
    TQueryStatement(const TQueryStatement&) = delete;
    TQueryStatement& operator=(const TQueryStatement&) = delete;

    TDataDirectory& Database() const { return database_; }
    // Frees what the statement holds; the handle stays registered until it goes.
    void FreeStatement() override;
    // Server side: the thread whose client the statement's callbacks reach.
    void SetCallbackThread(void* thread) override { callbackThread_ = thread; }
    void* CallbackThread() const { return callbackThread_; }

private:
    TDataDirectory& database_;
    void* callbackThread_ = nullptr;
};

}  // namespace zeltra
