#pragma once
// SQLite's syncs counted, as the engine's file layer counts its own: a
// shim over SQLite's default file system that counts every sync of a
// database, journal or log file and passes it on.
#include <cstdint>

namespace zeltra::versus {

// Makes the counting file system SQLite's default; connections opened
// afterwards are counted. Calling it again changes nothing.
void CountSqliteSyncs();
// The syncs of this process's SQLite files so far.
int64_t SqliteSyncs();

}  // namespace zeltra::versus
