#pragma once
// The server's log entries. The server keeps no log of its own: every entry
// becomes one fixed 416-byte record handed to the engine's log hook, and the
// host stores and numbers them. The record is also the reply of the admin
// request that reads an entry back, so its layout is a wire format: every
// field is written at its offset, texts as a length byte and characters cut
// to the field.
//
// Invariant: the three host hooks are called under one lock, so the host
// sees entries in the order they were written and never two calls at once.
#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/foundation/core/engine_hooks.h"
#include "platform/rtl/date_time.h"

namespace zeltra {

class TDataEngine;

enum class TLogKind : uint8_t { Information = 0, Warning = 1, Error = 2 };

enum class TLogCategory : uint8_t {
    RequestError = 0,
    ServerStart = 1,
    ServerStop = 2,
    Connect = 3,
    Reconnect = 4,
    Disconnect = 5,
    Login = 6,
    Logout = 7,
    DeadSession = 8,
    SessionNotFound = 9,
    AddressBlocked = 10,
    ConnectionLimit = 11,
    InvalidLogin = 12,
    LoginDenied = 13,
    Configuration = 14,
    ScheduledEvent = 15,
    EncryptionRequired = 16,
    VersionMismatch = 17,
};

// The engine version of this server, x 10000 (4.30).
inline constexpr int64_t kServerEngineVersion = 43000;

// One entry as the callers describe it; texts longer than their field are cut.
struct TLogEntry {
    TLogKind Kind = TLogKind::Information;
    TLogCategory Category = TLogCategory::RequestError;
    rtl::TDateTime DateTime = 0;
    std::string_view Message;
    int64_t ServerVersion = kServerEngineVersion;
    int64_t ClientVersion = 0;  // 0 when no connection is involved
    std::string_view Address;
    bool IsEncrypted = false;
    std::string_view UserName;
    uint16_t RequestCode = 0;
    uint32_t ThreadID = 0;
    uint32_t SessionID = 0;
};

// Offsets and sizes of the record's fields.
namespace log_record {
inline constexpr std::size_t kDateTime = 0;
inline constexpr std::size_t kKind = 8;
inline constexpr std::size_t kCategory = 9;
inline constexpr std::size_t kMessage = 10, kMessageSize = 256;
inline constexpr std::size_t kServerVersion = 266;
inline constexpr std::size_t kClientVersion = 274;
inline constexpr std::size_t kAddress = 282, kAddressSize = 61;
inline constexpr std::size_t kIsEncrypted = 343;
inline constexpr std::size_t kUserName = 344, kUserNameSize = 31;
inline constexpr std::size_t kRequestCode = 375;
inline constexpr std::size_t kRequestName = 377, kRequestNameSize = 31;
inline constexpr std::size_t kThreadID = 408;
inline constexpr std::size_t kSessionID = 412;
inline constexpr std::size_t kSize = 416;
}  // namespace log_record
static_assert(std::tuple_size_v<TServerLogRecord> == log_record::kSize);

// The record of an entry; RequestName is the engine's name of RequestCode.
TServerLogRecord MakeLogRecord(const TLogEntry& entry, std::string_view requestName);

class TServerLog {
public:
    explicit TServerLog(TDataEngine& engine) : engine_(engine) {}

    void WriteLog(const TLogEntry& entry);
    // A server-wide entry (start, stop, configuration, scheduled events): now,
    // and no connection fields.
    void WriteServerLog(TLogKind kind, TLogCategory category, std::string_view message);
    // 0 without a host handler.
    int32_t GetLogCount();
    // Zero bytes unless the host's handler fills them; Number is the host's.
    TServerLogRecord GetLogRecord(int32_t number);

private:
    TDataEngine& engine_;
    std::mutex logLock_;
};

}  // namespace zeltra
