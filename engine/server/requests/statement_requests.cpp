// The requests that run a client's SQL on the server: statements made on a
// database, prepared, executed with parameters, their results saved as
// tables and freed; and the server procedures the engine's procedure event
// runs.
//
// Parameter blocks come from outside and are checked before use (see
// engine/sql/remote/param_blocks.h); the SQL text must be exactly as long as its length says.
// A statement's text reaches the log without its password (ENCRYPTED WITH).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/server/requests/bad_parameter.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/data_server.h"
#include "engine/server/requests/server_statement.h"
#include "engine/server/connections/server_thread.h"
#include "engine/server/connections/thread_callbacks.h"
#include "engine/sql/data_query.h"
#include "engine/sql/remote/param_blocks.h"
#include "engine/sql/plan_text.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "engine/wire/text_lists.h"
#include "engine/wire/wire_versions.h"

namespace zeltra {
namespace {

// Client versions from which the replies and requests carry more.
constexpr int64_t kTableNameReply = 40100;
constexpr int64_t kParamCountReply = 40300;
// A client at 40900 sends line and column offsets after the row limit; one at 40899 sends none,
// and PrepareStatement must not try to read them.
constexpr int64_t kPrepareOffsets = 40900;
constexpr int64_t kPlanText = 41100;
constexpr int64_t kResultDatabaseHandle = 42400;

// Raised by RunServerProcedure when the user may not execute the procedure, so a refusal reads as
// a name that was not found.
constexpr uint16_t kProcedureNotFound = 11300;
// How much of a statement's text an error entry shows.
constexpr std::size_t kLoggedTextLength = 255;

// A field's expression for an older client, whose token classes are numbered the old way.
std::vector<uint8_t> ExpressionBytes(const TExpToken* tree, int64_t clientVersion) {
    // The tree is written once as it stands. A client with newer token classes gets those bytes;
    // an older one gets them after a detour through a renumbered copy.
    std::vector<uint8_t> bytes;
    const std::size_t size = WriteExpressionToBuffer(tree, bytes);
    bytes.resize(size);
    if (clientVersion > kLastOldTokenClassVersion || bytes.empty()) return bytes;
    // The renumbering changes the tree it is given, and the caller's tree is const and still
    // belongs to the cursor, so a private copy is parsed back from the bytes just written.
    TExpToken* copy = nullptr;
    ReadExpressionFromBuffer(bytes, copy);
    ExpressionHolder held(copy);
    ExpressionToOldTokenClasses(held.get());
    bytes.resize(WriteExpressionToBuffer(held.get(), bytes));
    return bytes;
}

// Turns the block reader's complaint into the bad parameter error, for both ExecuteStatement and
// RunServerProcedure, so neither goes on with a block that failed its checks.
TParamBlock ReadRequestParamBlock(TDataEngine& engine, TMessageReader& params) {
    return ReadParamBlock(params, [&](const std::string& why) {
        RaiseBadParameter(engine, "Invalid parameter block: " + why);
    });
}

}  // namespace

// False means the code is no statement request and nothing has been read from the parameters, so
// another dispatcher can still take it. An exception from a handler passes through.
bool TServerThread::DispatchStatementRequest(uint16_t code) {
    switch (code) {
        case REQUEST_CREATESTMT:
            CreateStatement();
            return true;
        case REQUEST_PREPARESTMT:
            PrepareStatement();
            return true;
        case REQUEST_EXECUTESTMT:
            ExecuteStatement();
            return true;
        case REQUEST_FREESTMT:
            FreeStatement();
            return true;
        case REQUEST_SAVERESULT:
            SaveStatementResult();
            return true;
        case REQUEST_PROCEDURE:
            RunServerProcedure();
            return true;
        default:
            return false;
    }
}

// Takes the next four bytes of the request as the handle, so it has to come before the other
// reads. The shared pointer keeps the statement alive for the whole request, even if its handle is
// freed meanwhile.
std::shared_ptr<TServerStatement> TServerThread::ReadStatement() {
    return Session()->Handles().Get<TServerStatement>(Params().ReadValue<uint32_t>(), THandleKind::Statement);
}

// Ends the serving of the current result, and does nothing harmful when none is served.
// ResultRights stays as it was, since ServeResult sets it again before it is used.
void TServerThread::ReleaseResult(TServerStatement& statement) {
    if (statement.ResultHandle != 0) {
        try {
            Session()->Handles().Free(statement.ResultHandle, THandleKind::Cursor);
        } catch (const EZELTRAEngineError&) {
            // The client freed its result cursor itself.
        }
    }
    // Cleared even when the free above failed: a handle left here would make the next ServeResult
    // replace an entry that is gone instead of adding a new one.
    statement.ResultHandle = 0;
    statement.Result = nullptr;
}

// Brings the served handle in line with the cursor the query has now. PrepareStatement and
// ExecuteStatement call it after the query has done its work, and read Result and ResultHandle
// only afterwards.
void TServerThread::ServeResult(const std::shared_ptr<TServerStatement>& statement) {
    TQueryStatement& query = *statement->Statement;
    TDataCursor* result = query.GetResultCursor();
    // Without a result cursor the old handle has to go too, or it would still lead to a cursor the
    // query no longer offers.
    if (result == nullptr) {
        ReleaseResult(*statement);
        return;
    }
    if (result != statement->Result) {
        // The cursor lives as long as the statement's query: its handle holds the statement.
        // A new result of the same statement keeps the handle the client knows.
        std::shared_ptr<TDataCursor> held(statement, result);
        // Preparing releases the handle first and so gets a new one here; only an execution finds
        // one already set. If handle 7 was served and the execution built another cursor, 7 now
        // leads to the new one.
        if (statement->ResultHandle != 0)
            Session()->Handles().Replace(statement->ResultHandle, THandleKind::Cursor, std::move(held));
        else
            statement->ResultHandle = Session()->Handles().Add(THandleKind::Cursor, std::move(held));
        // Remembered so that an execution returning the same cursor skips the handle work; the
        // rights below are worked out again each time.
        statement->Result = result;
    }
    // A live result is the table's own cursor: the user's rights on its
    // database; a canned one is the client's own table.
    statement->ResultRights =
        query.LiveResult() ? DatabaseRights(result->Database().DatabaseName()) : kAllRights;
}

void TServerThread::CreateStatement() {
    const auto databaseHandle = Params().ReadValue<uint32_t>();
    auto statement = std::make_shared<TServerStatement>();
    // The statement shares ownership of the database, so it stays usable after the client frees
    // its database handle. This must precede the making of the query, which is built on a
    // reference to it.
    statement->Database = Session()->Handles().Get<TDataDirectory>(databaseHandle, THandleKind::Database);
    statement->DatabaseHandle = databaseHandle;
    statement->Statement = std::make_unique<TQueryStatement>(*statement->Database);
    statement->Statement->SetCallbackThread(this);
    // The move leaves the local pointer empty, so nothing below may use the statement; from here
    // the handle table keeps it.
    const uint32_t handle = Session()->Handles().Add(THandleKind::Statement, std::move(statement));
    BeginReply(0);
    Reply().WriteValue<uint32_t>(handle);
    FinishReply();
}

// The reply grows with the kind of result. All statements get the kind and flags; a non-SELECT
// ends there, with at most a parameter count and table name; a canned result adds its cursor; a
// live one also names its database and may list its fields.
void TServerThread::PrepareStatement() {
    const std::shared_ptr<TServerStatement> statement = ReadStatement();
    const auto length = Params().ReadValue<int32_t>();
    const std::span<const uint8_t> text = Params().ReadParam();
    // The announced length must match the bytes received: 20 announced with 19 sent is refused,
    // and so is a negative count.
    if (length < 0 || static_cast<std::size_t>(length) != text.size())
        RaiseBadParameter("Invalid SQL length " + std::to_string(length));
    const std::string sql(text.begin(), text.end());
    const bool requestLive = Params().ReadBool();
    const auto maxRowCount = Params().ReadValue<int32_t>();
    int32_t lineOffset = 1;
    int32_t columnOffset = 1;
    if (ClientVersion >= kPrepareOffsets) {
        lineOffset = Params().ReadValue<int32_t>();
        columnOffset = Params().ReadValue<int32_t>();
    }
    // Shown without the password of ENCRYPTED WITH, as the SQL layer's own messages show it.
    statement->LogText = PlanStatementText(sql).substr(0, kLoggedTextLength);
    // Failures from here on are answered with the statement's text, which is why LogText is set
    // just before: an error entry then shows this SQL and not that of an earlier prepare.
    try {
        // Must come before Prepare, which may destroy the old result cursor while its handle still
        // points to it.
        ReleaseResult(*statement);
        TQueryStatement& query = *statement->Statement;
        query.RequestLive = requestLive;
        query.SetMaxRowCount(maxRowCount);
        query.Prepare(sql, lineOffset, columnOffset);
        BeginReply(0);
        Reply().WriteValue<uint8_t>(query.StatementKind());
        Reply().WriteBool(query.LiveResult());
        Reply().WriteBool(query.SourceCursorResult());
        Reply().WriteBool(query.SelectAll());
        if (ClientVersion > kParamCountReply) Reply().WriteValue<int32_t>(query.ParamCount());
        if (query.StatementKind() != statementkind::Select) {
            if (ClientVersion >= kTableNameReply) Reply().WriteText(query.TableName().view());
            FinishReply();
            return;
        }
        ServeResult(statement);
        // A SELECT has to yield a cursor at prepare time, because everything written below reads
        // through Result.
        if (statement->Result == nullptr) Host().Engine().RaiseError(ZELTRA_REMOTEUNKNOWN);
        TDataCursor& result = *statement->Result;
        if (!query.LiveResult()) {
            WriteResultCursor(*statement, true);
            FinishReply();
            return;
        }
        Reply().WriteText(result.Database().DatabaseName().view());
        // The handle is sent only if the result lives in the database the statement was made on;
        // for a table of another database the client gets 0 and has just the name to go by.
        if (ClientVersion >= kResultDatabaseHandle)
            Reply().WriteValue<uint32_t>(
                &result.Database() == statement->Database.get() ? statement->DatabaseHandle : 0);
        WriteResultCursor(*statement, result.Table()->AccessCount() == 1);
        if (!query.SelectAll()) {
            Reply().WriteValue<uint16_t>(result.FieldCount());
            // Fields count from 1, so a result of three fields sends 1, 2 and 3. A computed field
            // is followed at once by its expression; the others send their definition alone.
            for (int16_t field = 1; field <= static_cast<int16_t>(result.FieldCount()); ++field) {
                Reply().WriteParam(result.GetFieldDefAt(field).bytes);
                if (const TExpToken* tree = result.ComputedExpression(field))
                    Reply().WriteParam(ExpressionBytes(tree, ClientVersion));
            }
        }
        FinishReply();
    } catch (const std::exception& error) {
        SendErrorReply(error, &statement->LogText);
    }
}

// Fixes the order in which a served cursor is described, the same for live and canned results.
// ServeResult must have set Result, ResultHandle and ResultRights before.
void TServerThread::WriteResultCursor(TServerStatement& statement, bool withProperties) {
    TDataCursor& result = *statement.Result;
    Reply().WriteValue<uint32_t>(statement.ResultHandle);
    Reply().WriteText(result.TableName().view());
    Reply().WriteBool(result.Exclusive);
    Reply().WriteBool(result.Temporary);
    Reply().WriteBool(result.ResultCursor);
    Reply().WriteBool(result.SourceCursor);
    if (withProperties) WriteTableProperties(result, statement.ResultRights);
    WriteCursorState(result);
    Reply().WriteValue<uint8_t>(result.ActiveIndex());
}

void TServerThread::ExecuteStatement() {
    const std::shared_ptr<TServerStatement> statement = ReadStatement();
    TParamBlock params = ReadRequestParamBlock(Host().Engine(), Params());
    // The version test comes first so that an older client's request is not read for a flag it
    // never sent; otherwise its progress flag would be taken for the plan flag and each later one
    // would shift.
    const bool generatePlan = ClientVersion >= kPlanText && Params().ReadBool();
    const bool wantProgress = Params().ReadBool();
    const bool wantDataLost = Params().ReadBool();
    const bool wantLog = Params().ReadBool();
    TQueryStatement& query = *statement->Statement;
    // The callbacks are set again for each execution, since each request says anew which messages
    // its client wants.
    query.SetQueryProgressCallback(QueryProgressToClient(*this, wantProgress));
    query.SetProgressCallback(ProgressToClient(*this, wantProgress));
    query.SetSteppedProgressCallback(SteppedProgressToClient(*this, wantProgress));
    query.SetDataLostCallback(DataLostToClient(*this, wantDataLost));
    query.SetLogMessageCallback(LogMessageToClient(*this, wantLog));
    TDataCursor* result = nullptr;
    std::string planText;
    query.Execute(result, params.View(), generatePlan, planText, wantProgress, wantDataLost, wantLog);
    // The reply starts only after the query has run, so an exception from Execute leaves no
    // half-written reply.
    BeginReply(0);
    Reply().WriteValue<double>(query.ExecutionTime());
    Reply().WriteValue<int32_t>(query.RowsAffected());
    if (generatePlan) {
        // The plan goes out as its length and then its bytes, the same form in which
        // PrepareStatement receives the SQL.
        Reply().WriteValue<int32_t>(static_cast<int32_t>(planText.size()));
        Reply().WriteParam({reinterpret_cast<const uint8_t*>(planText.data()), planText.size()});
    }
    if (query.StatementKind() == statementkind::Select) {
        ServeResult(statement);
        if (statement->Result != nullptr) WriteCursorState(*statement->Result);
    } else if (query.StatementKind() == statementkind::StartTransaction &&
               ClientVersion >= wire_version::kTransactionTables) {
        const TDataQuery* executed = query.Query();
        // With no list of tables a plain 0 is written, so a client of this version finds a value
        // here in either case.
        if (executed != nullptr && executed->TransactionTables)
            WriteTextList(Reply(), *executed->TransactionTables);
        else
            Reply().WriteValue<int32_t>(0);
    }
    FinishReply();
}

void TServerThread::FreeStatement() {
    const auto handle = Params().ReadValue<uint32_t>();
    // Held locally because the error reply below still needs LogText after the handle may be gone.
    const std::shared_ptr<TServerStatement> statement =
        Session()->Handles().Get<TServerStatement>(handle, THandleKind::Statement);
    try {
        // The result's handle shares ownership of the statement, so freeing only the statement's
        // handle would leave it alive behind the cursor.
        ReleaseResult(*statement);
        Session()->Handles().Free(handle, THandleKind::Statement);
        BeginReply(0);
        FinishReply();
    } catch (const std::exception& error) {
        SendErrorReply(error, &statement->LogText);
    }
}

void TServerThread::SaveStatementResult() {
    const std::shared_ptr<TServerStatement> statement = ReadStatement();
    const rtl::ShortString databaseName = Params().ReadShortString();
    const rtl::ShortString tableName = Params().ReadShortString();
    const bool progress = Params().ReadBool();
    CheckDatabaseRight(*statement->Database, drCreate);
    TQueryStatement& query = *statement->Statement;
    // Replaces the progress callback of the last execution, whose client may have chosen
    // otherwise.
    query.SetProgressCallback(ProgressToClient(*this, progress));
    // The target database is a served one, found and checked by the copy.
    query.SaveResult(databaseName, tableName, false);
    BeginReply(0);
    FinishReply();
}

void TServerThread::RunServerProcedure() {
    const rtl::ShortString name = Params().ReadShortString();
    // Permission is tested before the parameter block is read, so a refused call never gets as far
    // as its parameters.
    if (!server_.Configuration().CanExecuteProcedure(GetUserName().view(), name.view()))
        Host().Engine().RaiseError(kProcedureNotFound, {.ProcedureName = name});
    const TServerProcedureParams in = ToProcedureParams(ReadRequestParamBlock(Host().Engine(), Params()));
    TServerProcedureParams out;
    CoreSession().ExecuteServerProcedure(name, in, out);
    // What the event gave back is checked like a block from outside.
    const std::vector<TFieldDefinition> definitions = ProcedureParamDefinitions(out);
    // These spans only view the blobs in out, as Buffer views its values, so out must stay
    // unchanged until the block is written.
    std::vector<std::span<const uint8_t>> blobs(out.Blobs.begin(), out.Blobs.end());
    BeginReply(0);
    WriteParamBlock(Reply(), {.Definitions = definitions, .Buffer = out.Values, .Blobs = blobs});
    FinishReply();
}

}  // namespace zeltra
