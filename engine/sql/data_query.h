#pragma once
// One parsed SQL statement: its kind, every clause element the parser found,
// its options, and the state that preparation and execution add. A statement
// handle owns one query; each nested statement (an IN sub-query, the SELECT
// of INSERT ... SELECT, each later member of a UNION, INTERSECT or EXCEPT
// chain) is one further query owned by the query it stands in, and all of
// them read from the handle's one parser.
//
// Parsing is recursive descent over the expression scanner: each grammar
// routine tests the words it accepts where it stands, so a word is reserved
// only there. A routine leaves current the first token it did not use. What
// a failed parse made stays in the query and goes with it.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/evaluate/expression_evaluator.h"
#include "engine/expr/expression_tree.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/sql/changes/commit_rule.h"
#include "engine/sql/definitions/statement_definition.h"
#include "engine/sql/grammar/clause_items.h"
#include "engine/sql/select/kept_where_parts.h"
#include "engine/sql/select/source_table.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TQueryStatement;
class TExpressionParser;
class TExpressionVerifier;
class TDataSession;
class TDataDirectory;
class TDataCursor;
class TQueryProgress;
class TStatementTransaction;
class TFilter;
class TTopCandidateKeys;
enum class TDataLoss : int32_t;

// Tables one query may name, in its FROM list and JOIN clauses together. The
// join analysis follows chains of steps from table to table, so its work
// grows faster than the number of tables; beyond this bound a statement is
// refused where it names one table too many.
inline constexpr std::size_t kMaxSourceTables = 256;

// The query is the context of every expression evaluated over its source
// rows: TEXTSEARCH asks the full-text index of the column's table, and an
// IN sub-query runs for the current outer values.
class TDataQuery : public TExpressionContext {
public:
    explicit TDataQuery(TQueryStatement& statement);
    ~TDataQuery() override;
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    TQueryStatement& Statement() const { return statement_; }
    TDataSession& GetSession() const;
    TDataDirectory& GetDatabase() const;
    int32_t GetProgressPercentStep() const;
    bool PlanWanted() const;
    TSourceTable* FirstSourceTable() const {
        return SourceTables.empty() ? nullptr : SourceTables.front().get();
    }

    // Parses one statement from the statement's parser, starting at its
    // current token; outer is the query this one is nested in. Does nothing
    // once the query has run.
    void ParseStatement(TDataQuery* outer);
    TDataQuery& AddSubQuery(std::unique_ptr<TDataQuery> query);
    TDataQuery& AddSetQuery(std::unique_ptr<TDataQuery> query);
    // Asks the session for the right the statement kind needs.
    void CheckDatabaseRight(const TDataDirectory& database) const;
    void FreeResult();
    [[noreturn]] void RaiseExecutionError(std::string_view message) const;
    // Rejects a second FROM table whose correlation name is name.
    void CheckCorrelationName(const rtl::ShortString& name, const TSourceTable& source) const;

    // ---- Source names of conditions, for the join and WHERE optimisers ----
    // Fills names with the correlation names of the tables expression
    // refers to, ";"-separated when there are several; true when the
    // expression spans tables in a way no single comparison settles.
    static bool GetExpressionTables(TDataQuery& query, rtl::ShortString& names, std::size_t maxLength,
                                    TExpToken* expression);
    // The union of two name lists; true when they name different tables.
    static bool MergeSourceNames(TDataQuery& query, const rtl::ShortString& left,
                                 const rtl::ShortString& right, std::size_t maxLength,
                                 rtl::ShortString& result);
    // A comparison between columns of two different tables stands in expression
    // (under NOT, AND and OR).
    static bool HasJoinComparison(TDataQuery& query, TExpToken* expression);

    // ---- Source tables and joined rows (source_tables.cpp) ----
    // Opens every source table in order, numbering its level; the first one
    // gives the statement's locale unless a LOCALE clause did.
    void OpenSourceTables();
    // Links every FROM table to the next one with a CARTESIAN step.
    void LinkSourceTables();
    // The FROM table of that correlation name (case-insensitive); the driver
    // for an empty name; nullptr for none.
    TSourceTable* FindSourceTable(const rtl::ShortString& alias) const;
    // Type-checks a condition over the source tables' columns; it must be Boolean.
    void VerifyJoinCondition(TExpToken& condition, bool allowNull);
    // The evaluation of trees over the current rows of the source tables.
    TEvaluation SourceEvaluation() const;
    bool EvaluateSourceCondition(TExpToken& condition) const;
    // Reads a column of the current row of the token's source table; NULL without one.
    static void FetchSourceColumn(TExpressionContext* context, const uint8_t* record, TExpToken& column);
    // The joined rows of the query, from its driver table.
    bool JoinedFirst();
    bool JoinedLast();
    bool JoinedNext();
    bool JoinedPrior();
    bool JoinedCurrent();

    // ---- The query as expression context (query_context.cpp) ----
    std::optional<bool> TextSearch(const TExpToken& column, std::string_view columnText,
                                   std::string_view searchText) override;
    std::optional<int32_t> TextOccurs(const TExpToken& column, std::string_view columnText,
                                      std::string_view searchText) override;
    std::optional<int32_t> LastAutoIncValue(const TExpToken& node) override;
    int64_t SubQueryRecordCount(TExpToken& node) override;
    std::optional<rtl::ShortString> ColumnTableName(const TExpToken& column) override;

    // ---- Preparation (statement_preparation.cpp, select_preparation.cpp) ----
    // Makes the parsed statement runnable, once: nested queries first, then
    // the statement by its kind.
    void Prepare();
    void PrepareSelect();
    // The live-result rule: the driver table's own cursor can serve the result.
    bool CanBeLive() const;
    bool IsAggregateOnly() const;
    // A lone COUNT(*), or MIN or MAX of a column an index of the table leads with.
    bool CanUseAggregateShortcut();
    // Whether an index of the driver table gives the ORDER BY.
    void FindOrderByIndex();
    void SetLiveFieldDefs();
    // The cursor of the result or target table, closed: the INTO table, or
    // a new temporary table where the engine keeps them.
    void OpenTargetCursor();
    void CreateResultTable();
    // Opens the tables of LASTAUTOINC() and IDENT_CURRENT(); refreshes them before a run.
    void OpenIdentityTables();
    void RefreshIdentityTables();
    bool OneGroupedRow = false;
    bool AggregateShortcut = false;
    uint8_t AggregateShortcutIndex = 0;
    // For each INSERT ... SELECT value, the offset of its field in a row of
    // the source's result when the target column stores those bytes as they
    // stand (the same type, no BLOB, no wider than the source's field), so
    // that no expression is evaluated for it; -1 for a value read and
    // converted. Set at each run of the statement.
    std::vector<int32_t> InsertCopyOffsets;
    // For each INSERT ... SELECT value, the offset of its source field's NULL
    // flag in a row of the source's result when a NULL there stores NULL
    // whatever the value's type (a NULL memo reads as the empty text, which
    // only a BLOB column stores as NULL), so that no expression is evaluated
    // for it; -1 elsewhere. Set at each run of the statement.
    std::vector<int32_t> InsertNullFlagOffsets;
    // For each INSERT ... SELECT value, the offset of its target field's NULL
    // flag when one of InsertByteRuns places the value's bytes there; -1 for
    // a value the cursor writes. Set at each run of the statement.
    std::vector<int32_t> InsertPlacedOffsets;
    // Runs of a source row's bytes, NULL flags and values, that stand
    // unchanged in the target's record, each copied in one step: values of a
    // type that writing leaves as they are, from a field of the target's
    // size, into a table without computed fields, lying next to each other
    // in both records.
    struct TInsertByteRun {
        uint32_t From;
        uint32_t To;
        uint32_t Count;
    };
    std::vector<TInsertByteRun> InsertByteRuns;
    // The target's stored field of each column in UpdateFields (nullptr for
    // one the table has not), found again only when the table's field
    // definitions take a new change stamp.
    std::vector<const TFieldDefinition*> TargetFieldDefs;
    uint64_t TargetFieldDefsStamp = 0;
    bool OrderByFromIndex = false;
    uint8_t OrderByIndexNo = 0;
    bool OrderByOnExpression = false;
    // A zeroed record buffer for every FROM table.
    void AllocateSourceBuffers();
    // The join steps of a statement that reads joined rows: FROM linked, JOIN
    // clauses applied, WHERE split, the tables in join order, the conditions
    // of the steps verified and analysed.
    void PrepareJoins();

    // ---- Validation of the select list and its clauses (select_validation.cpp) ----
    void PrepareSelectList();
    void VerifyHaving(bool againstResult);
    void PrepareHaving();
    void CheckOrderBy();
    void CheckGroupBy();
    void CheckDistinct();
    // Inserts at position one plain item per visible field of source; position moves past them.
    void ExpandAllColumns(TSourceTable& source, std::size_t& position, int32_t line, int32_t column);
    // The first select item of that name: with a correlation name, its column
    // of that table; without, a column of that name or any item whose result
    // name it is. Aggregates take part in the column test only withAggregates.
    TResultField* FindResultColumn(bool withAggregates, const rtl::ShortString& name,
                                   const rtl::ShortString& correlation) const;
    TResultField* FindResultColumnByExpression(const TExpToken& expression) const;
    std::size_t VisibleResultCount() const;
    // The table field behind a column of the result cursor, as BLOB values
    // are opened by: a live result's column is its table's field of origin.
    int16_t ResultTableFieldNo(const TFieldDefinition& column) const {
        return LiveResult ? column.OriginFieldNumber() : column.FieldNumber();
    }
    bool HasBlobColumns = false;
    bool HasComputedBlob = false;
    bool HasPlainColumns = false;
    bool HasAggregateColumns = false;

    // ---- Join steps from FROM and JOIN, and the join order (join_order.cpp) ----
    // Each JOIN clause becomes a step from the table its condition names outside the joined one.
    void ApplyJoinClauses(bool allowNull);
    // Every RIGHT OUTER step is turned round into a LEFT OUTER step, its joined table first.
    void ResolveRightOuterJoins();
    // Makes table the root of its join chain; its parents hang below it.
    void ReverseJoin(uint8_t kind, TSourceTable& table);
    void SortSourceTables();
    void RenumberSourceTables();
    // Drops CARTESIAN links to tables another step joins; refuses a table joined twice.
    void RemoveRedundantJoins();
    void VerifyJoinConditions(bool allowNull);
    void OptimizeJoinConditions();
    // The table owning a step of that kind to table; nullptr for none.
    TSourceTable* FindJoinParent(uint8_t kind, const TSourceTable& table) const;
    TSourceTable& FindJoinRoot(TSourceTable& table) const;
    bool HasOtherJoinOn(const TJoin& except, const TSourceTable& table) const;
    // The join-order candidates of an execution.
    bool CanReorderJoins();
    TSourceTable* ReorderJoins();
    void RestoreDriverTable(TSourceTable& table);
    uint8_t GetJoinOptimizeLevel();
    bool JoinConditionsResolvable();
    // The FROM table of a column: by correlation name when given, else the
    // first with that field; "*" (or an empty name with allowAll) takes the
    // named or the first table. fieldNo gets the field's number.
    TSourceTable* FindSourceColumn(const rtl::ShortString& correlation, const rtl::ShortString& column,
                                   int16_t& fieldNo, bool allowAll) const;
    std::vector<const TSourceTable*> TriedDriverTables;

    // ---- WHERE optimisation (where_split.cpp, where_application.cpp) ----
    // Type-checks the WHERE condition; it must be Boolean.
    void VerifyWhere(bool allowNull);
    void VerifyJoinedRowCondition(bool allowNull);
    // Takes every part of WHERE that concerns two tables out of it: a
    // comparison between two tables' columns becomes an INNER step, anything
    // else the joined-row condition.
    void ExtractJoinConditions();
    void AddToWhere(ExpressionHolder condition);
    void AddJoinedRowCondition(ExpressionHolder condition);
    void AddCandidateRowCondition(ExpressionHolder condition);
    // A table reached from the driver through steps other than CARTESIAN.
    bool IsInnerJoined(const TSourceTable& table) const;
    bool IsJoinReachable(const TSourceTable& from, const TSourceTable& to) const;
    // The table, or one above it through INNER steps, is joined by a step of that kind.
    bool IsJoinedInChain(uint8_t kind, const TSourceTable& table) const;
    // Applies every single-table part of WHERE to its table: in the
    // optimisable pass those an index serves, in the remaining pass the rest.
    void PlanWhereHeader();
    void ApplyWhere(bool optimisablePass);
    // The statement's execution runs the optimisable pass, which gives its
    // tables this execution's filters: the previous ones go without
    // recombining what the tables show.
    bool WhereRefiltersSources() const;
    // The tables without an active filter made to show every record again.
    void SettleUnfilteredSources();
    void PlanTablesInvolved();
    // The TEXTSEARCH and NOT notes the condition calls for, each with a blank line.
    void PlanConditionNotes(const TExpToken* condition) const;
    // "The expression:", the condition as text and the line saying what becomes of it.
    void PlanConditionEntry(const TExpToken* condition, std::string_view line) const;
    bool EvaluateJoinedRowCondition();
    bool EvaluateCandidateRowCondition();

    // ---- Execution (statement_execution.cpp and the SELECT files it names) ----
    // Runs the prepared statement once: its nested queries first, then its
    // own work by kind. resultCursor gets a SELECT's result cursor. False
    // when the query-progress callback stopped the rows of a SELECT, of this
    // query or of a nested one: nothing after it runs, the rows built stay.
    bool Execute(TDataCursor*& resultCursor);
    // What every SELECT, INSERT, UPDATE and DELETE starts with: the previous
    // run's joins, filters and candidate-row condition gone, the conditions
    // typed again for the parameters bound, the tables refreshed.
    void StartRowStatement();
    // select_execution.cpp: the live cursor re-filtered, or the canned
    // result table emptied and built again.
    bool ExecuteSelect();
    void PlanResultSetGeneration();
    // Moves a smaller inner-joined table into the driver's place when the
    // join conditions stay as optimised; the "Join Ordering" plan block.
    void OptimizeJoinOrder();
    std::string JoinOrderText() const;
    // select_rows.cpp: the rows of a canned result. Each build returns false
    // when stopped by the query-progress callback.
    bool BuildRows();
    bool BuildDistinctRows();
    bool BuildIdentityRow();
    // Calls visit for each candidate that passes the joined-row and
    // candidate-row conditions, reporting progress; visit returns false to
    // stop. False when the progress callback stopped the loop.
    bool ForEachCandidate(const std::function<bool()>& visit);
    // A new row from the current candidate: defaults, the column values and
    // aggregate starts, then the expression items; of the columns only those
    // Only marks (non-zero, by field number) when it is not empty.
    void FillCandidateRow(std::vector<uint8_t>& row, std::span<const uint8_t> only = {});
    void FillResultRow(std::vector<uint8_t>& row, std::span<const uint8_t> only = {});
    void FillResultColumn(const TResultField& item, std::vector<uint8_t>& row, std::span<const uint8_t> only);
    // Sorts the columns into those a row takes as stored and the others, for one walk.
    void FindWalkColumns();
    void ComputeExpressionItems(std::vector<uint8_t>& row, std::span<const uint8_t> only = {});
    bool RowLimitReached(int32_t count) const;
    // TOP applies while rows are added, not by trimming afterwards.
    bool TopAppliesDirectly() const;
    // Adds a row to a TOP result ordered by its primary index, keeping its
    // first TopCount rows. LastKey holds the key of the full result's last
    // row once read (empty: not read since the last row changed).
    void InsertTopRow(std::vector<uint8_t>& row, std::vector<uint8_t>& workRow, std::vector<uint8_t>& lastKey,
                      bool setHash);
    // Whether a row would stand before the last row of a full TOP result on
    // the ORDER BY keys; one that would not is the row a TOP insert drops.
    bool EntersFullTop(const std::vector<uint8_t>& row, std::vector<uint8_t>& workRow,
                       std::vector<uint8_t>& lastKey);
    // The same for a key built in the result's primary index order.
    bool KeyEntersFullTop(const uint8_t* key, std::vector<uint8_t>& workRow, std::vector<uint8_t>& lastKey);
    // The same as Precedes(LastKey) judges it, once LastKey holds the last row's key.
    template <typename Precedes>
    bool JudgeFullTop(Precedes&& precedes, std::vector<uint8_t>& workRow, std::vector<uint8_t>& lastKey);
    // The result columns a TOP result's order compares, by field number.
    std::vector<uint8_t> OrderColumns() const;
    // The columns a TOP result's order compares, in key order, where each
    // shows a FROM table's column of the very same type and size, so that a
    // candidate's key is built from those columns' values in their records;
    // none when any of them is not such a column.
    std::vector<const TResultField*> SourceOrderColumns() const;
    // Whether the current candidate may enter the TOP result: always while
    // the result is not full, else as EntersFullTop judges a row of its
    // ORDER BY columns alone (filled into Row), or as SourceKeys judge the
    // candidate's records where they can, so that a whole row is filled only
    // for a candidate that enters.
    bool MayEnterTop(std::vector<uint8_t>& row, std::vector<uint8_t>& workRow, std::vector<uint8_t>& lastKey,
                     std::span<const uint8_t> orderColumns, const TTopCandidateKeys& sourceKeys);
    // Followed, the result cursor is positioned on the new row and its count
    // takes it in; unfollowed, both wait for the cursor's next resync.
    void AppendResultRow(std::vector<uint8_t>& row, bool setHash, bool followed = true);
    // Deletes rows from the end in primary-index order down to the TOP count.
    void TrimToTopCount();
    void DeleteLastRow(std::vector<uint8_t>& workRow);
    // Appends bytes to a BLOB column of a row being built.
    void WriteRowBlob(std::vector<uint8_t>& row, int16_t fieldNo, std::span<const uint8_t> bytes);
    // Gives up the BLOB values a row that is not added holds open.
    void ReleaseRowBlobs(std::vector<uint8_t>& row);
    // The RecordHash of a row: its visible columns, as the result cursor hashes them.
    void HashRow(std::vector<uint8_t>& row);
    // group_building.cpp: aggregates without and with GROUP BY, HAVING.
    bool BuildAggregateRow();
    bool BuildGroupedRows();
    void ComputeAggregateExpressions(std::vector<uint8_t>& row);
    bool EvaluateHaving(std::vector<uint8_t>& row);
    // A column of a result row as an expression value (HAVING and the
    // expressions over aggregates read the row's own columns).
    static void FetchResultColumn(TExpressionContext* context, const uint8_t* record, TExpToken& column);
    TEvaluation ResultRowEvaluation(const std::vector<uint8_t>& row);
    // LIST: the separator and the row's text appended to the group's.
    void MergeListColumns(std::vector<uint8_t>& row, std::vector<uint8_t>& groupRow);
    // set_merges.cpp: the rows of the later members of a UNION, INTERSECT or EXCEPT chain.
    void MergeSetOperations();
    // A member's row as a new row of this result: its visible columns, converted where the types differ.
    void CopyMemberRow(TDataQuery& member, std::vector<uint8_t>& theirs, std::vector<uint8_t>& row);
    // Marks the row equal to row (INTERSECT ALL: one unmarked copy of it).
    void MarkIntersectRows(std::vector<uint8_t>& row, std::vector<uint8_t>& work, bool all);
    // Removes the rows no member marked; the rest are unmarked again.
    void FinishIntersect();
    // sub_query_execution.cpp: the rows of this IN sub-query's result that
    // equal the outer value of condition, counted for the current outer row.
    int64_t ExecuteSubQuery(TExpToken& condition);
    // The filter this sub-query put on its result for its outer rows, and
    // the constant in it that holds the outer value of the row.
    TFilter* SubQueryFilter = nullptr;
    ExpressionHolder SubQueryOuterValue;

    // ---- Plan text and the statement's callbacks ----
    // Appends text, word-wrapped at 80 columns, as one entry of the plan.
    void AddPlanLine(std::string_view text) const;
    // A heading, the line of dashes under it and an empty line.
    void AddPlanHeading(std::string_view heading) const;
    void DoQueryProgress(int32_t percent, bool& abort) const;
    // Cursor callbacks whose data is the query.
    static void CursorProgress(void* query, int32_t percent);
    static void CursorSteppedProgress(void* query, const std::string& step, int32_t percent);
    static void CursorDataLost(void* query, TDataLoss cause, const std::string& context, bool& stopAsking,
                               bool& goOn);
    static void CursorLogMessage(void* query, const std::string& text);
    // Copies the SELECT result, structure, indexes and rows, into a new table.
    void SaveResult(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                    bool reportProgress);

    // ---- Elements of INSERT and UPDATE ----
    void ParseTargetColumn(TUpdateField& item);
    // permissions are the expression parser's.
    void ParseValue(TUpdateValue& item, uint8_t permissions);

    // ---- Elements of the definition and export statements ----
    // Each reads at the parser's current token and leaves the token after it.
    // A name and, when given or required, a data type; a second call reads
    // REDEFINE's new name (and a type, which belongs to the same column).
    void ParseColumnDefinition(TCreateField& item, bool typeRequired);
    void ParseColumnAttributes(TCreateField& item);
    // The text of a DEFAULT (which 0), MIN (1) or MAX (2) literal.
    rtl::ShortString ParseDefaultValue(uint8_t which);
    void ParseIndexField(TCreateIndexField& item);
    // A constant expression, evaluated now, as a text of at most 255 characters.
    rtl::ShortString ParseConstantText();
    TCharSet ParseCharSetText();
    // A string constant's first character; 0 for an empty string.
    char ParseDelimiterChar();
    char ParseDecimalChar() { return ParseDelimiterChar(); }

    // ---- Definitions of CREATE TABLE, CREATE INDEX and ALTER TABLE (definition_preparation.cpp) ----
    // Each builds Definition from the parsed column and index definitions.
    // The target is the statement's closed cursor on its table: CREATE INDEX
    // and ALTER TABLE read the table's definition through it (opened with
    // NoUseCount and Exclusive) and leave it closed, also on failure.
    void PrepareCreateTable();
    void PrepareCreateIndex(TDataCursor& target);
    // With IF EXISTS on a missing table nothing is built: Definition stays empty.
    void PrepareAlterTable(TDataCursor& target);

    // ---- Execution of the definition and maintenance statements (table_statement_execution.cpp) ----
    // Runs the statement's one table operation through its target cursor,
    // the closed cursor on the table the statement names, and leaves it
    // closed. CREATE TABLE, CREATE INDEX and ALTER TABLE need their
    // definition prepared. RowsAffected tells the rows EMPTY removed,
    // OPTIMIZE and EXPORT wrote and IMPORT read.
    void ExecuteTableStatement(TDataCursor& target);

    // ---- INSERT, UPDATE and DELETE (data_change_preparation.cpp, data_change_execution.cpp) ----
    // The table the statement changes: the first FROM table as written.
    TSourceTable& TargetSourceTable() const;
    void PrepareInsert();
    void PrepareUpdateOrDelete();
    // The definition and maintenance statements: the target cursor, and
    // for CREATE TABLE, ALTER TABLE and CREATE INDEX their definition.
    void PrepareTableStatement();
    // Binds each target column to the target's stored field; a "*" (allowAll
    // only) stands for every visible field. The columns must match the values.
    void BindTargetColumns(bool allowAll);
    void VerifyTargetValues();
    // One value per visible select item of the INSERT's source query.
    void BuildInsertSelectValues();
    void ExecuteInsertValues();
    // Each returns false when the query-progress callback stopped it.
    bool ExecuteInsertSelect();
    bool ExecuteUpdate();
    bool ExecuteDelete();
    // The cursors of the target's table among the FROM tables stop (and
    // start again) reacting to the statement's own writes as to changes.
    void SuppressTargetChangeDetection(bool on);
    // Changed units an own transaction may hold before it commits at its
    // default interval (tests lower it).
    std::size_t OwnTransactionUnitBound = kOwnTransactionUnitBound;
    // START TRANSACTION, ROLLBACK and COMMIT on the statement's database (transaction_execution.cpp).
    void ExecuteTransactionStatement();

    // ---- What the parser records ----
    TDataQuery* Outer = nullptr;
    std::vector<std::unique_ptr<TDataQuery>> SubQueries;
    std::vector<std::unique_ptr<TDataQuery>> SetQueries;
    bool Executed = false;
    uint8_t Kind = 0;  // statementkind
    bool IndexNoCase = false;
    bool IndexUnique = false;
    bool Parenthesized = false;
    double ExecutionTime = 0;
    bool RequestLive = false;
    int32_t RowsAffected = 0;
    int32_t MaxRowCount = -1;
    bool Distinct = false;
    bool HasAggregateExpressions = false;
    bool HasComputedColumns = false;
    bool HasJoins = false;
    bool NoJoinOptimize = false;
    bool JoinOptimizeCosts = false;
    bool HasWhere = false;
    bool HasHaving = false;
    bool HasOrderBy = false;
    bool ImplicitOrderBy = false;
    std::vector<std::unique_ptr<TOrderByField>> OrderByItems;
    bool OrderByNoCase = false;
    bool HasGroupBy = false;
    std::vector<std::unique_ptr<TGroupByField>> GroupByItems;
    bool HasHavingClause = false;
    bool LiveResult = false;
    bool SourceCursorResult = false;
    uint8_t NestingKind = 0;   // nestingkind
    uint8_t SetOperation = 0;  // setoperation
    rtl::ShortString TargetTable;
    rtl::ShortString NewTableName;
    bool FileExclusive = false;
    rtl::ShortString IndexName;
    rtl::ShortString FileName;
    char Delimiter = ',';
    bool WithHeaders = false;
    std::unique_ptr<std::vector<std::string>> Columns;
    rtl::ShortString DateFormat{"yyyy-mm-dd"};
    rtl::ShortString TimeFormat{"hh:mm:ss.zzz ampm"};
    char DecimalSeparator = '.';
    bool ForceIndexRebuild = false;
    TDataDirectory* ResultDatabase = nullptr;
    TDataCursor* ResultCursor = nullptr;
    // The prepared trees of the single-table WHERE parts, kept from one
    // execution to the next; declared before the tables, whose filters
    // borrow the trees and go first.
    TKeptWhereParts KeptWhereParts;
    std::vector<std::unique_ptr<TSourceTable>> SourceTables;
    std::vector<std::unique_ptr<TSourceTable>> IdentityTables;
    std::vector<std::unique_ptr<TJoinExpression>> JoinExpressions;
    std::vector<std::unique_ptr<TResultField>> ResultFields;
    // The aggregate calls inside select expressions, each a hidden result column.
    std::vector<std::unique_ptr<TResultField>> HiddenResultFields;
    std::vector<std::unique_ptr<TUpdateField>> UpdateFields;
    std::vector<std::unique_ptr<TUpdateValue>> UpdateValues;
    std::vector<std::unique_ptr<TCreateField>> CreateFields;
    std::vector<std::unique_ptr<TCreateIndex>> CreateIndexes;
    std::unique_ptr<TCreateIndex> TextIndex;
    ExpressionHolder WhereExpression;
    // The parts of WHERE over several tables, tested on every joined row.
    ExpressionHolder JoinedRowCondition;
    bool HasJoinedRowCondition = false;
    // The single-table parts of WHERE that are no filter in this execution.
    ExpressionHolder CandidateRowCondition;
    bool HasCandidateRowCondition = false;
    bool FilterCostsKnown = false;
    int64_t FilterCostTotal = 0;
    ExpressionHolder HavingExpression;
    bool Encrypted = false;
    rtl::ShortString Password;
    int32_t LocaleID = 0;
    int32_t IndexPageSize = 4096;
    int32_t BlobBlockSize = 512;
    rtl::ShortString Description;
    int16_t UserMajorVersion = 1;
    uint16_t UserMinorVersion = 0;
    int32_t LastAutoInc = -1;
    bool NoBackup = false;
    int32_t CommitInterval = 0;
    bool CommitFlush = false;
    // One flag per table option, set when the option was written.
    struct {
        bool Encrypted = false;
        bool Locale = false;
        bool IndexPageSize = false;
        bool BlobBlockSize = false;
        bool Description = false;
        bool UserMajorVersion = false;
        bool UserMinorVersion = false;
        bool CommitInterval = false;
        bool LastAutoInc = false;
        bool StopWords = false;
        bool SpaceChars = false;
        bool IncludeChars = false;
    } Given;
    int32_t TopCount = -1;
    bool IfExists = false;
    bool IfNotExists = false;
    std::vector<std::string> StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
    std::unique_ptr<std::vector<rtl::ShortString>> TransactionTables;
    bool SelectAll = false;
    std::string StatementText;
    // Built by the preparation of CREATE TABLE, CREATE INDEX and ALTER TABLE.
    std::unique_ptr<TStatementDefinition> Definition;
    bool SelectIdentity = false;

private:
    TExpressionParser& Parser() const;
    TExpressionVerifier& Verifier() const;

    // ---- Statement dispatch (data_query.cpp) ----
    uint8_t ReadStatementKind();
    // The kind read after a word that must be followed by TABLE.
    uint8_t ExpectTableAfter(uint8_t kind);
    void SetMessageContext(const std::string& context) const;
    void ExpectEndOfStatement();
    rtl::ShortString ParseTableName();
    rtl::ShortString TokenName() const;

    // ---- SELECT (select_grammar.cpp) ----
    void ParseSelect();
    void ParseSelectIdentity();
    void ParseSelectList();
    void ParseInto();
    void ParseFrom();
    // Source tables separated by ",", each with its JOINs; without
    // positioned the tables carry line and column 0.
    void ParseSourceList(std::span<const std::string_view> stopWords, bool positioned, int32_t openParens);
    int32_t CountOpenParens();
    TSourceTable& AddSourceTable();
    // AS name, or a name that is none of the stop words.
    void ParseCorrelationName(TSourceTable& source, std::span<const std::string_view> stopWords);
    void ParseJoins(int32_t& openParens);
    void ParseWhere();
    void ParseGroupBy();
    void ParseHaving();
    void ParseOrderBy();
    void AddImplicitOrderBy();
    void ParseSetOperations();
    void ParseSelectOptions();
    void ParseTop();
    void ParseLocale();
    void ParseEncrypted();
    bool AcceptKeyword(std::string_view keyword);
    // The current token as an integer; the message "Integer" when it is none.
    int32_t ParseIntegerToken(std::string_view what);

    // ---- The grammars of the other kinds (statement_grammars.cpp and the files it names) ----
    void ParseKindGrammar();
    // INSERT, UPDATE and DELETE (data_change_grammar.cpp).
    void ParseInsert();
    void ParseInsertSource();
    void ParseUpdate();
    // The FROM list of UPDATE; its first table is the target itself.
    void ParseUpdateFrom();
    void ParseDelete();
    // [WHERE], the COMMIT options, [NOJOINOPTIMIZE] [JOINOPTIMIZECOSTS] and the end.
    void ParseDataChangeEnd();
    void ParseCommitOptions();
    // START TRANSACTION, ROLLBACK and COMMIT (transaction_grammar.cpp).
    void ParseStartTransaction();
    void ParseRollback();
    void ParseCommit();
    // CREATE TABLE, ALTER TABLE and their table options (table_definition_grammar.cpp).
    void ParseCreateTable();
    void ParseAlterTable();
    // One change of ALTER TABLE after ADD or REDEFINE, and after DROP.
    void ParseAddOrRedefine(bool add);
    void ParseDropChange();
    void ParseTableOptions(bool alter);
    void ParseTextIndex();
    void ParseDescription();
    void ParseIndexPageSize();
    void ParseBlobBlockSize();
    void ParseUserVersion();
    void ParseLastAutoInc();
    // The integer after the required words of a table option.
    int32_t ParseOptionInteger(std::initializer_list<std::string_view> words);
    // CREATE INDEX, DROP INDEX and the parts of index definitions (index_grammar.cpp).
    void ParseCreateIndex();
    void ParseDropIndex();
    TCreateIndex& AddIndexDefinition();
    // [CONSTRAINT name] [UNIQUE] [NOCASE] PRIMARY KEY (fields) [COMPRESS ...] [NOKEYSTATS].
    void ParsePrimaryKey(TCreateIndex& index);
    void ParseIndexFlags(TCreateIndex& index);
    // "(" index-field, ... ")"; an empty list only where allowEmpty.
    void ParseIndexFields(TCreateIndex& index, bool allowEmpty);
    void ParseIndexCompression(TCreateIndex& index);
    void ParseNoKeyStats(TCreateIndex& index);
    // The options of CREATE TABLE as the statement gives them, defaults elsewhere.
    TTableOptions StatementTableOptions() const;
    void ApplyTextIndexParams(TTableOptions& options) const;
    // 9487 past the last secondary slot.
    void AddSecondaryIndexDefinition(TTableDesign& design, const TIndexDescriptor& index) const;
    // ALTER TABLE's changes applied to the table's design (alter_changes.cpp).
    void ApplyTableOptionChanges(TStatementDefinition& definition) const;
    void ApplyColumnChanges(TStatementDefinition& definition) const;
    void ApplyIndexChanges(TStatementDefinition& definition) const;
    void ExecuteCreateTable(TDataCursor& target);
    void ExecuteAlterTable(TDataCursor& target);
    void ExecuteCreateIndex(TDataCursor& target);
    void ExecuteDropIndex(TDataCursor& target);
    void ExecuteEmptyTable(TDataCursor& target);
    void ExecuteOptimizeTable(TDataCursor& target);
    // EXPORT and IMPORT.
    void ExecuteTransfer(TDataCursor& target);
    // VERIFY and REPAIR.
    void ExecuteRepairTable(TDataCursor& target, bool verifyOnly);
    // The statement's callbacks of these kinds on the target cursor.
    void InstallProgressCallbacks(TDataCursor& target);
    void InstallRepairCallbacks(TDataCursor& target);
    // The single-table statements and their options (maintenance_grammar.cpp).
    void ParseSingleTableStatement();
    // [IF EXISTS] and [IF NOT EXISTS]: whether they were written.
    bool ParseIfExists();
    bool ParseIfNotExists();
    void ParseFileStatement(std::string_view direction);
    void ParseExportOptions();
    void ParseExportColumns();
    // A file or index name: an identifier, a [bracketed] or a "quoted" name.
    rtl::ShortString ParseNameToken(std::string_view what);

    // ---- Clause elements (clause_elements.cpp) ----
    void ParseSelectItem(TResultField& item);
    void ParseGroupByItem(TGroupByField& item);
    void ParseOrderByItem(TOrderByField& item);
    ExpressionHolder ParseJoinCondition();
    ExpressionHolder ParseCondition(bool allowSubQueries);
    ExpressionHolder ParseHavingCondition();
    // A column reference or an integer position of the select list.
    void ReadColumnOrPosition(TColumnOrPositionItem& item);

    // ---- WHERE optimisation ----
    // True when token was handed out of the WHERE tree (its parent lets go of it).
    bool AnalyseWhereCondition(TExpToken* token, TExpToken* parent);
    // A part that stays in WHERE as it is, linked and its comparisons turned column first.
    void SettleSingleTableCondition(TExpToken* token, TExpToken* parent);
    bool AnalyseJoinComparison(TExpToken* token);
    void ApplyWhereToTables(bool optimisablePass, TExpToken& token);
    void ApplyTableCondition(bool optimisablePass, TExpToken& condition, TSourceTable& table);
    void ApplyPreparedCondition(bool optimisablePass, TExpToken& condition, TSourceTable& table,
                                TWherePartTree tree);
    // Condition, a part of WHERE over Table alone, prepared for this execution.
    TWherePartTree PreparedWherePart(TExpToken& condition, TSourceTable& table);
    void VerifyCondition(TExpToken& condition, bool allowNull);
    // Verifies a tree whose columns are those of the FROM tables.
    void VerifyOverSources(TExpToken& expression, bool predicate, bool allowNull);
    // ---- Validation helpers (select_validation.cpp) ----
    void ExpandStarItems();
    void TypeSelectItem(TResultField& item);
    void BindSelectItem(TResultField& item);
    void ReplaceAggregates(TExpToken& token, std::size_t& nextHidden);
    void CheckSetQueryColumns();
    // An ORDER BY (GROUP BY) item made the number of its result column.
    void CheckColumnItem(TColumnOrPositionItem& item, bool groupBy);
    [[noreturn]] void ErrorAtItem(const TResultField& item, std::string_view message) const;

    // ---- Join steps (join_order.cpp) ----
    TSourceTable* FindJoinSourceTable(TExpToken& condition, const TSourceTable& joined);
    bool ConditionUsesEarlierTables(TExpToken* token, uint16_t level);
    void MoveSourceTable(const TSourceTable& before, const TSourceTable& table, bool move);
    // The winning driver candidate of the join ordering; nullptr for none.
    TSourceTable* FindDriverCandidate();

    // ---- Target columns and row changes ----
    void CheckTargetRight() const;
    void BindTargetColumn(TUpdateField& item, TSourceTable& target);
    // Replaces the "*" at position by the target's visible fields; returns their number.
    std::size_t AddAllTargetColumns(std::size_t position, TSourceTable& target);
    // Evaluates every value over the row as read, then stores each into its
    // column of the working row record; a value that InsertCopyOffsets places
    // in the source row is stored from there without an evaluation, or stands
    // there already when InsertPlacedOffsets places it in the record.
    void StoreTargetValues(uint8_t* record, bool update, const TEvaluation& evaluation);
    // Sets the Insert offsets and InsertByteRuns for a run of the statement.
    void PlanInsertSourceColumns();
    // Adds count bytes from the source row to the record, to the last run when they continue it in both.
    void AddInsertByteRun(uint32_t from, uint32_t to, uint32_t count);
    // Finds TargetFieldDefs again when the definitions changed since.
    void FindTargetFieldDefs();
    // Writes source (nullptr for NULL) into the target column index of the working row record.
    void SetTargetField(std::size_t index, uint8_t* record, const uint8_t* source);
    // Stores the evaluated value index into its column of the working row record.
    void StoreTargetValue(std::size_t index, uint8_t* record, bool update);
    // Stores the values into the target's working row and appends it, or
    // with update writes it over the current record.
    void WriteTargetRow(uint8_t* row, bool update, const TEvaluation& evaluation);
    // A column of the INSERT's source query, read from a row of its result cursor.
    static void FetchInsertSourceColumn(TExpressionContext* context, const uint8_t* record,
                                        TExpToken& column);
    // The end of a statement's row loop: its transaction finished, or
    // abandoned when the loop was stopped; false then.
    bool FinishRowStatement(TStatementTransaction& transaction, TQueryProgress& progress, int32_t written);
    // UPDATE and DELETE: the candidates gathered first, then changed one by one.
    bool ChangeCandidates(bool update);

    // ---- Aggregates of select items (select_aggregates.cpp) ----
    void SetAggregateKind(TResultField& item, const rtl::ShortString& text);
    void RegisterAggregates(TExpToken& expression);

    TQueryStatement& statement_;
    // The single-table parts of WHERE that this execution's optimisable pass
    // left to the remaining pass, each with the tree that pass prepared; none
    // while no optimisable pass has run (a live result has only the other).
    struct TDeferredCondition {
        TExpToken* Condition;
        TSourceTable* Table;
        TWherePartTree Tree;
    };
    std::optional<std::vector<TDeferredCondition>> deferredConditions_;
    // A column's value as FillResultRow reads it, kept so that a row filled
    // per candidate allocates nothing once warm.
    std::vector<uint8_t> columnValue_;
    // The plain columns whose stored bytes a walk's rows take as they are,
    // the strings whose kept characters go into a column the row's
    // initialisation left zero, those whose stored values the result cursor
    // writes (other strings, Booleans), found once at the walk's start, and
    // the walk's other columns; none outside a walk. The tables' definitions
    // cannot change while it runs.
    struct TStoredColumn {
        const TSourceTable* Source;
        uint32_t From;  // the value's null byte in the candidate's record
        uint32_t To;    // and in the row
        uint16_t Size;
        int16_t Position;
    };
    struct TTextColumn {
        const TSourceTable* Source;
        uint32_t From;                   // the value's null byte in the candidate's record
        uint32_t To;                     // and in the row
        const TFieldDefinition* Column;  // the result's
        int16_t Position;
    };
    struct TWrittenColumn {
        const TSourceTable* Source;
        uint32_t From;                   // the value's null byte in the candidate's record
        const TFieldDefinition* Column;  // the result's
        int16_t Position;
    };
    struct TWalkColumns {
        std::vector<TStoredColumn> Stored;
        std::vector<TTextColumn> Texts;
        std::vector<TWrittenColumn> Written;
        std::vector<const TResultField*> Others;
    };
    std::optional<TWalkColumns> walkColumns_;
};

}  // namespace zeltra
