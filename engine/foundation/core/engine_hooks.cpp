// The dispatchers of the engine's compression, full-text, custom-function,
// record and server hooks, with the engine's defaults where no hook is set.
#include <cstring>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/zlib_codec.h"

namespace zeltra {
namespace {

// Marks a session as running the application's code for one event; a mark
// that was already set stays set.
class TEngineEventMark {
public:
    // wasSet_ reads the flag before the body sets it; the other way round it would always be true
    // and the destructor would never clear the mark.
    explicit TEngineEventMark(IEngineSession& session) : session_(session), wasSet_(session.InEngineEvent()) {
        session_.SetInEngineEvent(true);
    }
    // A copy would share wasSet_ and clear the flag at its own destruction, while the first mark
    // is still in scope.
    TEngineEventMark(const TEngineEventMark&) = delete;
    TEngineEventMark& operator=(const TEngineEventMark&) = delete;
    ~TEngineEventMark() {
        // When marks nest on one session, the inner one finds the flag set and leaves it, so only
        // the outermost clears it. Being a destructor, this also runs when the hook throws.
        if (!wasSet_) session_.SetInEngineEvent(false);
    }

private:
    IEngineSession& session_;
    bool wasSet_;
};

}  // namespace

std::vector<uint8_t> TDataEngine::CompressBuffer(std::span<const uint8_t> input, uint8_t level) {
    std::optional<std::vector<uint8_t>> output;
    try {
        output = hooks_.Compress ? hooks_.Compress(input, level) : ZlibCompress(input, level);
    } catch (...) {
        // Whatever went wrong inside, the caller sees the compression error.
    }
    // This stands after the try block because a RaiseError inside it would be swallowed by the
    // catch. An output that was never assigned marks the failure; an empty vector still counts as
    // a result.
    if (!output) RaiseError(ZELTRA_COMPRESS);
    return std::move(*output);
}

std::vector<uint8_t> TDataEngine::DecompressBuffer(std::span<const uint8_t> input, std::size_t maxOutBytes) {
    std::optional<std::vector<uint8_t>> output;
    try {
        output =
            hooks_.Decompress ? hooks_.Decompress(input, maxOutBytes) : ZlibDecompress(input, maxOutBytes);
    } catch (...) {
        // As with compression: one error for every failure.
    }
    // The limit is checked again here, so it also binds a hook that ignores maxOutBytes. With a
    // limit of 4096, 4096 bytes pass and 4097 raise the error.
    if (!output || output->size() > maxOutBytes) RaiseError(ZELTRA_UNCOMPRESS);
    return std::move(*output);
}

// Returns nullopt when there is no filtered text to use, which differs from an empty string, the
// result of a filter that removed everything.
std::optional<std::string> TDataEngine::FilterTextIndexData(const ShortString& tableName,
                                                            const ShortString& fieldName,
                                                            std::string_view text) {
    if (!hooks_.TextIndexFilter) return std::nullopt;
    // The filter edits this copy, so changes made before it throws are dropped with it.
    std::string textToIndex(text);
    try {
        hooks_.TextIndexFilter(tableName, fieldName, textToIndex);
    } catch (...) {
        // A failing filter must not lose the text: it is indexed unfiltered.
        return std::nullopt;
    }
    return textToIndex;
}

bool TDataEngine::FilterTextIndexToken(const ShortString& tableName, const ShortString& fieldName,
                                       const ShortString& token) {
    if (!hooks_.TextIndexTokenFilter) return true;
    // Starts as true, so a hook that never touches include keeps the word.
    bool include = true;
    try {
        hooks_.TextIndexTokenFilter(tableName, fieldName, include, token);
    } catch (...) {
        // A failing filter must not lose the word.
        return true;
    }
    return include;
}

std::span<const uint8_t> TCustomFunctionCall::BlobValue(uint32_t handle) const {
    // Handles count from 1: with three BLOBs, handle 3 reads Blobs[2], while 0 and 4 raise the
    // error. Testing for 0 also keeps handle - 1 from wrapping around.
    if (handle == 0 || handle > Blobs.size()) GetDataEngine().RaiseError(ZELTRA_INVALIDBLOBHANDLE);
    return Blobs[handle - 1];
}

// Without a hook the result is NULL, just as when the hook returns no value. Exceptions from the
// hook reach the caller.
TCustomFunctionResult TDataEngine::DoCustomFunction(const TCustomFunctionCall& call) {
    if (!hooks_.CustomFunction) return std::nullopt;
    return hooks_.CustomFunction(call);
}

void TDataEngine::DoTrigger(uint8_t kind, const TRecordEvent& event) {
    if (!hooks_.Trigger) return;
    TEngineEventMark mark(event.Session);
    hooks_.Trigger(kind, event);
}

uint8_t TDataEngine::DoRecordError(uint8_t kind, const TRecordEvent& event, const std::exception& error) {
    // The default stands both without a hook and when the hook leaves action alone, so the
    // operation fails unless the hook chooses otherwise.
    uint8_t action = RECORDACTION_FAIL;
    if (!hooks_.RecordError) return action;
    TEngineEventMark mark(event.Session);
    hooks_.RecordError(kind, event, error, action);
    return action;
}

// Does nothing unless the engine is a server and the hook is set. Arguments are forwarded as
// references, so a hook can write to the caller's variables; callers must set those beforehand to
// the value wanted when no hook runs.
template <typename Hook, typename... Args>
void TDataEngine::CallServerHook(const Hook& hook, Args&&... args) {
    if (IsServer && hook) hook(std::forward<Args>(args)...);
}

void TDataEngine::DoServerStart() {
    CallServerHook(hooks_.ServerStart);
}

void TDataEngine::DoServerStop() {
    CallServerHook(hooks_.ServerStop);
}

void TDataEngine::DoServerLogEvent(const TServerLogRecord& logRecord) {
    // The hook gets its own copy: the server reuses its record.
    const TServerLogRecord copy = logRecord;
    CallServerHook(hooks_.ServerLogEvent, copy);
}

int32_t TDataEngine::DoServerLogCount() {
    int32_t logCount = 0;
    CallServerHook(hooks_.ServerLogCount, logCount);
    return logCount;
}

void TDataEngine::DoServerLogRecord(int32_t number, TServerLogRecord& logRecord) {
    // Clears what the caller's record held before, so without a hook it comes back all zeros.
    logRecord.fill(0);
    CallServerHook(hooks_.ServerLogRecord, number, logRecord);
}

TServerUserData TDataEngine::DoServerConnect(bool isEncrypted, const ShortString& connectAddress) {
    TServerUserData userData = nullptr;
    CallServerHook(hooks_.ServerConnect, isEncrypted, connectAddress, userData);
    return userData;
}

void TDataEngine::DoServerReconnect(bool isEncrypted, const ShortString& connectAddress,
                                    TServerUserData userData) {
    CallServerHook(hooks_.ServerReconnect, isEncrypted, connectAddress, userData);
}

void TDataEngine::DoServerLogin(const ShortString& userName, TServerUserData userData) {
    CallServerHook(hooks_.ServerLogin, userName, userData);
}

// Taken by reference, unlike in login and disconnect, so the logout hook can replace or null the
// caller's pointer.
void TDataEngine::DoServerLogout(TServerUserData& userData) {
    CallServerHook(hooks_.ServerLogout, userData);
}

void TDataEngine::DoServerDisconnect(TServerUserData userData, const ShortString& lastConnectAddress) {
    CallServerHook(hooks_.ServerDisconnect, userData, lastConnectAddress);
}

// completed keeps the caller's value when no hook runs.
void TDataEngine::DoServerScheduledEvent(const ShortString& eventName, bool& completed) {
    CallServerHook(hooks_.ServerScheduledEvent, eventName, completed);
}

void TDataEngine::DoServerProcedure(IEngineSession& session, const ShortString& procedureName,
                                    const TServerProcedureParams& input, TServerProcedureParams& output) {
    // Reset before the early return, so no results of an earlier call remain when no hook runs.
    // input and output must be different objects, or this would wipe the parameters.
    output = TServerProcedureParams{};
    // Tested here rather than through CallServerHook, so the session is marked only when a hook
    // will really run.
    if (!IsServer || !hooks_.ServerProcedure) return;
    TEngineEventMark mark(session);
    hooks_.ServerProcedure(session, procedureName, input, output);
}

}  // namespace zeltra
