/*
 * Turns log entries into fixed-layout records and passes them to the engine's hooks.
 * WriteServerLog fills in a server-wide entry and goes through WriteLog, which looks up the
 * request's name and builds the record. Writing, counting and reading back share logLock_.
 */
#include "engine/server/server_log.h"

#include <cstring>
#include <span>

#include "engine/foundation/core/data_engine.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/endian.h"

namespace zeltra {

namespace {

// The size includes the length byte: the 256-byte message field holds at most 255 characters, the
// 61-byte address 60.
void StoreText(TServerLogRecord& record, std::size_t offset, std::size_t size, std::string_view text) {
    rtl::StoreShortString(std::span<uint8_t>(record.data() + offset, size), text);
}

}  // namespace

TServerLogRecord MakeLogRecord(const TLogEntry& entry, std::string_view requestName) {
    using namespace log_record;
    TServerLogRecord record{};
    // Fields follow one another without padding, so numbers can fall on unaligned offsets, such as
    // ServerVersion at 266, and are stored through StoreLE rather than a struct.
    rtl::StoreLE<double>(record.data() + kDateTime, entry.DateTime);
    record[kKind] = static_cast<uint8_t>(entry.Kind);
    record[kCategory] = static_cast<uint8_t>(entry.Category);
    StoreText(record, kMessage, kMessageSize, entry.Message);
    rtl::StoreLE<int64_t>(record.data() + kServerVersion, entry.ServerVersion);
    rtl::StoreLE<int64_t>(record.data() + kClientVersion, entry.ClientVersion);
    StoreText(record, kAddress, kAddressSize, entry.Address);
    record[kIsEncrypted] = entry.IsEncrypted ? 1 : 0;
    StoreText(record, kUserName, kUserNameSize, entry.UserName);
    rtl::StoreLE<uint16_t>(record.data() + kRequestCode, entry.RequestCode);
    StoreText(record, kRequestName, kRequestNameSize, requestName);
    rtl::StoreLE<uint32_t>(record.data() + kThreadID, entry.ThreadID);
    rtl::StoreLE<uint32_t>(record.data() + kSessionID, entry.SessionID);
    return record;
}

void TServerLog::WriteLog(const TLogEntry& entry) {
    // The lock is not recursive and stays held during the hook, so a handler must not call back
    // into this log on the same thread.
    std::lock_guard lock(logLock_);
    const rtl::ShortString requestName = engine_.GetRequestName(entry.RequestCode);
    engine_.DoServerLogEvent(MakeLogRecord(entry, requestName.view()));
}

void TServerLog::WriteServerLog(TLogKind kind, TLogCategory category, std::string_view message) {
    // Fields not named here keep TLogEntry's defaults, among them ServerVersion 43000 and request
    // code 0.
    WriteLog({.Kind = kind, .Category = category, .DateTime = rtl::Now(), .Message = message});
}

int32_t TServerLog::GetLogCount() {
    std::lock_guard lock(logLock_);
    return engine_.DoServerLogCount();
}

TServerLogRecord TServerLog::GetLogRecord(int32_t number) {
    std::lock_guard lock(logLock_);
    TServerLogRecord record{};
    engine_.DoServerLogRecord(number, record);
    return record;
}

}  // namespace zeltra
