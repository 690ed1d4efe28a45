#pragma once
// The tables a test server serves from a database folder: Leave (three
// rows), Absence (a row with a memo, so its table has a BLOB file) and
// Secret (Leave's design, encrypted with kSecretPassword).
#include <cstdint>
#include <string>

namespace zeltra::testing {

inline constexpr const char* kSecretPassword = "s3cret";

// Makes the three tables in folder (created when missing) through a local session.
void MakeServedTables(const std::string& folder);

// Entry in folder: Leave's fields with a second, non-unique index "ByDays",
// and Count rows "E0001".. with Days n * 37 % 50, appended as the program
// appends them.
void MakeEntryTable(const std::string& folder, int32_t count);

}  // namespace zeltra::testing
