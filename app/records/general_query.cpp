/*
 * Wraps one privately owned query component, bound to the session and database of a given table;
 * the lines become its SQL text in order, and the text is prepared before it is opened or
 * executed.
 */
#include "app/records/general_query.h"

#include "engine/components/query_component.h"

namespace holvane {

TGeneralQuery::TGeneralQuery(const zeltra::TZELTRATable& onDatabaseOf, const std::vector<std::string>& lines)
    : query_(std::make_unique<zeltra::TZELTRAQuery>(nullptr)) {
    query_->SetSessionName(onDatabaseOf.SessionName());
    query_->SetDatabaseName(onDatabaseOf.DatabaseName());
    for (const std::string& line : lines) query_->SQL().Add(line);
}

TGeneralQuery::~TGeneralQuery() {
    try {
        query_->Close();
        query_->UnPrepare();
    } catch (...) {
        // A destructor must not throw; the component frees its handle anyway.
    }
}

// The returned query belongs to this object, so its rows must be read before the object goes out
// of scope.
zeltra::TZELTRAQuery& TGeneralQuery::Open() {
    query_->Prepare();
    query_->Open();
    return *query_;
}

void TGeneralQuery::Run() {
    query_->Prepare();
    query_->ExecSQL();
}

}  // namespace holvane
