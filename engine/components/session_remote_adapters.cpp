// The adapters between a remote core session's callbacks and the session
// component's events. Each calls its event only when one is assigned at the
// moment of the call, so a handler set or cleared while the session runs
// takes effect at once; without one the core goes on as with no handler,
// but for the time-out: the adapter counts as an answer, so an unassigned
// OnRemoteTimeout gives up the wait.
#include <string>

#include "engine/components/session_component.h"

namespace zeltra {

void TZELTRASession::InstallRemoteAdapters() {
    core_->SetRemoteSendProgressEvent([this](int64_t bytes, int32_t percent) {
        if (OnRemoteSendProgress)
            OnRemoteSendProgress(*this, static_cast<int32_t>(bytes), static_cast<uint16_t>(percent));
    });
    core_->SetRemoteReceiveProgressEvent([this](int64_t bytes, int32_t percent) {
        if (OnRemoteReceiveProgress)
            OnRemoteReceiveProgress(*this, static_cast<int32_t>(bytes), static_cast<uint16_t>(percent));
    });
    core_->SetRemoteTraceEvent([this](const TTraceRecord& record) {
        if (OnRemoteTrace) OnRemoteTrace(*this, record);
    });
    core_->SetRemoteTimeoutEvent([this](bool& stayConnected) {
        if (OnRemoteTimeout) OnRemoteTimeout(*this, stayConnected);
    });
    core_->SetRemoteReconnectEvent([this](bool& continueReconnect, bool& stopAsking) {
        if (OnRemoteReconnect) OnRemoteReconnect(*this, continueReconnect, stopAsking);
    });
    core_->SetProcedureProgressCallback(
        {.Code = [this](void*, const rtl::ShortString& status, int16_t percent, bool& abort) {
            if (OnRemoteProcedureProgress)
                OnRemoteProcedureProgress(*this, status.str(), static_cast<uint16_t>(percent), abort);
        }});
}

void TZELTRASession::ClearRemoteAdapters() {
    core_->SetRemoteSendProgressEvent(nullptr);
    core_->SetRemoteReceiveProgressEvent(nullptr);
    core_->SetRemoteTraceEvent(nullptr);
    core_->SetRemoteTimeoutEvent(nullptr);
    core_->SetRemoteReconnectEvent(nullptr);
    core_->SetProcedureProgressCallback({});
}

}  // namespace zeltra
