// The admin requests on the log, the main listener, the main server's
// sessions and the server's facts.
#include <chrono>

#include "engine/foundation/core/data_engine.h"
#include "engine/server/admin/admin_thread.h"
#include "engine/server/data_server.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

// The current UTC date and time as a TDateTime.
rtl::TDateTime UTCNow() {
    // Whole days between the two epochs, so adding it turns a Unix day count into a TDateTime.
    constexpr double kUnixEpochDay = 25569;  // 1970-01-01 in days since 1899-12-30
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    // The ratio of 86400 seconds makes the duration count in days and keeps the part of a day as
    // the fraction. Noon on 2 January 1970 is 129600 seconds, so 1.5 days, which gives 25570.5.
    return kUnixEpochDay + std::chrono::duration<double, std::ratio<86400>>(sinceEpoch).count();
}

}  // namespace

// Answers one request and returns true, or returns false for a code it doesn't know without having
// written anything, so DispatchSessionRequest can still send its own invalid-request reply. The
// caller has already checked the administrator right.
bool TAdminThread::ServeServerRequest(uint16_t code) {
    const TDataServerSettings& settings = server_.Settings();
    switch (code) {
        case REQUEST_SESSIONPARAMS:
            ReplyDone();
            return true;
        case REQUEST_GETLOGCOUNT:
            BeginReply(0);
            // The value type is spelled out rather than deduced, which keeps the reply's layout
            // the same if the getter's return type ever changes.
            Reply().WriteValue<int32_t>(server_.ServerLog().GetLogCount());
            FinishReply();
            return true;
        case REQUEST_GETLOGRECORD:
            GetLogRecord();
            return true;
        // Codes that differ only in the value they return share a case, and the test on code picks
        // the value. A code added to such a case needs its own test, or it falls to the second
        // value.
        case REQUEST_GETSERVERNAME:
        case REQUEST_GETSERVERDESC:
            BeginReply(0);
            Reply().WriteText(code == REQUEST_GETSERVERNAME ? settings.ServerName
                                                            : settings.ServerDescription);
            FinishReply();
            return true;
        case REQUEST_STARTSERVER:
            server_.StartServer();
            ReplyDone();
            return true;
        case REQUEST_STOPSERVER:
            // The reply follows the call, so the client reads done only after StopServer has
            // returned.
            server_.StopServer();
            ReplyDone();
            return true;
        case REQUEST_GETUPTIME:
            BeginReply(0);
            Reply().WriteValue<int64_t>(server_.GetUptime());
            FinishReply();
            return true;
        case REQUEST_GETMEMORYUSAGE:
            BeginReply(0);
            Reply().WriteValue<double>(0);
            FinishReply();
            return true;
        case REQUEST_GETMAINPORT:
        case REQUEST_GETADMINPORT:
            BeginReply(0);
            Reply().WriteValue<int32_t>(code == REQUEST_GETMAINPORT ? settings.MainPort : settings.AdminPort);
            FinishReply();
            return true;
        case REQUEST_GETMAINADDRESS:
        case REQUEST_GETADMINADDRESS:
            BeginReply(0);
            Reply().WriteText(code == REQUEST_GETMAINADDRESS ? settings.MainAddress : settings.AdminAddress);
            FinishReply();
            return true;
        case REQUEST_GETSESSIONS:
        case REQUEST_GETCONNECTEDSESSIONS:
            BeginReply(0);
            Reply().WriteValue<int32_t>(code == REQUEST_GETSESSIONS ? server_.GetSessionCount()
                                                                    : server_.GetConnectedSessionCount());
            FinishReply();
            return true;
        case REQUEST_GETSESSIONINFO:
            GetSessionInfo();
            return true;
        case REQUEST_DISCONNECTSESSION:
            DisconnectSession(false);
            return true;
        case REQUEST_REMOVESESSION:
            DisconnectSession(true);
            return true;
        case REQUEST_GETDATETIME:
        case REQUEST_GETUTCDATETIME:
            BeginReply(0);
            Reply().WriteValue<double>(code == REQUEST_GETDATETIME ? rtl::Now() : UTCNow());
            FinishReply();
            return true;
        default:
            return false;
    }
}

void TAdminThread::GetLogRecord() {
    const auto number = Params().ReadValue<int32_t>();
    // The record is fetched before the reply is begun, so a lookup that throws leaves no
    // half-written reply.
    const TServerLogRecord record = server_.ServerLog().GetLogRecord(number);
    BeginReply(0);
    Reply().WriteParam(record);
    FinishReply();
}

void TAdminThread::GetSessionInfo() {
    const auto number = Params().ReadValue<int32_t>();
    TSessionInfo info;
    const bool found = server_.GetSessionInfo(number, info);
    BeginReply(0);
    // The flag comes first because it tells the client whether more follows: for an unknown number
    // the reply holds just false.
    Reply().WriteBool(found);
    if (found) {
        // The order and widths of these writes are the layout the client reads, so a field can't
        // be moved or resized on one side alone.
        Reply().WriteValue<uint32_t>(info.SessionID);
        Reply().WriteValue<double>(info.Created);
        Reply().WriteValue<double>(info.LastUse);
        Reply().WriteText(info.UserName);
        Reply().WriteText(info.Address);
        Reply().WriteBool(info.Encrypted);
        Reply().WriteText(info.LastAddress);
    }
    FinishReply();
}

// Takes a session ID, as GetSessionInfo returns it, and not the number that GetSessionInfo is
// asked with. The ID goes to the main server's sessions, so an admin session can't be ended this
// way.
void TAdminThread::DisconnectSession(bool remove) {
    const auto sessionID = Params().ReadValue<uint32_t>();
    const bool done = server_.ReleaseSessionByID(sessionID, remove);
    BeginReply(0);
    // A session that wasn't released is reported as false in an ordinary reply, not raised as an
    // error.
    Reply().WriteBool(done);
    FinishReply();
}

}  // namespace zeltra
