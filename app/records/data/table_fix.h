#pragma once
// Brings a shared table written by an older release up to the structure
// this program and the deleted-record twins expect: BenefitPolicy's
// RateIncrease (field number 8), Employee's wider name fields, and the named
// indexes of the schema. Each missing item is one restructuring of the table,
// which keeps every field and index it has; a table that is up to date is
// not touched. Engine errors pass to the caller (the opening loop).
#include <cstdint>
#include <string>

namespace holvane {

// The table of TableName in the session's database, fixed before the data
// module opens it. The number of restructurings it took.
int32_t FixTable(const std::string& sessionName, const std::string& databaseName,
                 const std::string& tableName);

}  // namespace holvane
