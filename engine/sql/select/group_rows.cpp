/*
 * Moves aggregate values between record images of the result cursor and the arithmetic on value
 * bytes. A candidate's values are first stored as a group of one; a later candidate of the same
 * group is filled into a row of its own and folded into the group's row. Once all candidates are
 * in, running sums are added up over the rows, and after that sums and deviation states are turned
 * into final results. All state between calls lives in the rows themselves, in the items' visible
 * and hidden columns, so finishing must come after the last fold.
 */
#include "engine/sql/select/group_rows.h"

#include <array>

#include "engine/cursor/data_cursor.h"
#include "engine/sql/select/aggregate_arithmetic.h"
#include "engine/sql/data_query.h"
#include "engine/sql/statement_kinds.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// Room for any value of a non-BLOB column.
using ValueBuffer = std::array<uint8_t, 520>;

// The name is a view into the item, so the column description must not outlive it.
TAggregateColumn ColumnOf(TDataQuery& query, const TResultField& item) {
    const TFieldDefinition& def = query.ResultCursor->GetFieldDef(item.Position);
    return TAggregateColumn{item.AggregateKind, def.FieldType(), def.Decimals(), def.StorageSize(),
                            item.ResultName.view()};
}

TAggregateCollation CollationOf(const TDataQuery& query) {
    return TAggregateCollation{query.LocaleID, kDefaultLocaleCompare};
}

// A column's value; nullopt for NULL.
struct TColumnValue {
    bool IsNull = true;
    // Zeroed up front, because callers load counts and sums from these bytes without testing
    // IsNull first.
    ValueBuffer Bytes{};
};

TColumnValue Read(TDataQuery& query, int16_t fieldNo, const uint8_t* row) {
    TColumnValue value;
    query.ResultCursor->GetFieldValue(fieldNo, row, value.IsNull, value.Bytes.data());
    return value;
}

// Leaves the column non-NULL; a caller that wants to keep a NULL skips the call.
void Write(TDataQuery& query, int16_t fieldNo, uint8_t* row, const uint8_t* value) {
    query.ResultCursor->SetFieldValue(fieldNo, row, false, true, value);
}

void WriteInt32(TDataQuery& query, int16_t fieldNo, uint8_t* row, int32_t value) {
    std::array<uint8_t, 4> bytes{};
    rtl::StoreLE<int32_t>(bytes.data(), value);
    Write(query, fieldNo, row, bytes.data());
}

void WriteFloat(TDataQuery& query, int16_t fieldNo, uint8_t* row, double value) {
    std::array<uint8_t, 8> bytes{};
    rtl::StoreLE<double>(bytes.data(), value);
    Write(query, fieldNo, row, bytes.data());
}

// A standard deviation's state lives in its item's column (squared
// deviations), its sum column (the mean) and its count column.
TDeviationState ReadDeviation(TDataQuery& query, const TResultField& item, const uint8_t* row) {
    TDeviationState state;
    state.Count = rtl::LoadLE<int32_t>(Read(query, item.CountFieldNo, row).Bytes.data());
    state.Mean = rtl::LoadLE<double>(Read(query, item.SumFieldNo, row).Bytes.data());
    state.SquaredDeviations = rtl::LoadLE<double>(Read(query, item.Position, row).Bytes.data());
    return state;
}

void WriteDeviation(TDataQuery& query, const TResultField& item, uint8_t* row, const TDeviationState& state) {
    WriteInt32(query, item.CountFieldNo, row, state.Count);
    WriteFloat(query, item.SumFieldNo, row, state.Mean);
    WriteFloat(query, item.Position, row, state.SquaredDeviations);
}

// Plain columns hold nothing to fold, and LIST text is merged as BLOB data by MergeListColumns.
bool IsFolded(const TResultField& item) {
    return item.AggregateKind != aggregatekind::None && item.AggregateKind != aggregatekind::List;
}

}  // namespace

void FillAggregateColumn(TDataQuery& query, const TResultField& item, uint8_t* row, const uint8_t* value) {
    // A row counts 1 or 0: a count is never NULL, also in a group of one row.
    if (value == nullptr) {
        if (item.AggregateKind == aggregatekind::Count) WriteInt32(query, item.Position, row, 0);
        return;
    }
    // Each case leaves a complete state of one value, so a group that never gets a second row can
    // be finished like any other. A STDDEV value of 7 gives count 1, mean 7 and squared deviations
    // 0.
    switch (item.AggregateKind) {
        case aggregatekind::StdDev:
            WriteDeviation(query, item, row, DeviationOf(AggregateFloat(item.ValueType, value)));
            return;
        case aggregatekind::Count:
            WriteInt32(query, item.Position, row, 1);
            return;
        default:
            break;
    }
    const TAggregateColumn column = ColumnOf(query, item);
    ValueBuffer converted{};
    ConvertAggregateValue(column.Kind, item.ValueType, value, converted.data(), column.Size);
    Write(query, item.Position, row, converted.data());
    if (item.AggregateKind == aggregatekind::Avg) WriteInt32(query, item.CountFieldNo, row, 1);
}

// AVG and STDDEV columns stay NULL here, which lets FinishAverages run on this row and skip them.
void FillEmptyAggregateRow(TDataQuery& query, uint8_t* row) {
    for (const auto& item : query.ResultFields)
        if (item->AggregateKind == aggregatekind::Count) WriteInt32(query, item->Position, row, 0);
}

// The row must stand for a single candidate, since an AVG count grows by one per call whatever
// count the row holds.
void MergeGroupRow(TDataQuery& query, const uint8_t* row, uint8_t* groupRow) {
    for (const auto& item : query.ResultFields) {
        if (!IsFolded(*item)) continue;
        const TColumnValue value = Read(query, item->Position, row);
        if (item->AggregateKind == aggregatekind::StdDev) {
            // The three columns of a state are written together, so a NULL here means the
            // candidate had no value and the group's state stays as it is.
            if (value.IsNull) continue;
            TDeviationState group = ReadDeviation(query, *item, groupRow);
            MergeDeviation(group, ReadDeviation(query, *item, row));
            WriteDeviation(query, *item, groupRow, group);
            continue;
        }
        if (value.IsNull) continue;
        TColumnValue group = Read(query, item->Position, groupRow);
        // The group's NULL flag goes along because its bytes are zeros then: a MIN that took them
        // for a value would keep 0 against a first value of 5.
        AccumulateAggregate(ColumnOf(query, *item), CollationOf(query), group.IsNull, group.Bytes.data(),
                            value.Bytes.data());
        Write(query, item->Position, groupRow, group.Bytes.data());
        if (item->AggregateKind == aggregatekind::Avg) {
            // Reached for non-NULL values only, so the values 4, NULL and 6 give sum 10 and count
            // 2. A group still NULL reads as count 0.
            const int32_t count =
                rtl::LoadLE<int32_t>(Read(query, item->CountFieldNo, groupRow).Bytes.data());
            WriteInt32(query, item->CountFieldNo, groupRow, count + 1);
        }
    }
}

// Run this once per row: the result replaces the sum or the squared deviations in the same column,
// and a second run would take it for unfinished state. An integer sum of 10 over 4 values becomes
// 2, and a repeat would make it 0.
void FinishAverages(TDataQuery& query, uint8_t* row) {
    for (const auto& item : query.ResultFields) {
        if (item->AggregateKind == aggregatekind::Avg) {
            TColumnValue sum = Read(query, item->Position, row);
            if (sum.IsNull) continue;
            const int32_t count = rtl::LoadLE<int32_t>(Read(query, item->CountFieldNo, row).Bytes.data());
            FinishAverage(ColumnOf(query, *item), sum.Bytes.data(), count);
            Write(query, item->Position, row, sum.Bytes.data());
        } else if (item->AggregateKind == aggregatekind::StdDev) {
            if (Read(query, item->SumFieldNo, row).IsNull) continue;
            WriteFloat(query, item->Position, row, FinishDeviation(ReadDeviation(query, *item, row)));
        }
    }
}

// Expects sums to be an initialised record, as a NULL in the first row leaves its running sum
// NULL.
void StartRunningSums(TDataQuery& query, const uint8_t* row, uint8_t* sums) {
    for (const auto& item : query.ResultFields) {
        if (item->AggregateKind != aggregatekind::RunSum) continue;
        const TColumnValue value = Read(query, item->Position, row);
        if (!value.IsNull) Write(query, item->Position, sums, value.Bytes.data());
    }
}

void AddRunningSums(TDataQuery& query, uint8_t* row, uint8_t* sums) {
    for (const auto& item : query.ResultFields) {
        if (item->AggregateKind != aggregatekind::RunSum) continue;
        const TColumnValue value = Read(query, item->Position, row);
        TColumnValue sum = Read(query, item->Position, sums);
        if (!value.IsNull && AddRunningSum(ColumnOf(query, *item), sum.Bytes.data(), value.Bytes.data()))
            Write(query, item->Position, sums, sum.Bytes.data());
        // The flag dates from before the addition. While the sum was NULL the row keeps its own
        // value, which is already the sum so far. Values 5, NULL, 3 show 5, 5, 8, and NULL, 4, 3
        // show NULL, 4, 7.
        if (!sum.IsNull) Write(query, item->Position, row, sum.Bytes.data());
    }
}

}  // namespace zeltra
