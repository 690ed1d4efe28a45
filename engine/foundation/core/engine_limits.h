#pragma once
// File-size limits and the positions of every byte-range lock region. They are
// fixed when the engine starts, by the large-file switch, and every process
// sharing a data folder must compute the same values.
#include <cstdint>
#include <limits>

namespace zeltra {

struct TEngineLimits {
    int64_t MaxFileSize;
    int32_t MaxRecords;
    int64_t LockFileBase;
    int64_t DataFileBase;
    int64_t DatabaseLockSize;
    int64_t TransLockSize;
    int64_t TableReadLockSize;
    int64_t TableWriteLockSize;
    int64_t AllTablesLockSize;
    int64_t RecordLockSize;
    int64_t DatabaseLockBase;
    int64_t TableReadLockBase;
    int64_t TableWriteLockBase;
    int64_t SemaphoreLockBase;
    int64_t MaxSemaphores;

    friend bool operator==(const TEngineLimits&, const TEngineLimits&) = default;
};

constexpr TEngineLimits EngineLimitsFor(bool largeFileSupport) {
    TEngineLimits limits{};
    limits.MaxFileSize = largeFileSupport ? 128'000'000'000 : 4'000'000'000;
    limits.MaxRecords = largeFileSupport ? 1'000'000'000 : 200'000'000;
    limits.LockFileBase = largeFileSupport ? std::numeric_limits<int64_t>::max() : 4'294'967'295;
    limits.DataFileBase = limits.LockFileBase;
    // 65535, not 65536: every process of the engine locks at exactly these positions.
    limits.DatabaseLockSize = 65535;
    limits.TransLockSize = 4096;
    limits.TableReadLockSize = 65535;
    limits.TableWriteLockSize = 65535;
    limits.AllTablesLockSize = 4096 * 65535;
    limits.RecordLockSize = limits.MaxRecords;
    limits.MaxSemaphores = 1024;
    limits.DatabaseLockBase = limits.LockFileBase - 65535;
    limits.TableReadLockBase = limits.DatabaseLockBase - 4096;
    limits.TableWriteLockBase = limits.TableReadLockBase;
    limits.SemaphoreLockBase = limits.DataFileBase - limits.MaxRecords;
    return limits;
}

}  // namespace zeltra
