#pragma once
// The tables a test server serves from a database folder: Leave (three
// rows), Absence (a row with a memo, so its table has a BLOB file) and
// Secret (Leave's design, encrypted with kSecretPassword).
#include <string>

namespace zeltra::testing {

inline constexpr const char* kSecretPassword = "s3cret";

// Makes the three tables in folder (created when missing) through a local session.
void MakeServedTables(const std::string& folder);

}  // namespace zeltra::testing
