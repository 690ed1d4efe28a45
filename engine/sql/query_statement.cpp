/*
 * Takes one SQL statement from text to result by driving a parser, a verifier and a query object
 * that share this statement's state. Parse puts a fresh query in place, reads the text into it and
 * copies out its kind and flags; Prepare goes on to prepare that query and refreshes the copies.
 * Execute writes parameter values into the parsed trees, runs the query and takes over its counts
 * and plan lines. On a remote database Prepare, Execute and SaveResult hand over to their remote
 * counterparts.
 */
#include "engine/sql/query_statement.h"

#include "engine/cursor/data_cursor.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/data_query.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {

TQueryStatement::TQueryStatement(TDataDirectory& database) : database_(database) {
    if (database.IsRemote()) CreateRemote();
    parser_ = std::make_unique<TExpressionParser>(this);
    verifier_ = std::make_unique<TExpressionVerifier>(this);
    query_ = std::make_unique<TDataQuery>(*this);
    // Registration comes last: if an earlier step throws, the destructor does not run, and the
    // database would be left with a pointer to a dead statement.
    database_.AddStatement(this);
}

TQueryStatement::~TQueryStatement() {
    // Leaves the database's list before anything is freed, so the database no longer holds a
    // statement that is half torn down.
    database_.RemoveStatement(this);
    TQueryStatement::FreeStatement();
}

TDataSession& TQueryStatement::GetSession() const {
    return database_.Session();
}

bool TQueryStatement::IsRemote() const {
    return database_.IsRemote();
}

int32_t TQueryStatement::GetProgressPercentStep() const {
    return database_.GetProgressPercentStep();
}

rtl::ShortString TQueryStatement::GetDatabaseDisplayName() const {
    return database_.GetDisplayName();
}

// The limit is remembered whatever the current statement is, and Parse hands it to the next
// SELECT. With an UPDATE parsed, a call with 10 changes only maxRowCount_, and the query keeps its
// -1.
void TQueryStatement::SetMaxRowCount(int32_t count) {
    if (count == maxRowCount_) return;
    maxRowCount_ = count;
    // Other statement kinds run without a row limit.
    if (query_ && (query_->Kind == statementkind::None || query_->Kind == statementkind::Select))
        query_->MaxRowCount = count;
}

// Parser and verifier get the same error code, database name and context phrase, so an error reads
// alike whichever of them raises it. Both must exist, which Parse checks before calling.
void TQueryStatement::SetParserContext(const rtl::ShortString& context) {
    parser_->ErrorCode = ZELTRA_SQLPARSE;
    parser_->DatabaseName = GetDatabaseDisplayName();
    parser_->TableName = rtl::ShortString();
    parser_->ContextPhrase = context;
    verifier_->ErrorCode = ZELTRA_SQLPARSE;
    verifier_->DatabaseName = parser_->DatabaseName;
    verifier_->TableName = rtl::ShortString();
    verifier_->ContextPhrase = context;
    verifier_->Statement = this;
}

void TQueryStatement::Prepare(std::string_view sql, int32_t lineOffset, int32_t columnOffset) {
    if (IsRemote()) return PrepareRemote(sql, lineOffset, columnOffset);
    Parse(sql, lineOffset, columnOffset);
    // Parse has just set this to true; it is cleared again so that a throw from the query's
    // preparation leaves the statement unprepared.
    prepared_ = false;
    try {
        query_->Prepare();
    } catch (...) {
        // What the failed preparation opened goes with its query.
        StartNewQuery();
        throw;
    }
    // Parse reset the first two flags to false, as they are known only once the query is prepared.
    // The table name is worked out again because a target cursor may now supply it.
    liveResult_ = query_->LiveResult;
    sourceCursorResult_ = query_->SourceCursorResult;
    selectAll_ = query_->SelectAll;
    tableName_ = StatementTableName();
    prepared_ = true;
}

// The range tests rely on the kind codes from Insert to Delete, and from CreateTable to DropIndex,
// being contiguous. A new kind placed inside either range would be given a table name by the same
// rule.
rtl::ShortString TQueryStatement::StatementTableName() const {
    if (statementKind_ >= statementkind::Insert && statementKind_ <= statementkind::Delete)
        return query_->FirstSourceTable() != nullptr ? query_->TargetSourceTable().TableName
                                                     : rtl::ShortString();
    // Once prepared, the name of the table the target cursor opens.
    if (statementKind_ >= statementkind::CreateTable && statementKind_ <= statementkind::DropIndex)
        return query_->ResultCursor != nullptr ? query_->ResultCursor->TableName() : query_->TargetTable;
    return rtl::ShortString();
}

// The markers in params_ point into the old query's trees, so they are forgotten before that query
// is destroyed. Parser and verifier hold plain pointers to the query and must be redirected here,
// or they would keep the address of the destroyed one.
void TQueryStatement::StartNewQuery() {
    params_.clear();
    query_ = std::make_unique<TDataQuery>(*this);
    parser_->Query = query_.get();
    verifier_->Query = query_.get();
}

void TQueryStatement::Parse(std::string_view sql, int32_t lineOffset, int32_t columnOffset) {
    // FreeStatement destroys the parser for good, so a freed statement cannot be parsed again.
    if (!parser_) RaiseExecutionError(sqltext::kStatementFreed);
    prepared_ = false;
    planText_.clear();
    // A statement prepared again starts from an empty query.
    StartNewQuery();
    SetParserContext(rtl::ShortString(sqltext::kStatementContext));
    parser_->Statement = this;
    parser_->SetText(sql, lineOffset, columnOffset);
    try {
        // Loads the first token, since the grammar works on the token that is already current. The
        // null argument to ParseStatement marks a statement with no outer query.
        parser_->NextToken();
        query_->ParseStatement(nullptr);
    } catch (...) {
        // The trees that were being built are gone, and with them the markers they held.
        params_.clear();
        throw;
    }
    statementKind_ = query_->Kind;
    // Only a SELECT follows the caller's wishes for a live result and a row limit. Other kinds get
    // a live request and -1, no limit, so a limit of 10 meant for SELECTs cannot cut an UPDATE
    // short.
    if (statementKind_ == statementkind::Select) {
        query_->RequestLive = RequestLive;
        query_->MaxRowCount = maxRowCount_;
    } else {
        query_->RequestLive = true;
        query_->MaxRowCount = -1;
    }
    liveResult_ = false;
    sourceCursorResult_ = false;
    selectAll_ = query_->SelectAll;
    tableName_ = StatementTableName();
    prepared_ = true;
}

bool TQueryStatement::Execute(TDataCursor*& resultCursor, const TStatementParams& params, bool generatePlan,
                              std::string& planText, bool wantProgress, bool wantDataLost, bool wantLog) {
    // Both outputs are cleared before the first check, so a caller that catches an error never
    // sees the cursor or plan of an earlier run.
    resultCursor = nullptr;
    planText.clear();
    if (!prepared_) RaiseExecutionError(sqltext::kNotPrepared);
    generatePlan_ = generatePlan;
    if (IsRemote())
        return ExecuteRemote(resultCursor, params, generatePlan, planText, wantProgress, wantDataLost,
                             wantLog);
    if (generatePlan) planText_.clear();
    // With no definitions the markers are not touched, so a repeated run uses the values bound
    // before.
    if (!params.Definitions.empty()) BindParams(params);
    bool complete = false;
    try {
        // On a throw only the row count is taken over; executionTime_ keeps the value of the last
        // run that ended normally.
        complete = query_->Execute(resultCursor);
    } catch (...) {
        // The rows a failed statement's commits kept stay written, and are told.
        rowsAffected_ = query_->RowsAffected;
        throw;
    }
    executionTime_ = query_->ExecutionTime;
    rowsAffected_ = query_->RowsAffected;
    // CR LF goes between lines and not after the last, so three plan lines give two separators.
    if (generatePlan)
        for (std::size_t i = 0; i < planText_.size(); ++i) planText += (i == 0 ? "" : "\r\n") + planText_[i];
    return complete;
}

void TQueryStatement::BindParams(const TStatementParams& params) {
    // The shorter list decides: three definitions for two markers bind two, and one definition for
    // two markers leaves the second as it was.
    const std::size_t count = std::min(params.Definitions.size(), params_.size());
    // Into the node that is read: a marker standing as a condition was moved under a comparison.
    for (std::size_t i = 0; i < count; ++i)
        BindParam(ConstantValueNode(*params_[i]), params.Definitions[i], params);
}

void TQueryStatement::BindParam(TExpToken& token, const TFieldDefinition& definition,
                                const TStatementParams& params) const {
    const std::size_t offset = definition.Offset();
    const bool blob = definition.FieldType() == fieldtype::Blob;
    // One presence byte comes before the value. A BLOB slot takes 1 + 4 + 4 = 9 bytes; a value
    // stored in 4 bytes takes 5, so at offset 10 the buffer must hold at least 15. The check below
    // must stay ahead of every read from the slot.
    const std::size_t slotSize = 1 + (blob ? sizeof(int32_t) + sizeof(uint32_t) : definition.StorageSize());
    if (offset + slotSize > params.Buffer.size()) RaiseExecutionError(sqltext::kParameterOutsideBuffer);
    const uint8_t* slot = params.Buffer.data() + offset;
    token.DataType = definition.FieldType();
    token.SubType = definition.SubType();
    // A zero presence byte means NULL, but the rest of the slot is still read and checked, so a
    // NULL BLOB also needs a valid length and handle.
    token.IsNull = slot[0] == 0;
    if (!blob) {
        token.Scale = definition.Decimals();
        token.SetDataSize(definition.StorageSize());
        std::copy_n(slot + 1, definition.StorageSize(), token.Value());
        return;
    }
    const int32_t length = rtl::LoadLE<int32_t>(slot + 1);
    const uint32_t handle = rtl::LoadLE<uint32_t>(slot + 1 + sizeof(int32_t));
    if (handle >= params.Blobs.size()) RaiseExecutionError(sqltext::kUnknownBlobParameter);
    const std::span<const uint8_t> bytes = params.Blobs[handle];
    // The length may be smaller than the caller's value, in which case only its first bytes are
    // taken; it may not be negative or larger.
    if (length < 0 || static_cast<std::size_t>(length) > bytes.size())
        RaiseExecutionError(sqltext::kParameterOutsideBuffer);
    // A memo keeps a terminating zero after its text.
    const bool memo = definition.SubType() == fieldsubtype::Memo;
    token.Scale = 0;
    // A memo of 5 characters is given 6 bytes, with the zero written at index 5; other BLOBs get
    // exactly their length.
    token.SetDataSize(static_cast<uint32_t>(length) + (memo ? 1 : 0));
    if (token.Value() != nullptr) {
        std::copy_n(bytes.data(), length, token.Value());
        if (memo) token.Value()[length] = 0;
    }
}

// The pointer is borrowed: the remote result belongs to this statement, and after FreeStatement a
// local one is reported as nullptr.
TDataCursor* TQueryStatement::GetResultCursor() const {
    if (IsRemote()) return servedResult_.get();
    return query_ ? query_->ResultCursor : nullptr;
}

void TQueryStatement::SaveResult(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                                 bool reportProgress) {
    if (IsRemote()) return SaveResultRemote(targetDatabase, targetTable, reportProgress);
    if (query_) query_->SaveResult(targetDatabase, targetTable, reportProgress);
}

void TQueryStatement::FreeStatement() {
    try {
        // Cleared first, so Execute refuses to run even if a later step throws. The markers go
        // before the trees they point into, and the query goes while the parser and verifier it
        // can reach through this statement still exist.
        prepared_ = false;
        if (IsRemote()) FreeRemote();
        params_.clear();
        query_.reset();
        parser_.reset();
        verifier_.reset();
        planText_.clear();
    } catch (const std::exception&) {
        // Freeing never fails; what could not be closed is left to its database.
    }
}

// Only the callbacks held now are changed; one set afterwards brings its own data until this is
// called again.
void TQueryStatement::SetCallbackThread(void* thread) {
    callbackThread_ = thread;
    queryProgress_.SetData(thread);
    progress_.SetData(thread);
    steppedProgress_.SetData(thread);
    dataLost_.SetData(thread);
    logMessage_.SetData(thread);
}

// With no callback set, abort keeps the caller's value, so the caller must initialise it.
void TQueryStatement::DoQueryProgress(int32_t percent, bool& abort) const {
    if (queryProgress_) queryProgress_(percent, abort);
}

void TQueryStatement::DoProgress(int32_t percent) const {
    if (progress_) progress_(percent);
}

void TQueryStatement::DoSteppedProgress(const std::string& step, int32_t percent) const {
    if (steppedProgress_) steppedProgress_(step, percent);
}

// Likewise, stopAsking and goOn stay as the caller set them when nobody answers, which makes those
// values the default decision.
void TQueryStatement::DoDataLost(TDataLoss cause, const std::string& context, bool& stopAsking,
                                 bool& goOn) const {
    if (dataLost_) dataLost_(cause, context, stopAsking, goOn);
}

void TQueryStatement::DoLogMessage(const std::string& text) const {
    if (logMessage_) logMessage_(text);
}

void TQueryStatement::RaiseExecutionError(std::string_view message) const {
    GetDataEngine().RaiseError(ZELTRA_SQLEXEC,
                               {.TableName = GetDatabaseDisplayName(), .Detail = rtl::ShortString(message)});
}

// The outer query takes ownership, and the returned pointer lasts only as long as it does. The
// nesting kind is set before the sub-query is handed over and parsed.
TDataQuery* TQueryStatement::CreateSubQuery(TDataQuery* outer) {
    auto query = std::make_unique<TDataQuery>(*this);
    query->NestingKind = nestingkind::InSubQuery;
    return &outer->AddSubQuery(std::move(query));
}

std::string TQueryStatement::ParseSubQuery(TExpressionParser& /*parser*/, TDataQuery& subQuery,
                                           TDataQuery* outer) {
    // Passing the outer query is what sets this apart from the top-level call in Parse, which
    // passes nullptr.
    subQuery.ParseStatement(outer);
    return subQuery.StatementText;
}

TSourceTable* TQueryStatement::AddSourceTable(TDataQuery& query, std::string_view tableName) {
    // The query owns the table through a pointer of its own, so the address returned stays valid
    // when more tables are added to the list.
    auto& table = query.IdentityTables.emplace_back(std::make_unique<TSourceTable>(query));
    table->SetTableName(rtl::ShortString(tableName));
    return table.get();
}

}  // namespace zeltra
