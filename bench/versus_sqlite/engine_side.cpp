/*
 * Runs the benchmark workloads against the engine's table Bench. A side keeps one table open, and
 * its cursor, record buffer and last row are shared by the workloads, so a workload that sets an
 * index, a range or a filter undoes it before returning. Rows go in through Append and come out
 * through ReadRow, mostly by way of ReadAll, which walks whatever the cursor currently shows. Each
 * workload puts the side's cache budget in force first and keeps its preparation outside the
 * measured lambda where it can.
 */
#include "versus_sqlite/engine_side.h"

#include <cstring>
#include <utility>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/filters/filter.h"
#include "versus_sqlite/timing.h"

namespace zeltra::versus {

namespace {

// Create defines the fields under these numbers, and every read, write and index refers to them by
// the same numbers.
constexpr int16_t kId = 1, kCode = 2, kName = 3, kDay = 4, kAmount = 5, kEmployee = 6;

const uint8_t* Bytes(const void* value) {
    return static_cast<const uint8_t*>(value);
}

}  // namespace

// The table must exist already. The buffers are sized from the opened cursor, and resize fills
// them with zeros.
TBenchTable::TBenchTable(const std::string& folder) : database_(folder) {
    cursor_ = database_.NewCursor("Bench");
    cursor_->OpenCursor();
    record_.resize(cursor_->RecordSize());
    low_.resize(cursor_->RecordSize());
    high_.resize(cursor_->RecordSize());
}

// Works through a database and cursor of its own, both gone on return, before the side opens the
// table for its workloads.
void TBenchTable::Create(const std::string& folder) {
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> creator = database.NewCursor("Bench", true);
    TTableDesign design;
    design.Fields = {cursortest::Field(kId, "Id", fieldtype::Integer),
                     cursortest::Field(kCode, "Code", fieldtype::String, 40),
                     cursortest::Field(kName, "Name", fieldtype::String, 40),
                     cursortest::Field(kDay, "Day", fieldtype::Date),
                     cursortest::Field(kAmount, "Amount", fieldtype::Float),
                     cursortest::Field(kEmployee, "Employee", fieldtype::Integer)};
    design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {kId}, true);
    design.Indexes[1] = cursortest::Index("ByCode", {kCode}, true);
    design.Indexes[2] = cursortest::Index("ByDay", {kDay});
    design.Indexes[3] = cursortest::Index("ByEmployeeDay", {kEmployee, kDay});
    // Counts the indexes in slots 1 to 3; the primary index is not included.
    design.IndexCount = 3;
    creator->CreateTable(design, false);
}

// Starts no transaction: the caller decides whether rows share one, have one each or go in
// without.
void TBenchTable::Append(const TBenchRow& row) {
    uint8_t* record = record_.data();
    // The buffer still holds the last record written or read, so it is reset before the fields are
    // set.
    cursor_->InitRecord(record);
    cursor_->SetFieldValue(kId, record, false, false, Bytes(&row.Id));
    cursor_->SetFieldValue(kCode, record, false, false, Bytes(row.Code.c_str()));
    cursor_->SetFieldValue(kName, record, false, false, Bytes(row.Name.c_str()));
    cursor_->SetFieldValue(kDay, record, false, false, Bytes(&row.Day));
    cursor_->SetFieldValue(kAmount, record, false, false, Bytes(&row.Amount));
    cursor_->SetFieldValue(kEmployee, record, false, false, Bytes(&row.Employee));
    cursor_->AppendRecord(record, {});
}

// Overwrites row_, so LastRow is good only until the next call. Both texts pass through text_,
// whose 41 bytes hold 40 characters and the terminating zero; each must be copied out before the
// next is read.
int32_t TBenchTable::ReadRow(const uint8_t* record) {
    bool isNull = false;
    const auto into = [](auto& value) { return reinterpret_cast<uint8_t*>(&value); };
    cursor_->GetFieldValue(kId, record, isNull, into(row_.Id));
    cursor_->GetFieldValue(kCode, record, isNull, into(text_));
    row_.Code.assign(text_);
    cursor_->GetFieldValue(kName, record, isNull, into(text_));
    row_.Name.assign(text_);
    cursor_->GetFieldValue(kDay, record, isNull, into(row_.Day));
    cursor_->GetFieldValue(kAmount, record, isNull, into(row_.Amount));
    cursor_->GetFieldValue(kEmployee, record, isNull, into(row_.Employee));
    return row_.Id;
}

// ByEmployeeDay must be the cursor's index before this is called, since the bounds are given as
// the leading field of its key.
void TBenchTable::SetEmployeeRange(int32_t employee) {
    // The first field of the key alone: every day of the employee.
    cursor_->SetFieldValue(kEmployee, low_.data(), false, false, Bytes(&employee));
    cursor_->SetFieldValue(kEmployee, high_.data(), false, false, Bytes(&employee));
    cursor_->SetRange(false, low_.data(), 1, high_.data(), 1);
}

// Each exchange installs the new limit and hands back the old one for the destructor. Without a
// budget replaced_ stays empty and neither end touches the engine.
TCacheBudget::TCacheBudget(std::optional<TEngineBudget> budget) {
    if (!budget) return;
    TDataEngine& engine = GetDataEngine();
    replaced_ = TEngineBudget{std::exchange(engine.MaxTableDataBufferSize, budget->DataBytes),
                              std::exchange(engine.MaxTableIndexBufferSize, budget->IndexBytes)};
}

TCacheBudget::~TCacheBudget() {
    if (!replaced_) return;
    TDataEngine& engine = GetDataEngine();
    engine.MaxTableDataBufferSize = replaced_->DataBytes;
    engine.MaxTableIndexBufferSize = replaced_->IndexBytes;
}

// Unlike TCacheBudget this puts nothing back: the limits stay until something else sets them.
void ApplyEngineCache(const std::optional<int32_t>& bytes) {
    if (!bytes) return;
    TDataEngine& engine = GetDataEngine();
    engine.MaxTableDataBufferSize = *bytes;
    engine.MaxTableIndexBufferSize = *bytes;
}

// The order matters: the engine is started, the table is made, and the budget is in force before
// the table opens, because a table takes its budget then. The guard ends with the constructor, so
// each workload applies the budget again.
TEngineSide::TEngineSide(const std::string& folder, std::optional<TEngineBudget> budget)
    : folder_(folder), budget_(budget) {
    cursortest::StartedEngine();
    TBenchTable::Create(folder);
    const TCacheBudget applied(budget_);
    table_ = std::make_unique<TBenchTable>(folder);
}

TWorkloadResult TEngineSide::BulkInsert(const std::vector<TBenchRow>& rows) {
    const TCacheBudget applied(budget_);
    return Measure([&](TWorkloadResult& result) {
        table_->Database().StartTransaction();
        for (const TBenchRow& row : rows) table_->Append(row);
        // The commit lies inside the measured lambda, so its cost counts towards the insert.
        table_->Database().CommitTransaction(true, true);
        result.Operations = static_cast<int64_t>(rows.size());
    });
}

TWorkloadResult TEngineSide::LookupByCode(const std::vector<std::string>& codes) {
    const TCacheBudget applied(budget_);
    TDataCursor& cursor = table_->Cursor();
    cursor.SetIndexName("ByCode");
    // The key has a buffer of its own, apart from the one that receives the record found.
    std::vector<uint8_t> probe(cursor.RecordSize(), 0);
    std::vector<uint8_t>& found = table_->Record();
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const std::string& code : codes) {
            cursor.SetFieldValue(kCode, probe.data(), false, false, Bytes(code.c_str()));
            if (cursor.FindKey(false, probe.data(), 0, false, 0, found))
                result.IdSum += table_->ReadRow(found.data());
        }
        // Counts the lookups made, found or not; a code without a row only leaves IdSum unchanged.
        result.Operations = static_cast<int64_t>(codes.size());
    });
    cursor.SetIndexName("");
    return measured;
}

// Adds to the result without clearing it, so repeated calls accumulate over ranges, employees or
// passes. Any nonzero return from GetNextRecord ends the walk.
void TEngineSide::ReadAll(TBenchTable& table, TWorkloadResult& result) {
    TDataCursor& cursor = table.Cursor();
    uint8_t* record = table.Record().data();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
        result.IdSum += table.ReadRow(record);
        ++result.Operations;
    }
}

TWorkloadResult TEngineSide::RangeByDay(const std::vector<TDayRange>& ranges) {
    const TCacheBudget applied(budget_);
    TDataCursor& cursor = table_->Cursor();
    cursor.SetIndexName("ByDay");
    std::vector<uint8_t> low(cursor.RecordSize(), 0), high(cursor.RecordSize(), 0);
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const TDayRange& range : ranges) {
            // Turns the half-open range into an inclusive last day: First 100 and Span 10 give
            // 109, not 110.
            const int32_t last = range.First + range.Span - 1;
            cursor.SetFieldValue(kDay, low.data(), false, false, Bytes(&range.First));
            cursor.SetFieldValue(kDay, high.data(), false, false, Bytes(&last));
            cursor.SetRange(false, low.data(), 1, high.data(), 1);
            ReadAll(*table_, result);
        }
    });
    // The cursor serves the next workload too; a range left in place would hide rows from a scan
    // or from ReadBack.
    cursor.ResetRange();
    cursor.SetIndexName("");
    return measured;
}

// Every pass counts in full: 5 passes over 1000 rows give 5000 operations and five times the sum
// of the Ids.
TWorkloadResult TEngineSide::FullScan(int32_t passes) {
    const TCacheBudget applied(budget_);
    return Measure([&](TWorkloadResult& result) {
        for (int32_t pass = 0; pass < passes; ++pass) ReadAll(*table_, result);
    });
}

// std::to_string writes six decimals, so a bound of 12.5 is compared as 12.500000 and finer digits
// are rounded away.
TWorkloadResult TEngineSide::FilterByAmount(double below, int32_t passes) {
    const TCacheBudget applied(budget_);
    TDataCursor& cursor = table_->Cursor();
    // The text is parsed once, outside the timing, as SQLite's statement is prepared once.
    TFilter& filter = cursor.AddFilter("Amount < " + std::to_string(below));
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (int32_t pass = 0; pass < passes; ++pass) {
            // Switching the filter on and off is part of each measured pass; only the parsing is
            // not.
            cursor.ActivateFilter(&filter);
            ReadAll(*table_, result);
            cursor.DeactivateFilter(&filter);
        }
    });
    // Dropped only after the measurement, as the lambda uses the filter by reference in every
    // pass.
    cursor.DropFilter(&filter);
    return measured;
}

// Operations are the rows delivered, not the employees asked for; an employee listed twice is read
// and counted twice.
TWorkloadResult TEngineSide::EmployeeEntries(const std::vector<int32_t>& employees) {
    const TCacheBudget applied(budget_);
    TDataCursor& cursor = table_->Cursor();
    cursor.SetIndexName("ByEmployeeDay");
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const int32_t employee : employees) {
            table_->SetEmployeeRange(employee);
            ReadAll(*table_, result);
        }
    });
    cursor.ResetRange();
    cursor.SetIndexName("");
    return measured;
}

TWorkloadResult TEngineSide::ColdOpenFirstQuery(const std::vector<int32_t>& employees) {
    const TCacheBudget applied(budget_);
    // Cold: no table of this process holds the files or their units meanwhile.
    table_.reset();
    // ReadAll counts rows as operations, but here an operation is one open. The rows therefore go
    // into a separate result, from which only IdSum is taken over.
    TWorkloadResult rows;
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const int32_t employee : employees) {
            // Lives for one iteration, so opening and closing both fall inside the measured time.
            TBenchTable table(folder_);
            table.Cursor().SetIndexName("ByEmployeeDay");
            table.SetEmployeeRange(employee);
            ReadAll(table, rows);
            ++result.Operations;
        }
    });
    measured.IdSum = rows.IdSum;
    // The other workloads need table_ again; it is reopened after the timing and while the budget
    // still applies.
    table_ = std::make_unique<TBenchTable>(folder_);
    return measured;
}

// Relies on the cursor having no range or active filter left, and on its order, since the digest's
// hash changes with the order of the rows.
TTableDigest TEngineSide::ReadBack() {
    const TCacheBudget applied(budget_);
    TTableDigest digest;
    TDataCursor& cursor = table_->Cursor();
    uint8_t* record = table_->Record().data();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
        table_->ReadRow(record);
        digest.Add(table_->LastRow());
    }
    return digest;
}

// Differs from BulkInsert in that the transaction is opened and committed inside the loop, so 50
// rows cost 50 commits.
TWorkloadResult TEngineSide::DurableInserts(const std::vector<TBenchRow>& rows) {
    const TCacheBudget applied(budget_);
    return Measure([&](TWorkloadResult& result) {
        for (const TBenchRow& row : rows) {
            table_->Database().StartTransaction();
            table_->Append(row);
            table_->Database().CommitTransaction(true, true);
        }
        result.Operations = static_cast<int64_t>(rows.size());
    });
}

// The engine is started and the table opened before the wait, so neither is timed and the appends
// can begin as soon as waitForStart returns.
TWorkloadResult AppendAsWriter(const std::string& folder, const std::vector<TBenchRow>& rows,
                               const std::function<void()>& waitForStart) {
    cursortest::StartedEngine();
    TBenchTable table(folder);
    waitForStart();
    return Measure([&](TWorkloadResult& result) {
        for (const TBenchRow& row : rows) {
            // An engine error costs one row and the loop goes on, so Operations and Failures
            // together equal the number of rows. Any other exception leaves the function.
            try {
                table.Append(row);
                ++result.Operations;
            } catch (const EZELTRAEngineError&) {
                ++result.Failures;
            }
        }
    });
}

}  // namespace zeltra::versus
