#pragma once
// A client's SQL statement on the server: the statement with the database
// it was made on, and the result cursor a prepared SELECT serves.
//
// Invariants: the database outlives the statement (it is released last);
// the result cursor's handle is freed before the statement prepares again
// or goes, since the statement's query owns that cursor.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/query_statement.h"

namespace zeltra {

struct TServerStatement {
    std::shared_ptr<TDataDirectory> Database;
    uint32_t DatabaseHandle = 0;
    std::unique_ptr<TQueryStatement> Statement;
    // The result cursor served under ResultHandle (0 for none), and the
    // rights its client holds on its table.
    TDataCursor* Result = nullptr;
    uint32_t ResultHandle = 0;
    uint32_t ResultRights = 0;
    // The text as the log may show it.
    std::string LogText;
};

}  // namespace zeltra
