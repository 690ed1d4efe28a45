#pragma once
// The engine's side: the table Bench in a database folder, used through a
// shared table cursor as the program uses it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "versus_sqlite/bench_side.h"

namespace zeltra::versus {

// Bench: Id integer (primary index), Code string(40) (unique index ByCode),
// Name string(40), Day date (index ByDay), Amount float, Employee integer
// (index ByEmployeeDay on Employee and Day).
class TBenchTable {
public:
    // Opens the table of the folder's database through a shared cursor.
    explicit TBenchTable(const std::string& folder);
    TDataCursor& Cursor() { return *cursor_; }
    TDataDirectory& Database() { return database_.Database(); }
    // Appends the row through the cursor's record buffer.
    void Append(const TBenchRow& row);
    // Reads every field of the record image as a caller would; returns the Id.
    int32_t ReadRow(const uint8_t* record);
    // The row ReadRow read last.
    const TBenchRow& LastRow() const { return row_; }
    // Limits the cursor to the rows of one employee on the index ByEmployeeDay.
    void SetEmployeeRange(int32_t employee);
    std::vector<uint8_t>& Record() { return record_; }

    // Makes the table in the folder's database.
    static void Create(const std::string& folder);

private:
    cursortest::TDatabase database_;
    std::unique_ptr<TDataCursor> cursor_;
    std::vector<uint8_t> record_;
    std::vector<uint8_t> low_, high_;
    TBenchRow row_;
    char text_[41] = {};
};

// A cache budget per table file: bytes for the data and for the index file.
struct TEngineBudget {
    int32_t DataBytes = 0;
    int32_t IndexBytes = 0;
};

// The engine's cache budget per table file, where one is given, while the
// object lives. Tables take it when they open and again whenever a commit
// trims their caches, so it stays in force while a side's workload runs.
class TCacheBudget {
public:
    explicit TCacheBudget(std::optional<TEngineBudget> budget);
    ~TCacheBudget();
    TCacheBudget(const TCacheBudget&) = delete;
    TCacheBudget& operator=(const TCacheBudget&) = delete;

private:
    std::optional<TEngineBudget> replaced_;
};

// Gives every table file of this process that many bytes of cache for its
// data and as many for its index, where bytes are given.
void ApplyEngineCache(const std::optional<int32_t>& bytes);

class TEngineSide final : public IBenchSide {
public:
    // Budget, where given, replaces the engine's cache budget for this side's table.
    TEngineSide(const std::string& folder, std::optional<TEngineBudget> budget = std::nullopt);
    std::string Name() const override { return budget_ ? "ZELTRA at SQLite's cache" : "ZELTRA"; }
    TWorkloadResult BulkInsert(const std::vector<TBenchRow>& rows) override;
    TWorkloadResult LookupByCode(const std::vector<std::string>& codes) override;
    TWorkloadResult RangeByDay(const std::vector<TDayRange>& ranges) override;
    TWorkloadResult FullScan(int32_t passes) override;
    TWorkloadResult FilterByAmount(double below, int32_t passes) override;
    TWorkloadResult EmployeeEntries(const std::vector<int32_t>& employees) override;
    TWorkloadResult ColdOpenFirstQuery(const std::vector<int32_t>& employees) override;
    TWorkloadResult DurableInserts(const std::vector<TBenchRow>& rows) override;
    TTableDigest ReadBack() override;
    std::string WriterTarget() const override { return folder_; }

private:
    // Walks the cursor's visible records from the start.
    static void ReadAll(TBenchTable& table, TWorkloadResult& result);

    std::string folder_;
    std::optional<TEngineBudget> budget_;
    std::unique_ptr<TBenchTable> table_;
};

// A writer process's part: the rows, each appended on its own once the table
// is open and waitForStart has returned; a row refused (a lock not obtained)
// counts as a failure.
TWorkloadResult AppendAsWriter(const std::string& folder, const std::vector<TBenchRow>& rows,
                               const std::function<void()>& waitForStart);

}  // namespace zeltra::versus
