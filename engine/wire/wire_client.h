#pragma once
// The client's message layer: one request at a time is built, framed, sent
// and answered. While the server works on a request it may send callbacks;
// the reply loop answers the password (0) and procedure-progress (7) kinds
// itself with request 780 and hands every other kind to the caller, who
// serves it and calls ReceiveReply again.
//
// Invariants: the caller holds the session's request lock from ResetRequest
// to the last ReadReply; the finished request is kept until the next
// ResetRequest, so a reconnect can send it again; callback answers are built
// apart and never touch it. A failed exchange always disconnects first.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/wire/message_decoder.h"
#include "engine/wire/message_reader.h"
#include "engine/wire/message_receiver.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/trace_record.h"

namespace zeltra {

class TDataEngine;
class TWireCipher;
class TWireSocket;

struct TClientWireSettings {
    uint16_t RemoteTimeout = 300;  // seconds
    uint8_t RemoteCompression = 0;
    bool RemoteEncryption = false;
    bool RemoteTrace = false;
    uint32_t MaxMessageSize = kDefaultMaxMessageSize;
    // Progress is reported whenever the percent done grew by this much.
    uint16_t ProgressPercentStep = 100;
    // For error texts: the host, else the address.
    std::string RemoteName;
    // The session's part of every trace record (host, address, port, service, user).
    TTraceRecord TraceTemplate;
};

// What the session is asked or told. Unset members do nothing, but for
// RemoteTimeout (no handler: 11276) and Password (no handler: no retry).
struct TClientWireEvents {
    std::function<void(int64_t bytes, int32_t percent)> SendProgress;
    std::function<void(int64_t bytes, int32_t percent)> ReceiveProgress;
    // Exceptions of the trace handler are swallowed.
    std::function<void(const TTraceRecord&)> Trace;
    std::function<void(bool& stayConnected)> RemoteTimeout;
    std::function<bool()> Password;
    std::function<void(const rtl::ShortString& status, int16_t percent, bool& abort)> ProcedureProgress;
    // The session's disconnect; without one the socket is only closed.
    std::function<void()> Disconnect;
    // The session's reconnect with its question; raises when it fails.
    std::function<void()> Reconnect;
};

class TWireClient {
public:
    TWireClient(TDataEngine& engine, TClientWireSettings settings, TClientWireEvents events = {});
    ~TWireClient();
    TWireClient(const TWireClient&) = delete;
    TWireClient& operator=(const TWireClient&) = delete;

    TClientWireSettings& Settings() { return settings_; }
    TClientWireEvents& Events() { return events_; }
    // Not owned; null while disconnected.
    void SetSocket(TWireSocket* socket) { socket_ = socket; }
    // From the connect reply; 0 while unknown.
    void SetServerVersion(int64_t version) { serverVersion_ = version; }
    int64_t ServerVersion() const { return serverVersion_; }
    void SetWireKey(const TMD5Digest& key);
    // The connect and reconnect exchanges run in clear.
    void SetConnectExchange(bool running) { connectExchange_ = running; }

    // ---- The request ---------------------------------------------------------
    void ResetRequest(uint16_t code) { request_.Begin(code); }
    TMessageWriter& Request() { return request_; }
    void FinishRequest();
    // Raises 11276 after disconnecting when the message cannot be sent whole.
    void SendRequest();

    // ---- The reply -----------------------------------------------------------
    // The real reply, or a callback of a kind the loop does not answer (the
    // code is then 11284 and callbackType holds the kind).
    void ReceiveReply(uint16_t& callbackType);
    // SendRequest and ReceiveReply. A request the server cannot have got
    // (connection found closed, send cut short) is sent once more after the
    // Reconnect event; a reply lost after the whole request went out
    // reconnects and raises 11276, and a wait the time-out handler gave up
    // raises 11276 with the connection ended.
    void ExchangeRequest(uint16_t& callbackType);
    // After a callback the caller served: ReceiveReply, with a wait the
    // time-out handler gave up ending as in ExchangeRequest.
    void ReceiveReplyAfterCallback(uint16_t& callbackType);
    uint16_t ReplyCode() const { return reply_.Header.Code; }
    TMessageReader& Reply() { return replyReader_; }
    const std::vector<uint8_t>& ReplyMessage() const { return receiver_.Message(); }
    void CheckReplyError();
    [[noreturn]] void RaiseReplyError();

    // The answer (request 780) to a callback the caller serves: write its
    // parameters into the writer, then send it; the pending request stays.
    TMessageWriter& BeginCallbackAnswer();
    void SendCallbackAnswer();

    // Between requests: both buffers back to one step.
    void Shrink();

    // ---- Socket-level steps (also for the session's connect exchange) ---------
    bool SendMessage(std::span<const uint8_t> message, uint16_t code);
    TReceiveResult ReceiveMessage();

private:
    void DecodeReply();
    // The server has closed the connection, or there is none.
    bool FoundClosed() const;
    void DisconnectSession();
    [[noreturn]] void RaiseCommunicationLost();
    TFramingOptions Framing();
    // The cipher when the message is enciphered, else null; encryption
    // without a wire key is refused rather than sent in clear.
    TWireCipher* MessageCipher();
    void Trace(TTraceRecord record);

    TDataEngine& engine_;
    TClientWireSettings settings_;
    TClientWireEvents events_;
    TWireSocket* socket_ = nullptr;
    int64_t serverVersion_ = 0;
    bool connectExchange_ = false;
    std::unique_ptr<TWireCipher> cipher_;
    TMessageWriter request_;
    TMessageWriter answer_;
    TMessageReceiver receiver_;
    TDecodedMessage reply_;
    TMessageReader replyReader_;
};

}  // namespace zeltra
