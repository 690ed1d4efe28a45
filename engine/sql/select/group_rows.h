#pragma once
// Group rows of the canned result table: how a candidate's aggregate values
// enter a new row, how a row is folded into its group's row, and how the
// finished groups get their averages, deviations and running sums. Rows are
// record images of the query's result cursor; a NULL column's bytes are
// zeros, so a sum into a group still NULL starts from zero.
#include <cstdint>

namespace zeltra {

class TDataQuery;
class TResultField;

// Stores a candidate's value (of its argument's type; nullptr for NULL) into
// the item's aggregate column of a new row, with the item's hidden columns.
// A NULL leaves them NULL, but a count 0. LIST items are written by their
// caller, as BLOB data.
void FillAggregateColumn(TDataQuery& query, const TResultField& item, uint8_t* row, const uint8_t* value);
// The one row of aggregates without GROUP BY when no candidate was kept: on
// an initialised row, every COUNT 0 and every other column NULL.
void FillEmptyAggregateRow(TDataQuery& query, uint8_t* row);
// Folds a filled row into its group row, item by item.
void MergeGroupRow(TDataQuery& query, const uint8_t* row, uint8_t* groupRow);
// Turns every AVG sum into its average and every STDDEV state into the deviation.
void FinishAverages(TDataQuery& query, uint8_t* row);
// Running sums over the finished group rows in order: the first row starts
// sums (a record image of the result cursor), each later row adds to it and
// shows the sum so far.
void StartRunningSums(TDataQuery& query, const uint8_t* row, uint8_t* sums);
void AddRunningSums(TDataQuery& query, uint8_t* row, uint8_t* sums);

}  // namespace zeltra
