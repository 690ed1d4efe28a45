#pragma once
// The operations a host may replace or observe: each hook is a callable the
// engine core calls through its dispatcher, or an empty callable for the
// engine's own default. Whatever context a hook needs, it captures.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/core/custom_function_declaration.h"
#include "engine/foundation/core/engine_session.h"
#include "engine/foundation/values/field_types.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataCursor;
class TDataDirectory;

// The state of one cipher keyed with one password; a crypto-initialisation
// hook returns its own subclass.
class TCryptoContext {
public:
    virtual ~TCryptoContext() = default;
};

using TCustomFunctionList = std::vector<std::unique_ptr<TCustomFunctionDeclaration>>;

// One call of a declared custom function. Arguments holds ArgumentCount
// field definitions describing the blocks of Record. A BLOB argument's block
// is a reference of a 32-bit length and a 32-bit handle that BlobValue turns
// into the value's bytes; handles, the record and the definitions are valid
// only during the call.
struct TCustomFunctionCall {
    rtl::ShortString Name;
    uint8_t ArgumentCount = 0;
    std::span<const TFieldDefinition> Arguments;
    std::span<const uint8_t> Record;
    // The BLOB values of the call, handle n being entry n - 1.
    std::span<const std::span<const uint8_t>> Blobs;
    uint8_t ResultType = 0;
    uint8_t ResultSubType = 0;

    // The bytes behind a handle of this call; a handle it did not give out
    // raises the engine's invalid BLOB handle error.
    std::span<const uint8_t> BlobValue(uint32_t handle) const;
};
// No value is NULL; an empty buffer is a value of no bytes.
using TCustomFunctionResult = std::optional<std::vector<uint8_t>>;

enum : uint8_t {
    TRIGGER_BEFOREINSERT = 0,
    TRIGGER_AFTERINSERT = 1,
    TRIGGER_BEFOREUPDATE = 2,
    TRIGGER_AFTERUPDATE = 3,
    TRIGGER_BEFOREDELETE = 4,
    TRIGGER_AFTERDELETE = 5,
};
enum : uint8_t { RECORDERROR_INSERT = 0, RECORDERROR_UPDATE = 1, RECORDERROR_DELETE = 3 };
enum : uint8_t { RECORDACTION_FAIL = 0, RECORDACTION_ABORT = 1, RECORDACTION_RETRY = 2 };

// The record a trigger or record-error event is about. OldRecord is the image
// before an update and null otherwise; RecordSize is -1 when the caller does not know it.
struct TRecordEvent {
    IEngineSession& Session;
    const uint8_t* Record = nullptr;
    const uint8_t* OldRecord = nullptr;
    int32_t RecordSize = 0;
    // The record's slot; -1 for a record not written yet.
    int32_t RecordNo = -1;
    TDataCursor* Cursor = nullptr;
    TDataDirectory* Database = nullptr;
};

// The server fills its log record; the engine passes it on unread.
using TServerLogRecord = std::array<uint8_t, 416>;
// A value the connect hook hands out and the later server hooks receive; it
// belongs to those hooks.
using TServerUserData = void*;

struct TServerProcedureParams {
    int32_t Count = 0;
    std::vector<uint8_t> Descriptors;
    std::vector<uint8_t> Values;
    // The bytes of BLOB parameters: a BLOB's slot holds its length and its index here.
    std::vector<std::vector<uint8_t>> Blobs;
};

using TCryptoInitHook =
    std::function<std::unique_ptr<TCryptoContext>(std::span<const uint8_t> key, int32_t& contextBytes)>;
using TCryptoBlockHook = std::function<void(TCryptoContext& context, std::span<uint8_t, 8> block)>;
using TCryptoResetHook = std::function<void(TCryptoContext& context)>;
using TCompressHook = std::function<std::vector<uint8_t>(std::span<const uint8_t> input, uint8_t level)>;
using TDecompressHook =
    std::function<std::vector<uint8_t>(std::span<const uint8_t> input, std::size_t maxOutBytes)>;
using TTextIndexFilterHook = std::function<void(const rtl::ShortString& tableName,
                                                const rtl::ShortString& fieldName, std::string& textToIndex)>;
using TTextIndexTokenFilterHook =
    std::function<void(const rtl::ShortString& tableName, const rtl::ShortString& fieldName, bool& include,
                       const rtl::ShortString& word)>;
using TCustomFunctionHook = std::function<TCustomFunctionResult(const TCustomFunctionCall& call)>;
using TFunctionListHook = std::function<void(TCustomFunctionList& list, std::size_t maxCount)>;
using TTriggerHook = std::function<void(uint8_t kind, const TRecordEvent& event)>;
using TRecordErrorHook = std::function<void(uint8_t kind, const TRecordEvent& event,
                                            const std::exception& error, uint8_t& action)>;
using TServerNotifyHook = std::function<void()>;
using TServerLogEventHook = std::function<void(const TServerLogRecord& logRecord)>;
using TServerLogCountHook = std::function<void(int32_t& logCount)>;
using TServerLogRecordHook = std::function<void(int32_t number, TServerLogRecord& logRecord)>;
using TServerConnectHook =
    std::function<void(bool isEncrypted, const rtl::ShortString& connectAddress, TServerUserData& userData)>;
using TServerReconnectHook =
    std::function<void(bool isEncrypted, const rtl::ShortString& connectAddress, TServerUserData userData)>;
using TServerLoginHook = std::function<void(const rtl::ShortString& userName, TServerUserData userData)>;
using TServerLogoutHook = std::function<void(TServerUserData& userData)>;
using TServerDisconnectHook =
    std::function<void(TServerUserData userData, const rtl::ShortString& lastConnectAddress)>;
using TServerScheduledEventHook = std::function<void(const rtl::ShortString& eventName, bool& completed)>;
using TServerProcedureHook =
    std::function<void(IEngineSession& session, const rtl::ShortString& procedureName,
                       const TServerProcedureParams& input, TServerProcedureParams& output)>;

struct TEngineHooks {
    TCryptoInitHook CryptoInit;
    TCryptoBlockHook EncryptBlock;
    TCryptoBlockHook DecryptBlock;
    TCryptoResetHook CryptoReset;
    TCompressHook Compress;
    TDecompressHook Decompress;
    TTextIndexFilterHook TextIndexFilter;
    TTextIndexTokenFilterHook TextIndexTokenFilter;
    TCustomFunctionHook CustomFunction;
    TFunctionListHook FunctionList;
    TTriggerHook Trigger;
    TRecordErrorHook RecordError;
    TServerNotifyHook ServerStart;
    TServerNotifyHook ServerStop;
    TServerLogEventHook ServerLogEvent;
    TServerLogCountHook ServerLogCount;
    TServerLogRecordHook ServerLogRecord;
    TServerConnectHook ServerConnect;
    TServerReconnectHook ServerReconnect;
    TServerLoginHook ServerLogin;
    TServerLogoutHook ServerLogout;
    TServerDisconnectHook ServerDisconnect;
    TServerScheduledEventHook ServerScheduledEvent;
    TServerProcedureHook ServerProcedure;
};

}  // namespace zeltra
