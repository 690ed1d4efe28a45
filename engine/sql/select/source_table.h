#pragma once
// A table a statement reads or writes: where it stands in the FROM list and
// in the text, which table of which database it names, its correlation name,
// its own database use and cursor, and the join steps that hang below it.
//
// The source tables of a query form a tree of join steps whose root is the
// driver table. A joined row is one current record in every source table;
// the walks below produce the joined rows as nested loops: each step puts a
// join filter on its joined table's cursor, re-bound for every outer row.
//
// Invariants:
// - a step is owned by its outer table and drops its filter from the joined
//   table's cursor before it goes; the query drops every step before it
//   frees any table, so no step outlives the cursor its filter is on;
// - a table at its end (or before its start) holds an all-zero record
//   buffer, so every column of it reads NULL and its RecordID 0: that is the
//   row a LEFT OUTER step keeps when it finds no joined record.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/expr/expression_tree.h"
#include "engine/sql/select/kept_lookup_rows.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataQuery;
class TDataCursor;
class TDataDirectory;
class TFilter;
class TSourceTable;
class TWindowedWalk;
struct TEvaluation;

// One join step: the joined table Right is walked for every row of Left.
class TJoin {
public:
    TJoin(TSourceTable& left, TSourceTable& right, ExpressionHolder condition, uint8_t kind);
    ~TJoin();
    TJoin(const TJoin&) = delete;
    TJoin& operator=(const TJoin&) = delete;

    // The step takes kind and the condition ANDed to its own; nothing for none.
    void MergeCondition(uint8_t kind, ExpressionHolder condition);
    // Puts the join filter on Right's cursor the first time, re-binds its
    // outer values afterwards. True when that left Right before its first
    // joined row (a re-bind does).
    bool RefreshFilter();
    void DropFilter();
    // The plan entry of Right's row condition, once per execution.
    void ShowConditionPlan();
    // Moves the condition's single-table parts where they cost least: to
    // WHERE (INNER) or to Right's row condition (LEFT OUTER, no index serves them).
    void OptimizeCondition();
    // True when the token was moved out of the condition.
    bool AnalyseCondition(TExpToken* token, TExpToken* parent, bool inOr);
    bool IsConditionOptimizable(TExpToken& token);
    // The tree the join filter evaluates on Right's cursor for the current outer rows.
    ExpressionHolder RewriteCondition(TExpToken& token);
    // Positions Right on its first (fromLast: its last) joined row for
    // Left's current row; a LEFT OUTER step succeeds also when there is none.
    bool Step(bool fromLast);
    // Right's first (last) joined row under the filter as it is bound now.
    bool FindJoined(bool fromLast);
    // Every comparison of the condition gets its operands exchanged and its operator mirrored.
    void ReverseCondition();
    // The condition compares, as the first column of a side, a column of
    // table, or a step below Right does.
    bool ReferencesTable(const TSourceTable& table) const;

    TSourceTable& Left;
    uint8_t Kind;  // joinkind
    TSourceTable& Right;
    ExpressionHolder Condition;
    TFilter* Filter = nullptr;  // on Right's cursor, owned by it
    uint8_t OptimizeLevel = 0;
    bool ConditionPlanShown = false;

private:
    // The filter, just made, is one equality of a column of Right with a
    // value, answered from an index: Right's rows can be looked up by it.
    bool CanLookUp() const;
    // Folds the filter's value for the outer row and shows in Right.LookedUp
    // Right's rows whose key of the column's index equals it, in physical
    // order, under one read lock: the rows kept for the value, or else those
    // read with the filter bound to it. The filter's bitmap and Right's
    // cursor filters stay as they are. False, nothing read, when the cursor
    // no longer allows it (the general path then takes over).
    bool LookUp(const TEvaluation& outerValues);
};

class TSourceTable {
public:
    explicit TSourceTable(TDataQuery& query);
    ~TSourceTable();
    TSourceTable(const TSourceTable&) = delete;
    TSourceTable& operator=(const TSourceTable&) = delete;

    // The name may carry a path; "/" counts as "\". The table name is its
    // file-name part without the data extension, the database its directory
    // (else the statement's database), and the alias, while empty, the table
    // name. A session that serves a remote client may name only a database
    // the server knows: an absolute path or ".." is refused (11293).
    void SetTableName(const rtl::ShortString& name);
    void SetAlias(const rtl::ShortString& alias) {
        if (!Cursor) Alias = alias;
    }

    // Opens the table's database and cursor; read-only unless writable. On a
    // server session a database the server does not know is refused (11293)
    // before anything is opened.
    void Open(bool writable);
    // Binds a column token to this table's field of its name: number, type
    // and this table as its source. False when the table has no such field.
    bool ResolveColumn(TExpToken& column);
    // 0 when the table has no stored field of that name.
    int16_t GetFieldNumber(std::string_view name) const;
    // A zeroed buffer of the cursor's record size.
    uint8_t* AllocRecordBuffer();
    void FreeRecordBuffer() { RecordBuffer.clear(); }
    uint16_t RecordBufferSize() const { return static_cast<uint16_t>(RecordBuffer.size()); }

    // Merges into the first step to Right of this kind or of kind CARTESIAN;
    // otherwise a new step.
    void AddJoin(uint8_t kind, ExpressionHolder condition, TSourceTable& right);
    bool HasJoin(uint8_t kind, const TSourceTable& right) const;
    // Where a step moved under this table goes: after the last step whose
    // joined table the moved step's condition refers to (0 for none).
    std::size_t JoinInsertPosition(const TJoin& join) const;
    void OptimizeJoinConditions();
    // Every table reached through a non-CARTESIAN step gets its outer table's level + 1.
    void SetJoinLevels();
    // ANDs the condition into the row condition.
    void AddCondition(ExpressionHolder condition);
    bool EvaluateCondition();

    // Walks of this table alone: deleted records and records that fail the
    // row condition or this execution's WHERE parts are passed over.
    bool NextValid();
    bool PriorValid();
    bool FirstValid();
    bool LastValid();
    // Walks of the joined rows of this table's subtree.
    bool JoinFirst();
    bool JoinLast();
    bool JoinNext();
    bool JoinPrior();
    // As JoinFirst, from the record after the cursor's current position.
    bool JoinCurrent();
    // As JoinFirst, for a cursor that stands before its first record already.
    bool JoinFromBegin();
    // This table and every table below it stand past their ends (before
    // their starts, fromLast) with empty records: the outer row has no match.
    void ShowNoRow(bool fromLast);

    TDataQuery& Query;
    TDataDirectory* Database = nullptr;  // opened by Open, released when the table goes
    std::unique_ptr<TDataCursor> Cursor;
    uint16_t Level = 0;         // place in the join order, 1 = driver table
    uint16_t FromPosition = 0;  // 1-based place in the FROM list as written
    rtl::ShortString DatabaseName;
    rtl::ShortString TableName;
    rtl::ShortString Alias;
    bool Exclusive = false;
    std::vector<uint8_t> RecordBuffer;  // the current record image
    std::vector<std::unique_ptr<TJoin>> Joins;
    bool AtBOF = false;
    bool AtEOF = false;
    ExpressionHolder Condition;  // row condition tested while joining
    // This execution's parts of WHERE over this table alone, tested on each
    // of its rows before its joins step into the tables below.
    ExpressionHolder WhereCondition;
    // The cursor's range was set to this execution's WHERE filter, to be reset before the next.
    bool WalkRanged = false;
    // The records its walks asked its cursor for, past its end included.
    int64_t CursorSteps = 0;
    // While a walk of this table alone reads it in windows, its forward steps take their records there.
    TWindowedWalk* Windows = nullptr;
    // While the step into this table looks its rows up (InUse), its walks
    // take them from here, not from the cursor: the rows of the current
    // outer row, RecordSize bytes each, as they were when looked up.
    struct TLookedUpRows {
        bool InUse = false;
        // Where the rows are: in Bytes, or in the step's entry kept for the
        // value, which stays while the step looks up no other.
        std::span<const uint8_t> Rows;
        // A lookup's value bytes, then the rows it read.
        std::vector<uint8_t> Bytes;
        int32_t Count = 0;
        int32_t Current = -1;  // -1 before the first row, Count past the last
        // The record bytes lookups copied out of the table for their rows, as
        // they read them; rows kept for a value are taken where they lie.
        int64_t CopiedBytes = 0;
        // The lookup's record numbers, their room kept for its next use.
        std::vector<int32_t> RecordNos;
        int32_t LastRecordNo = 0;  // the record a lookup read last
    };
    TLookedUpRows LookedUp;
    // The rows the step into this table looked up, kept per value for the
    // step's later lookups and for the statement's later executions.
    TKeptLookupRows KeptLookups;
    int32_t Line = 0;  // of the table name in the statement text
    int32_t Column = 0;

private:
    bool IsDriver() const;
    bool MoveValid(bool backward);
    // The next (prior) looked-up row into RecordBuffer: 0, or the cursor's
    // end code with the buffer zeroed, as the cursor's step would give.
    uint16_t TakeLookedUpRow(bool backward);
    // The cursor's next (prior) record into RecordBuffer, counted in CursorSteps.
    uint16_t StepCursor(bool backward);
    // Runs every step in order; with stopAtFailure only up to the first that fails.
    bool RunSteps(bool stopAtFailure, bool fromLast);
    // From a record found (or not) by the walk, the first complete joined row
    // in the walk's direction.
    bool CompleteRow(bool found, bool fromLast, bool stopAtFailure);
    // True when this table, joined with no steps of its own, shows its step
    // one record or none: it then stands past them in the walk's direction,
    // with the empty record of a table at its end. Otherwise nothing changes.
    bool ShowsItsOnlyRow(bool backward);
    // The odometer over the steps 0..last, the last turning fastest.
    bool TurnJoins(int32_t last, bool backward);
    bool MoveJoined(bool backward);
    void OpenDatabase();

    rtl::ShortString givenName_;  // the name as last set, delimiters normalised
};

// One JOIN ... ON clause.
class TJoinExpression {
public:
    TJoinExpression(TDataQuery& query, uint8_t kind, TSourceTable& table, ExpressionHolder condition)
        : Query(query), Kind(kind), Table(&table), Condition(std::move(condition)) {}

    TDataQuery& Query;
    uint8_t Kind;         // joinkind
    TSourceTable* Table;  // the joined table, owned by the query
    ExpressionHolder Condition;
};

// Where a table name of a statement points: a path names its directory (in
// a session serving a remote client, a database the server knows), else the
// statement's own database holds it.
struct TTableLocation {
    rtl::ShortString DatabaseName;
    rtl::ShortString TableName;
};
TTableLocation LocateTable(const TDataQuery& query, const rtl::ShortString& name);
// Opens the database a location names. In a session serving a remote client
// only a database the server's callback knows opens, and the right is checked
// on it (the database is released again when refused).
TDataDirectory& OpenTableDatabase(const TDataQuery& query, const rtl::ShortString& databaseName,
                                  uint32_t right);
// The database one use of which was just taken, that use given back when it
// is the statement's own database.
TDataDirectory& WithoutStatementUse(const TDataQuery& query, TDataDirectory& database);
// Gives up what OpenTableDatabase took.
void ReleaseTableDatabase(const TDataQuery& query, TDataDirectory* database);
// OpenTableDatabase's open, one use of the database whichever it is.
TDataDirectory& OpenDatabaseUse(const TDataQuery& query, const rtl::ShortString& databaseName,
                                uint32_t right);

// List orders of source tables: as written in FROM, and in join order.
int CompareSourcePositions(const TSourceTable& a, const TSourceTable& b);
int CompareSourceJoinOrder(const TSourceTable& a, const TSourceTable& b);

}  // namespace zeltra
