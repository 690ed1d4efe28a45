// The client of a statement object on the server. The server parses,
// prepares and runs the SQL on its own database object; the client keeps
// what the replies tell and the result cursor a SELECT's prepare reply
// describes. That cursor stays open, under the same server handle, across
// executes until the statement prepares again or is freed, exactly as long
// as the server's statement keeps its own: so both sides count the same
// users of the result's table, and an open reply of a later cursor on that
// table carries the table's properties when, and only when, the client
// expects them.
//
// Lengths and counts in a reply are outside input: a plan text of another
// length than it says, a field count beyond the reply, or a state without a
// result cursor raise 15002 and change nothing the client keeps.
#include <algorithm>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/shared_callbacks.h"
#include "engine/expr/expression_buffer.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/core/request_codes.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/sql/remote/param_blocks.h"
#include "engine/sql/query_statement.h"
#include "engine/sql/sql_messages.h"
#include "engine/sql/statement_kinds.h"
#include "engine/storage/tables/data_directory.h"
#include "engine/storage/tables/data_session.h"
#include "engine/wire/remote_connection.h"

namespace zeltra {
namespace {

// The most columns a result has, hidden ones included.
constexpr uint16_t kMaxResultColumns = 1024;

// Keeps a reply's parameters past its exchange, so that what it describes
// is opened after the request lock is given back.
std::function<void(TMessageReader&)> KeepReply(std::vector<uint8_t>& kept) {
    return [&kept](TMessageReader& reply) {
        const std::span<const uint8_t> rest = reply.Remaining();
        kept.assign(rest.begin(), rest.end());
    };
}

}  // namespace

int32_t TQueryStatement::ParamCount() const {
    if (IsRemote()) return remoteParamCount_;
    return static_cast<int32_t>(params_.size());
}

void TQueryStatement::Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                               const std::function<void(TMessageReader&)>& reply) {
    GetSession().ConnectionOrRaise().Exchange(
        code, params, reply, [this](uint16_t kind, TMessageReader& fields) { ServeCallback(kind, fields); });
}

void TQueryStatement::ServeCallback(uint16_t kind, TMessageReader& fields) {
    TWireClient& client = GetSession().RemoteConnection()->Client();
    const auto callback = static_cast<TCallbackKind>(kind);
    const TSharedCallbackEvents events = SharedCallbackEventsOf(
        *this, [this](TDataLoss cause, const std::string& text, bool& goOn, bool& stopAsking) {
            DoDataLost(cause, text, stopAsking, goOn);
        });
    if (ServeSharedCallback(client, callback, fields, events)) return;
    switch (callback) {
        case TCallbackKind::Progress:
            DoProgress(fields.ReadValue<int16_t>());
            return;
        case TCallbackKind::QueryProgress: {
            const auto percent = fields.ReadValue<int16_t>();
            bool abort = fields.ReadBool();
            DoQueryProgress(percent, abort);
            stoppedByCallback_ = stoppedByCallback_ || abort;
            client.BeginCallbackAnswer().WriteBool(abort);
            client.SendCallbackAnswer();
            return;
        }
        default:
            // A kind a statement does not serve ends the wait with the server's message.
            client.RaiseReplyError();
    }
}

// ---- Life of the server's statement -----------------------------------------------------------

void TQueryStatement::CreateRemote() {
    Exchange(
        REQUEST_CREATESTMT,
        [&](TMessageWriter& request) { request.WriteValue<uint32_t>(database_.RemoteHandle()); },
        [&](TMessageReader& reply) { serverHandle_ = reply.ReadValue<uint32_t>(); });
}

void TQueryStatement::FreeRemote() {
    CloseServedResult();
    if (serverHandle_ == 0) return;
    try {
        Exchange(
            REQUEST_FREESTMT, [&](TMessageWriter& request) { request.WriteValue<uint32_t>(serverHandle_); },
            nullptr);
    } catch (const std::exception&) {
        // The server frees its statements with the session; nothing is lost here.
    }
    serverHandle_ = 0;
}

void TQueryStatement::CloseServedResult() {
    TDataDirectory* other = otherResultDatabase_;
    otherResultDatabase_ = nullptr;
    servedResult_.reset();
    if (other != nullptr) GetSession().CloseDataDirectory(other);
}

// ---- Prepare and execute ------------------------------------------------------------------------

void TQueryStatement::PrepareRemote(std::string_view sql, int32_t lineOffset, int32_t columnOffset) {
    if (serverHandle_ == 0) RaiseExecutionError(sqltext::kStatementFreed);
    prepared_ = false;
    planText_.clear();
    // The server drops its result cursor before it prepares again.
    CloseServedResult();
    std::vector<uint8_t> kept;
    Exchange(
        REQUEST_PREPARESTMT,
        [&](TMessageWriter& request) {
            request.WriteValue<uint32_t>(serverHandle_);
            request.WriteValue<int32_t>(static_cast<int32_t>(sql.size()));
            request.WriteParam({reinterpret_cast<const uint8_t*>(sql.data()), sql.size()});
            request.WriteBool(RequestLive);
            request.WriteValue<int32_t>(maxRowCount_);
            request.WriteValue<int32_t>(lineOffset);
            request.WriteValue<int32_t>(columnOffset);
        },
        KeepReply(kept));
    TMessageReader reply(kept);
    const auto kind = reply.ReadValue<uint8_t>();
    const bool live = reply.ReadBool();
    const bool sourceCursorResult = reply.ReadBool();
    const bool selectAll = reply.ReadBool();
    const auto paramCount = reply.ReadValue<int32_t>();
    if (paramCount < 0 || paramCount > kMaxStatementParams) RaiseMalformedReply();
    rtl::ShortString tableName;
    if (kind != statementkind::Select)
        tableName = reply.ReadShortString();
    else
        OpenServedResult(reply, live, selectAll);
    statementKind_ = kind;
    liveResult_ = live;
    sourceCursorResult_ = sourceCursorResult;
    selectAll_ = selectAll;
    remoteParamCount_ = paramCount;
    tableName_ = tableName;
    prepared_ = true;
}

void TQueryStatement::OpenServedResult(TMessageReader& reply, bool live, bool selectAll) {
    TDataDirectory* database = &database_;
    if (live) {
        const rtl::ShortString name = reply.ReadShortString();
        const auto handle = reply.ReadValue<uint32_t>();
        // A result on another database of the session is the client's to open by name.
        if (handle != database_.RemoteHandle() &&
            CompareNameKeys(name.view(), database_.DatabaseName().view()) != 0) {
            otherResultDatabase_ = &GetSession().OpenDataDirectory(name, rtl::ShortString(), false, true);
            database = otherResultDatabase_;
        }
    }
    servedResult_ = std::make_unique<TDataCursor>(*database, true);
    servedResult_->OpenServedResult(reply);
    if (!live || selectAll) return;
    const auto fieldCount = reply.ReadValue<uint16_t>();
    if (fieldCount == 0 || fieldCount > kMaxResultColumns) RaiseMalformedReply();
    std::vector<TFieldDefinition> defs(fieldCount);
    std::vector<std::pair<int16_t, ExpressionHolder>> computed;
    for (TFieldDefinition& def : defs) {
        reply.ReadExact(def.bytes);
        if (!def.Calculated()) continue;
        TExpToken* tree = nullptr;
        ReadExpressionFromBuffer(reply.ReadParam(), tree);
        computed.emplace_back(static_cast<int16_t>(&def - defs.data() + 1), ExpressionHolder(tree));
    }
    servedResult_->SetFieldDefs(defs);
    for (auto& [fieldNo, tree] : computed) servedResult_->SetComputedExpression(fieldNo, std::move(tree));
}

bool TQueryStatement::ExecuteRemote(TDataCursor*& resultCursor, const TStatementParams& params,
                                    bool generatePlan, std::string& planText, bool wantProgress,
                                    bool wantDataLost, bool wantLog) {
    std::vector<uint8_t> kept;
    stoppedByCallback_ = false;
    Exchange(
        REQUEST_EXECUTESTMT,
        [&](TMessageWriter& request) {
            request.WriteValue<uint32_t>(serverHandle_);
            WriteParamBlock(request, params);
            request.WriteBool(generatePlan);
            request.WriteBool(wantProgress);
            request.WriteBool(wantDataLost);
            request.WriteBool(wantLog);
        },
        KeepReply(kept));
    TMessageReader reply(kept);
    executionTime_ = reply.ReadValue<double>();
    rowsAffected_ = reply.ReadValue<int32_t>();
    if (generatePlan) {
        const auto length = reply.ReadValue<int32_t>();
        const std::span<const uint8_t> text = reply.ReadParam();
        if (length < 0 || static_cast<std::size_t>(length) != text.size()) RaiseMalformedReply();
        planText.assign(text.begin(), text.end());
    }
    if (statementKind_ == statementkind::Select) {
        if (!servedResult_) RaiseMalformedReply();
        servedResult_->TakeServedState(reply);
        resultCursor = servedResult_.get();
    } else if (statementKind_ >= statementkind::StartTransaction && statementKind_ <= statementkind::Commit) {
        FollowServedTransaction(reply);
    }
    return !stoppedByCallback_;
}

void TQueryStatement::FollowServedTransaction(TMessageReader& reply) {
    if (statementKind_ != statementkind::StartTransaction) {
        database_.FollowServedTransaction(false, false);
        return;
    }
    // A server before table lists sends none: its transaction covers every
    // table. Only whether the list names any table matters here.
    bool restricted = false;
    if (!reply.AtEnd()) {
        const auto count = reply.ReadValue<int32_t>();
        if (count < 0) RaiseMalformedReply();
        restricted = count > 0;
    }
    database_.FollowServedTransaction(true, restricted);
}

void TQueryStatement::SaveResultRemote(const rtl::ShortString& targetDatabase,
                                       const rtl::ShortString& targetTable, bool reportProgress) {
    Exchange(
        REQUEST_SAVERESULT,
        [&](TMessageWriter& request) {
            request.WriteValue<uint32_t>(serverHandle_);
            request.WriteText(targetDatabase.view());
            request.WriteText(targetTable.view());
            request.WriteBool(reportProgress);
        },
        nullptr);
}

}  // namespace zeltra
