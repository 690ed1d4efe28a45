#pragma once
// Tables through their database as tests and helper programs use them: the
// table Leave made by a database, rows appended the way a cursor writes
// (under the table's write lock, the buffers written afterwards), and the
// rows counted under its read lock.
#include <string>
#include <string_view>

#include "engine/storage/data_directory.h"
#include "engine/storage/data_table.h"

namespace zeltra::fixtures {

// Leave with its two fields and the default primary index.
TTableDefinition LeaveDefinition();
// Leave made by the database with the first rows of Smith 3, Jones 10 and
// Brown -2, closed again.
void CreateLeaveTable(TDataDirectory& database, const std::string& name, int32_t rows);
// One row under the write lock; inside a transaction it stays in the caches.
void AppendRow(TDataTable& table, std::string_view name, int32_t days);
// The active rows as this session sees them after the read lock re-read
// whatever another process changed.
uint32_t CountRows(TDataTable& table);
// The engine's tries and waits of every lock-slot lock (read, write and
// transaction locks), for helper programs that should give up soon.
void SetSlotLockRetries(uint16_t count, uint16_t waitMs);
// The bytes of a file, or "" when it does not exist.
std::string FileBytes(const std::string& path);

}  // namespace zeltra::fixtures
