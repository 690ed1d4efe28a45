#pragma once
// A small but complete set of shared tables, made from the schema: the
// fixture of the records' tests and the start of the demo data. This edition
// never makes shared tables itself; the administrator edition does.
//
// The seed (dates in 2026):
//   Dept      1 Sales, 2 Office
//   Reason    1 Vacation "V" (policies), 2 Sick "S", 3 Holiday "H"
//   Employee  1 Adams Ann (dept 1), 2 Brown Bob (dept 1), 3 Clark Cy (dept 2)
//   Holvane   Adams 07-06 Vacation 8 "E"; Clark 07-06 Sick 4 "E";
//             global 07-06 Holiday 8 "G"; Brown's opt-out of it "D"
//   BenefitPolicy 1 "Standard" for Vacation, bands 0-12 and 12-999 months
//   Field 1 "Badge"; EmpField Adams "A12"; EmpBenefit Adams Vacation -> 1;
//   EmpAccrual Adams Vacation 16 hours from 01-01
//   Users     1 "admin" A, 2 "manager" M (Adams), 3 "employee" E (Brown)
//   Prefer    AdminSecLevel 2047, ManagerSecLevel 23, EmpSecLevel 3
//   NextID    each series one past its largest key
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/values/variant.h"

namespace holvane {

struct TTableSchema;

// Fields by name and their values, one row.
using TSampleRow = std::vector<std::pair<std::string, dataset::Variant>>;

// Creates every shared table of the schema in the database (a folder's
// database of the session).
void CreateSharedTables(const std::string& sessionName, const std::string& databaseName);
// Creates one table from a schema, which tests may alter to make an
// older or different table.
void CreateTableOf(const std::string& sessionName, const std::string& databaseName, const TTableSchema& schema);
// Appends rows to a table.
void AppendRows(const std::string& sessionName, const std::string& databaseName, std::string_view tableName,
                const std::vector<TSampleRow>& rows);
// The seed above, into tables made by CreateSharedTables.
void SeedSharedTables(const std::string& sessionName, const std::string& databaseName);

}  // namespace holvane
