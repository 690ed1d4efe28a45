#include "app/records/data/blank_query.h"

#include "app/records/data/main_data_module.h"
#include "engine/components/query_component.h"

namespace holvane {

TOpenQuery::TOpenQuery(zeltra::TZELTRAQuery& query) : query_(query) {
    query_.Open();
}

TOpenQuery::~TOpenQuery() {
    try {
        query_.Close();
    } catch (const std::exception&) {
        // Closing a read-only result releases only this program's handles.
    }
}

TBlankQuery::TBlankQuery(const std::vector<std::string>& lines) : query_(*HolvaneDataMod->Query("qryBlank")) {
    query_.Close();
    query_.SQL().Clear();
    for (const std::string& line : lines) query_.SQL().Add(line);
    query_.Open();
}

TBlankQuery::~TBlankQuery() {
    try {
        query_.Close();
        if (query_.Prepared()) query_.UnPrepare();
    } catch (const std::exception&) {
        // Closing a read-only result releases only this program's handles;
        // the next user sets a new statement anyway.
    }
}

}  // namespace holvane
