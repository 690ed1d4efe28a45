/*
 * Runs one statement at a time on a query component of its own, which takes its session and
 * database names from a given table. Each new statement first closes the previous one.
 */
#include "app/records/base/scratch_query.h"

#include "engine/components/query_component.h"
#include "engine/components/table_component.h"

namespace holvane {

TScratchQuery::TScratchQuery(const zeltra::TZELTRATable& sameDatabaseAs)
    : query_(std::make_unique<zeltra::TZELTRAQuery>(nullptr)) {
    query_->SetSessionName(sameDatabaseAs.SessionName());
    query_->SetDatabaseName(sameDatabaseAs.DatabaseName());
}

TScratchQuery::~TScratchQuery() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the query goes with its cursor anyway.
    }
}

void TScratchQuery::SetStatement(const std::string& sql) {
    Close();
    query_->SQL().SetText(sql);
}

void TScratchQuery::Exec(const std::string& sql) {
    SetStatement(sql);
    query_->ExecSQL();
    query_->UnPrepare();
}

// The reference is to this object's own query: the next Exec, Open or Close ends its rows, and it
// must not outlive the object.
zeltra::TZELTRAQuery& TScratchQuery::Open(const std::string& sql) {
    SetStatement(sql);
    query_->Open();
    return *query_;
}

void TScratchQuery::Close() {
    query_->Close();
    if (query_->Prepared()) query_->UnPrepare();
}

}  // namespace holvane
