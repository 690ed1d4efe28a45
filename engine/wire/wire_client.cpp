/*
 * Runs the client's half of a request and reply exchange over one socket. ExchangeRequest sends
 * the finished request, then ReceiveReply loops on ReceiveMessage, which takes in one message,
 * decodes it and leaves reply_ and replyReader_ describing it. Password and progress callbacks are
 * answered inside that loop from answer_, so request_ keeps its bytes. The socket-level steps
 * report failure by return value; the steps above them disconnect first and then raise. A request
 * must be begun, written and finished before it is sent, and a reply must be read before the next
 * message replaces it.
 */
#include "engine/wire/wire_client.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/callback_kinds.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/percent_steps.h"
#include "engine/wire/wire_cipher.h"
#include "engine/wire/wire_socket.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using TSteadyClock = std::chrono::steady_clock;

}  // namespace

TWireClient::TWireClient(TDataEngine& engine, TClientWireSettings settings, TClientWireEvents events)
    : engine_(engine),
      settings_(std::move(settings)),
      events_(std::move(events)),
      request_(engine),
      answer_(engine),
      receiver_(engine) {}

TWireClient::~TWireClient() = default;

void TWireClient::SetWireKey(const TMD5Digest& key) {
    cipher_ = std::make_unique<TWireCipher>(engine_, key);
}

// connectExchange_ overrides the setting, so the same client can talk in clear while it connects
// and encipher afterwards. Framing and decoding both ask here, so the two directions follow one
// rule.
TWireCipher* TWireClient::MessageCipher() {
    if (!settings_.RemoteEncryption || connectExchange_) return nullptr;
    if (cipher_ == nullptr) throw std::logic_error("wire encryption without a wire key");
    return cipher_.get();
}

TFramingOptions TWireClient::Framing() {
    return TFramingOptions{
        .Level = settings_.RemoteCompression, .PeerVersion = serverVersion_, .Cipher = MessageCipher()};
}

void TWireClient::FinishRequest() {
    request_.Finish(Framing());
}

void TWireClient::Trace(TTraceRecord record) {
    if (!settings_.RemoteTrace || !events_.Trace) return;
    record.EventTime = rtl::Now();
    record.Encrypted = settings_.RemoteEncryption;
    record.Compression = settings_.RemoteCompression;
    try {
        events_.Trace(record);
    } catch (...) {
        // A trace handler never breaks an exchange.
    }
}

// Gives true only when the whole message went out. Exceptions raised on the way become false, so
// the caller decides whether that means a resend or a lost connection.
bool TWireClient::SendMessage(std::span<const uint8_t> message, uint16_t code) {
    try {
        const auto start = TSteadyClock::now();
        TPercentSteps progress(events_.SendProgress, settings_.ProgressPercentStep);
        progress.Start();
        std::size_t sent = 0;
        while (socket_ != nullptr && socket_->IsConnected() && sent < message.size()) {
            // A 150,000-byte message goes out as 65,536, 65,536 and 18,928 bytes when each call
            // takes its whole piece; after a shorter send the next piece starts where that one
            // stopped.
            const std::size_t piece = std::min(message.size() - sent, kWireChunkSize);
            const std::size_t done = socket_->SendBuf(message.data() + sent, piece);
            // Zero bytes taken counts as a stop; without this the loop could spin for ever on a
            // socket that still says it is connected.
            if (done == 0) break;
            sent += done;
            progress.Advance(static_cast<int64_t>(sent), static_cast<int64_t>(message.size()));
        }
        if (sent < message.size()) return false;
        progress.Finish(static_cast<int64_t>(message.size()));
        TTraceRecord record = settings_.TraceTemplate;
        record.EventType = TTraceEventType::Request;
        record.Duration = MillisecondsSince(start);
        record.RequestCode = code;
        record.RequestName = engine_.GetRequestName(code);
        record.RequestSize = static_cast<int32_t>(message.size());
        Trace(record);
        return true;
    } catch (...) {
        return false;
    }
}

void TWireClient::SendRequest() {
    if (!SendMessage(request_.Message(), request_.Code())) RaiseCommunicationLost();
}

// A time-out or failure is returned as it came, before decoding, so reply_ still describes the
// message before it. An exception, such as one from decoding, resets the receiver and comes back
// as Failed.
TReceiveResult TWireClient::ReceiveMessage() {
    if (socket_ == nullptr) return TReceiveResult::Failed;
    try {
        const auto start = TSteadyClock::now();
        TPercentSteps progress(events_.ReceiveProgress, settings_.ProgressPercentStep);
        const TReceiveRules rules{.Wait = std::chrono::seconds(settings_.RemoteTimeout),
                                  .MaxMessageSize = settings_.MaxMessageSize,
                                  .Progress = [&progress](std::size_t received, std::size_t total) {
                                      if (total == 0)
                                          progress.Start();
                                      else
                                          progress.Advance(static_cast<int64_t>(received),
                                                           static_cast<int64_t>(total));
                                  }};
        const TReceiveResult result = receiver_.Receive(*socket_, rules);
        if (result != TReceiveResult::Received) return result;
        progress.Finish(static_cast<int64_t>(receiver_.Message().size()));
        DecodeReply();
        TTraceRecord record = settings_.TraceTemplate;
        record.EventType = TTraceEventType::Reply;
        record.Duration = MillisecondsSince(start);
        record.ReplyCode = reply_.Header.Code;
        record.ReplyName = engine_.GetErrorName(reply_.Header.Code);
        record.ReplySize = reply_.Header.Total;
        Trace(record);
        return TReceiveResult::Received;
    } catch (...) {
        receiver_.Reset();
        return TReceiveResult::Failed;
    }
}

void TWireClient::DecodeReply() {
    reply_ = DecodeMessage(engine_, receiver_.Message(), MessageCipher(), settings_.MaxMessageSize);
    replyReader_ = ParamsOf(receiver_.Message(), reply_);
}

void TWireClient::DisconnectSession() {
    if (events_.Disconnect)
        events_.Disconnect();
    else if (socket_ != nullptr)
        socket_->Close();
    receiver_.Reset();
}

void TWireClient::RaiseCommunicationLost() {
    DisconnectSession();
    engine_.RaiseError(ZELTRA_REMOTECOMMLOST, {.RemoteName = settings_.RemoteName});
}

TMessageWriter& TWireClient::BeginCallbackAnswer() {
    answer_.Begin(REQUEST_CALLBACKRESPONSE);
    return answer_;
}

void TWireClient::SendCallbackAnswer() {
    answer_.Finish(Framing());
    if (!SendMessage(answer_.Message(), REQUEST_CALLBACKRESPONSE)) RaiseCommunicationLost();
}

// Leaves callbackType alone on an ordinary reply, so its value means something only when ReplyCode
// says a callback arrived. Answered callbacks go round the loop, however many come, until a real
// reply, a kind not served here or an error ends it.
void TWireClient::ReceiveReply(uint16_t& callbackType) {
    for (;;) {
        const TReceiveResult result = ReceiveMessage();
        if (result == TReceiveResult::TimedOut) {
            if (!events_.RemoteTimeout) RaiseCommunicationLost();
            // False to begin with, so a handler that sets nothing ends the connection; true goes
            // back to waiting.
            bool stayConnected = false;
            events_.RemoteTimeout(stayConnected);
            if (!stayConnected) {
                DisconnectSession();
                // EAbort marks a wait given up by choice; ExchangeRequest and
                // ReceiveReplyAfterCallback catch it and raise a lost connection instead.
                throw rtl::EAbort("Operation aborted");
            }
            continue;
        }
        if (result == TReceiveResult::Failed) RaiseCommunicationLost();
        if (ReplyCode() != ZELTRA_REMOTECALLBACK) return;
        callbackType = replyReader_.ReadValue<uint16_t>();
        const auto kind = static_cast<TCallbackKind>(callbackType);
        if (kind == TCallbackKind::Password) {
            BeginCallbackAnswer().WriteBool(events_.Password ? events_.Password() : false);
            SendCallbackAnswer();
        } else if (kind == TCallbackKind::ProcedureProgress) {
            const rtl::ShortString status = replyReader_.ReadShortString();
            const auto percent = replyReader_.ReadValue<int16_t>();
            // The server's own flag is the starting value, and goes back unchanged when there is
            // no handler or the handler leaves it alone.
            bool abort = replyReader_.ReadBool();
            if (events_.ProcedureProgress) events_.ProcedureProgress(status, percent, abort);
            BeginCallbackAnswer().WriteBool(abort);
            SendCallbackAnswer();
        } else {
            // Only the kind has been read so far: the caller takes any further parameters from
            // replyReader_.
            return;
        }
    }
}

void TWireClient::ReceiveReplyAfterCallback(uint16_t& callbackType) {
    try {
        ReceiveReply(callbackType);
    } catch (const rtl::EAbort&) {
        // The user's "no" ended the connection in the middle of the request:
        // the caller learns it as a lost connection, not as a silent cancel.
        RaiseCommunicationLost();
    }
}

bool TWireClient::FoundClosed() const {
    // Between exchanges nothing is due from the server: readable means it closed.
    return socket_ == nullptr || !socket_->IsConnected() ||
           socket_->WaitForData(std::chrono::milliseconds(0));
}

void TWireClient::ExchangeRequest(uint16_t& callbackType) {
    // A request is sent again only when the server provably did not get it:
    // the connection was closed before the first byte, or the send stopped
    // before the last (the server drops a message it has not got whole).
    for (bool resent = false;; resent = true) {
        const bool sent = !FoundClosed() && SendMessage(request_.Message(), request_.Code());
        if (!sent) {
            // Two passes at most: the first failure reconnects and goes round with resent true,
            // the second raises. Without a Reconnect handler the first failure raises at once.
            if (resent || !events_.Reconnect) RaiseCommunicationLost();
            DisconnectSession();
            events_.Reconnect();
            continue;
        }
        try {
            ReceiveReply(callbackType);
            return;
        } catch (const rtl::EAbort&) {
            // This clause stands ahead of the general one so that a wait the user gave up is not
            // followed by a reconnect. What is raised here leaves the function; the clause below
            // does not see it.
            RaiseCommunicationLost();
        } catch (const std::exception&) {
            // The server may have run the request: the session is taken back
            // for the next one, and the caller decides whether to retry.
            if (events_.Reconnect) {
                try {
                    events_.Reconnect();
                } catch (...) {
                    // The next request reconnects again.
                }
            }
            // Rethrows the receive error, not a reconnect failure, which the inner catch has
            // already ended.
            throw;
        }
    }
}

void TWireClient::CheckReplyError() {
    if (ReplyCode() != 0) RaiseReplyError();
}

// The error fields are taken from replyReader_, so the reply's parameters must still be unread
// when this is called.
void TWireClient::RaiseReplyError() {
    const uint16_t code = ReplyCode();
    const TWireErrorFields fields = ReadErrorFields(replyReader_, serverVersion_);
    engine_.RaiseError(code, ErrorContextOf(fields, settings_.RemoteName));
}

void TWireClient::Shrink() {
    request_.Shrink();
    answer_.Shrink();
    receiver_.Shrink();
}

}  // namespace zeltra
