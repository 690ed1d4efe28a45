#include "versus_sqlite/engine_side.h"

#include <cstring>

#include "engine/foundation/core/engine_error.h"
#include "engine/storage/filters/filter.h"
#include "versus_sqlite/timing.h"

namespace zeltra::versus {

namespace {

constexpr int16_t kId = 1, kCode = 2, kName = 3, kDay = 4, kAmount = 5;

const uint8_t* Bytes(const void* value) {
    return static_cast<const uint8_t*>(value);
}

}  // namespace

TBenchTable::TBenchTable(const std::string& folder) : database_(folder) {
    cursor_ = database_.NewCursor("Bench");
    cursor_->OpenCursor();
    record_.resize(cursor_->RecordSize());
}

void TBenchTable::Create(const std::string& folder) {
    cursortest::TDatabase database(folder);
    std::unique_ptr<TDataCursor> creator = database.NewCursor("Bench", true);
    TTableDesign design;
    design.Fields = {cursortest::Field(kId, "Id", fieldtype::Integer),
                     cursortest::Field(kCode, "Code", fieldtype::String, 40),
                     cursortest::Field(kName, "Name", fieldtype::String, 40),
                     cursortest::Field(kDay, "Day", fieldtype::Date),
                     cursortest::Field(kAmount, "Amount", fieldtype::Float)};
    design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {kId}, true);
    design.Indexes[1] = cursortest::Index("ByCode", {kCode}, true);
    design.Indexes[2] = cursortest::Index("ByDay", {kDay});
    design.IndexCount = 2;
    creator->CreateTable(design, false);
}

void TBenchTable::Append(const TBenchRow& row) {
    uint8_t* record = record_.data();
    cursor_->InitRecord(record);
    cursor_->SetFieldValue(kId, record, false, false, Bytes(&row.Id));
    cursor_->SetFieldValue(kCode, record, false, false, Bytes(row.Code.c_str()));
    cursor_->SetFieldValue(kName, record, false, false, Bytes(row.Name.c_str()));
    cursor_->SetFieldValue(kDay, record, false, false, Bytes(&row.Day));
    cursor_->SetFieldValue(kAmount, record, false, false, Bytes(&row.Amount));
    cursor_->AppendRecord(record, {});
}

int32_t TBenchTable::ReadRow(const uint8_t* record) {
    int32_t id = 0, day = 0;
    double amount = 0;
    char code[41], name[41];
    bool isNull = false;
    cursor_->GetFieldValue(kId, record, isNull, reinterpret_cast<uint8_t*>(&id));
    cursor_->GetFieldValue(kCode, record, isNull, reinterpret_cast<uint8_t*>(code));
    cursor_->GetFieldValue(kName, record, isNull, reinterpret_cast<uint8_t*>(name));
    cursor_->GetFieldValue(kDay, record, isNull, reinterpret_cast<uint8_t*>(&day));
    cursor_->GetFieldValue(kAmount, record, isNull, reinterpret_cast<uint8_t*>(&amount));
    return id;
}

TEngineSide::TEngineSide(const std::string& folder) : folder_(folder) {
    cursortest::StartedEngine();
    TBenchTable::Create(folder);
    table_ = std::make_unique<TBenchTable>(folder);
}

TWorkloadResult TEngineSide::BulkInsert(const std::vector<TBenchRow>& rows) {
    return Measure([&](TWorkloadResult& result) {
        table_->Database().StartTransaction();
        for (const TBenchRow& row : rows) table_->Append(row);
        table_->Database().CommitTransaction(true, true);
        result.Operations = static_cast<int64_t>(rows.size());
    });
}

TWorkloadResult TEngineSide::LookupByCode(const std::vector<std::string>& codes) {
    TDataCursor& cursor = table_->Cursor();
    cursor.SetIndexName("ByCode");
    std::vector<uint8_t> probe(cursor.RecordSize(), 0);
    std::vector<uint8_t>& found = table_->Record();
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const std::string& code : codes) {
            cursor.SetFieldValue(kCode, probe.data(), false, false, Bytes(code.c_str()));
            if (cursor.FindKey(false, probe.data(), 0, false, 0, found))
                result.IdSum += table_->ReadRow(found.data());
        }
        result.Operations = static_cast<int64_t>(codes.size());
    });
    cursor.SetIndexName("");
    return measured;
}

void TEngineSide::ReadAll(TWorkloadResult& result) {
    TDataCursor& cursor = table_->Cursor();
    uint8_t* record = table_->Record().data();
    cursor.SetToBegin();
    while (cursor.GetNextRecord(record) == 0) {
        result.IdSum += table_->ReadRow(record);
        ++result.Operations;
    }
}

TWorkloadResult TEngineSide::RangeByDay(const std::vector<TDayRange>& ranges) {
    TDataCursor& cursor = table_->Cursor();
    cursor.SetIndexName("ByDay");
    std::vector<uint8_t> low(cursor.RecordSize(), 0), high(cursor.RecordSize(), 0);
    TWorkloadResult measured = Measure([&](TWorkloadResult& result) {
        for (const TDayRange& range : ranges) {
            const int32_t last = range.First + range.Span - 1;
            cursor.SetFieldValue(kDay, low.data(), false, false, Bytes(&range.First));
            cursor.SetFieldValue(kDay, high.data(), false, false, Bytes(&last));
            cursor.SetRange(false, low.data(), 1, high.data(), 1);
            ReadAll(result);
        }
    });
    cursor.ResetRange();
    cursor.SetIndexName("");
    return measured;
}

TWorkloadResult TEngineSide::FullScan(int32_t passes) {
    return Measure([&](TWorkloadResult& result) {
        for (int32_t pass = 0; pass < passes; ++pass) ReadAll(result);
    });
}

TWorkloadResult TEngineSide::FilterByAmount(double below, int32_t passes) {
    TDataCursor& cursor = table_->Cursor();
    const std::string condition = "Amount < " + std::to_string(below);
    return Measure([&](TWorkloadResult& result) {
        for (int32_t pass = 0; pass < passes; ++pass) {
            TFilter& filter = cursor.AddFilter(condition);
            cursor.ActivateFilter(&filter);
            ReadAll(result);
            cursor.DropFilter(&filter);
        }
    });
}

TWorkloadResult TEngineSide::DurableInserts(const std::vector<TBenchRow>& rows) {
    return Measure([&](TWorkloadResult& result) {
        for (const TBenchRow& row : rows) {
            table_->Database().StartTransaction();
            table_->Append(row);
            table_->Database().CommitTransaction(true, true);
        }
        result.Operations = static_cast<int64_t>(rows.size());
    });
}

TWorkloadResult AppendAsWriter(const std::string& folder, const std::vector<TBenchRow>& rows,
                               const std::function<void()>& waitForStart) {
    cursortest::StartedEngine();
    TBenchTable table(folder);
    waitForStart();
    return Measure([&](TWorkloadResult& result) {
        for (const TBenchRow& row : rows) {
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
