// The database component's one-call run of SQL text, through the query component.
#include <memory>

#include "engine/components/database_component.h"
#include "engine/components/query_component.h"

namespace zeltra {

int32_t TZELTRADatabase::Execute(const std::string& sql, const TZELTRAParams* params, TZELTRAQuery* query) {
    Open();
    std::unique_ptr<TZELTRAQuery> own;
    if (query == nullptr) {
        own = std::make_unique<TZELTRAQuery>(nullptr);
        query = own.get();
    }
    query->Close();
    query->SetSessionName(SessionName());
    query->SetDatabaseName(DatabaseName());
    query->SQL().SetText(sql);
    if (params != nullptr) query->Params().Assign(*params);
    query->ExecSQL();
    return query->RowsAffected();
}

}  // namespace zeltra
