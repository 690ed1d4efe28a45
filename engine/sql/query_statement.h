#pragma once
// The handle through which one SQL statement is prepared and executed
// against one open database. On a local database it owns the parser, the
// verifier, the parsed statement, the list of its parameter markers and the
// plan text, from creation until FreeStatement. It is registered with its
// database for its whole life, so a database that goes first releases it.
//
// On a remote database the handle is the client of a statement object on
// the server (remote_statement.cpp): the server parses, opens and runs; the
// client keeps what the replies tell (the statement's kind, flags, parameter
// count, table name, counts and plan) and the result cursor they describe.
//
// Parameter values reach Execute as field definitions and one buffer of
// slots: a presence byte, then the value in its record form. A BLOB's slot
// holds its length and a handle into the caller's table of BLOB values, never
// an address, and no slot is read beyond the buffer.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/parse/statement_parse_host.h"
#include "engine/foundation/core/safe_object.h"
#include "engine/foundation/values/field_types.h"
#include "engine/storage/storage_cursor.h"
#include "engine/storage/tables/database_members.h"
#include "engine/storage/tables/session_callback.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataDirectory;
class TDataSession;
class TDataCursor;
class TDataQuery;
class TExpressionParser;
class TExpressionVerifier;
class TMessageReader;
class TMessageWriter;

// The percent done of a statement's rows; Abort set by the callback stops it.
using TQueryProgressCallback = TSessionCallback<void(int32_t percent, bool& abort)>;

// The parameter values of one Execute.
struct TStatementParams {
    // Definitions beyond the statement's markers are ignored.
    std::span<const TFieldDefinition> Definitions;
    // A slot at each definition's offset.
    std::span<const uint8_t> Buffer;
    // The values that BLOB slots name by their handle (an index here).
    std::span<const std::span<const uint8_t>> Blobs;
};

class TQueryStatement : public TSafeObject, public IDatabaseStatement, public TStatementParseHost {
public:
    explicit TQueryStatement(TDataDirectory& database);
    ~TQueryStatement() override;
    TQueryStatement(const TQueryStatement&) = delete;
    TQueryStatement& operator=(const TQueryStatement&) = delete;

    TDataDirectory& Database() const { return database_; }
    TDataSession& GetSession() const;
    bool IsRemote() const;
    int32_t GetProgressPercentStep() const;
    rtl::ShortString GetDatabaseDisplayName() const;

    // Set before Prepare: a live result is wanted (a SELECT only).
    bool RequestLive = false;
    // The row limit of a SELECT; -1 for none. Reaches the query at Prepare.
    void SetMaxRowCount(int32_t count);
    int32_t MaxRowCount() const { return maxRowCount_; }

    // Parses one statement and prepares it: its tables opened, its names
    // bound, its result decided. The offsets are where the text starts inside
    // a larger script: error positions count from them. A failure leaves the
    // statement unprepared.
    void Prepare(std::string_view sql, int32_t lineOffset, int32_t columnOffset);
    // The parse alone, without opening anything: the statement's kind and
    // parts are known, but it cannot run. Tools that only read a statement's
    // shape use it.
    void Parse(std::string_view sql, int32_t lineOffset, int32_t columnOffset);
    bool Prepared() const { return prepared_; }
    uint8_t StatementKind() const { return statementKind_; }
    bool LiveResult() const { return liveResult_; }
    bool SourceCursorResult() const { return sourceCursorResult_; }
    bool SelectAll() const { return selectAll_; }
    const rtl::ShortString& TableName() const { return tableName_; }
    int32_t ParamCount() const;

    void SetQueryProgressCallback(TQueryProgressCallback callback) { queryProgress_ = std::move(callback); }
    bool HasQueryProgressCallback() const { return static_cast<bool>(queryProgress_); }
    void SetProgressCallback(TProgressCallback callback) { progress_ = std::move(callback); }
    void SetSteppedProgressCallback(TSteppedProgressCallback callback) {
        steppedProgress_ = std::move(callback);
    }
    void SetDataLostCallback(TDataLostCallback callback) { dataLost_ = std::move(callback); }
    void SetLogMessageCallback(TLogMessageCallback callback) { logMessage_ = std::move(callback); }

    // Binds the parameters, then runs the statement; resultCursor gets the
    // result of a SELECT, else nullptr. False when the query-progress
    // callback stopped the building of a result: the rows built so far stay.
    // The want flags only ask a server for its callbacks; locally the
    // callbacks set are called.
    bool Execute(TDataCursor*& resultCursor, const TStatementParams& params, bool generatePlan,
                 std::string& planText, bool wantProgress, bool wantDataLost, bool wantLog);
    // Gives the first markers the values of params, in order; a marker
    // without a value keeps the one it had (NULL after Prepare).
    void BindParams(const TStatementParams& params);
    bool GeneratePlan() const { return generatePlan_; }
    void SetGeneratePlan(bool value) { generatePlan_ = value; }
    double ExecutionTime() const { return executionTime_; }
    int32_t RowsAffected() const { return rowsAffected_; }
    TDataCursor* GetResultCursor() const;
    void SaveResult(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                    bool reportProgress);

    // Frees what the statement holds, never failing; the handle stays registered.
    void FreeStatement() override;
    // Server side: every callback that is set gets thread as its data.
    void SetCallbackThread(void* thread) override;
    void* CallbackThread() const { return callbackThread_; }

    // What the query and its parts use.
    TExpressionParser& Parser() const { return *parser_; }
    TExpressionVerifier& Verifier() const { return *verifier_; }
    TDataQuery* Query() const { return query_.get(); }
    const std::vector<TExpToken*>& Params() const { return params_; }
    std::vector<std::string>& PlanText() { return planText_; }
    void DoQueryProgress(int32_t percent, bool& abort) const;
    void DoProgress(int32_t percent) const;
    void DoSteppedProgress(const std::string& step, int32_t percent) const;
    void DoDataLost(TDataLoss cause, const std::string& context, bool& stopAsking, bool& goOn) const;
    void DoLogMessage(const std::string& text) const;
    [[noreturn]] void RaiseExecutionError(std::string_view message) const;

    // TStatementParseHost
    void AddParameter(TExpToken& parameter) override { params_.push_back(&parameter); }
    TDataQuery* CreateSubQuery(TDataQuery* outer) override;
    std::string ParseSubQuery(TExpressionParser& parser, TDataQuery& subQuery, TDataQuery* outer) override;
    TSourceTable* AddSourceTable(TDataQuery& query, std::string_view tableName) override;

private:
    // ---- The client of a server's statement (remote_statement.cpp) ----
    void CreateRemote();
    void PrepareRemote(std::string_view sql, int32_t lineOffset, int32_t columnOffset);
    bool ExecuteRemote(TDataCursor*& resultCursor, const TStatementParams& params, bool generatePlan,
                       std::string& planText, bool wantProgress, bool wantDataLost, bool wantLog);
    void SaveResultRemote(const rtl::ShortString& targetDatabase, const rtl::ShortString& targetTable,
                          bool reportProgress);
    // Best effort: a server gone has dropped the statement with the session.
    void FreeRemote();
    // One request of this statement's session; the callbacks of a running
    // statement are answered through the callbacks set here.
    void Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                  const std::function<void(TMessageReader&)>& reply);
    void ServeCallback(uint16_t kind, TMessageReader& fields);
    // The result cursor a SELECT's prepare reply describes.
    void OpenServedResult(TMessageReader& reply, bool live, bool selectAll);
    // The client's result cursor closes with the server's: both sides then
    // count the same users of its table.
    void CloseServedResult();
    // The database's transaction state after a transaction statement ran on the server.
    void FollowServedTransaction(TMessageReader& reply);
    uint32_t serverHandle_ = 0;
    int32_t remoteParamCount_ = 0;
    std::unique_ptr<TDataCursor> servedResult_;
    // The database of a live result on another database than the statement's.
    TDataDirectory* otherResultDatabase_ = nullptr;
    // The client answered a query progress callback with Abort.
    bool stoppedByCallback_ = false;

    // The table of a data-changing, definition or maintenance statement; empty for the others.
    rtl::ShortString StatementTableName() const;
    // An empty query in place of the one held, the markers of its trees forgotten.
    void StartNewQuery();
    void SetParserContext(const rtl::ShortString& context);
    void BindParam(TExpToken& token, const TFieldDefinition& definition,
                   const TStatementParams& params) const;

    TDataDirectory& database_;
    std::unique_ptr<TExpressionParser> parser_;
    std::unique_ptr<TExpressionVerifier> verifier_;
    std::unique_ptr<TDataQuery> query_;
    // The markers of the parsed statement; the trees own them.
    std::vector<TExpToken*> params_;
    std::vector<std::string> planText_;
    TQueryProgressCallback queryProgress_;
    TProgressCallback progress_;
    TSteppedProgressCallback steppedProgress_;
    TDataLostCallback dataLost_;
    TLogMessageCallback logMessage_;
    bool prepared_ = false;
    uint8_t statementKind_ = 0;
    double executionTime_ = 0;
    int32_t maxRowCount_ = -1;
    bool liveResult_ = false;
    bool sourceCursorResult_ = false;
    bool selectAll_ = false;
    rtl::ShortString tableName_;
    int32_t rowsAffected_ = 0;
    bool generatePlan_ = false;
    void* callbackThread_ = nullptr;
};

}  // namespace zeltra
