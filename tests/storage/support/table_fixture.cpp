#include "storage/support/table_fixture.h"

#include <filesystem>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/data_file_fixture.h"
#include "support/temp_folder.h"

namespace zeltra::fixtures {

TTableDefinition LeaveDefinition() {
    TTableDefinition definition;
    definition.Fields = LeaveFields();
    definition.Header.IndexPageSize = 4096;
    return definition;
}

void CreateLeaveTable(TDataDirectory& database, const std::string& name, int32_t rows) {
    struct TRow {
        const char* Name;
        int32_t Days;
    };
    static constexpr TRow kRows[] = {{"Smith", 3}, {"Jones", 10}, {"Brown", -2}};
    TDataTable& table = database.CreateTable(name, LeaveDefinition(), false);
    for (int32_t i = 0; i < rows; ++i) AppendRow(table, kRows[i].Name, kRows[i].Days);
    database.CloseTable(table, true, {});
}

void AppendRow(TDataTable& table, std::string_view name, int32_t days) {
    table.WriteLock();
    try {
        AppendLeaveRow(table.DataFile(), name, days);
        table.WriteBuffers({});
    } catch (...) {
        table.WriteUnlock();
        throw;
    }
    table.WriteUnlock();
}

uint32_t CountRows(TDataTable& table) {
    table.ReadLock();
    const uint32_t count = table.DataFile().GetRecordCount();
    table.ReadUnlock();
    return count;
}

void SetSlotLockRetries(uint16_t count, uint16_t waitMs) {
    TDataEngine& engine = GetDataEngine();
    engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount = engine.TableTransLockRetryCount =
        count;
    engine.TableReadLockWaitTime = engine.TableWriteLockWaitTime = engine.TableTransLockWaitTime = waitMs;
}

std::string FileBytes(const std::string& path) {
    return std::filesystem::exists(path) ? ostest::ReadText(path) : std::string();
}

}  // namespace zeltra::fixtures
