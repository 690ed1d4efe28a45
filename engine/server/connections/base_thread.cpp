/*
 * Serves one client connection at a time on its own system thread: receive a request, decode it,
 * let the virtual DispatchRequest fill the reply, send that reply, and repeat until the socket
 * closes or the thread is terminated. Requests and replies pass through two members, request_ and
 * reply_, so handlers, error replies and callbacks work on the same pair, and a callback swaps in
 * a fresh pair while it talks to the client. Between connections the thread may wait for another
 * socket, handed over under socketLock_. InitConnection must run before the first request, because
 * it resets the client's fields and makes the key copy used for decoding and framing.
 */
#include "engine/server/connections/base_thread.h"

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/raise_error.h"
#include "engine/server/connections/base_session.h"
#include "engine/server/server_host.h"
#include "engine/server/server_log.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/wire_cipher.h"
#include "engine/wire/wire_versions.h"
#include "platform/rtl/clock.h"

namespace zeltra {
namespace {

constexpr int64_t kSupportedMajorVersion = 4;
// Versions carry the major number in the ten thousands, so 42300 stands for 4.23 and 42300 / 10000
// gives 4, the supported major version.
constexpr int64_t kServerOptionVersion = 42300;

// Routine answers a client expects to get, not failures worth a log entry.
bool IsRoutineError(const std::exception& error) {
    auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&error);
    // An exception of another type is not routine, so it is logged.
    if (engineError == nullptr) return false;
    switch (engineError->ErrorCode) {
        case 8708:
        case 8709:
        case 8710:
        case 9729:
            return true;
        default:
            return false;
    }
}

// Requests that change what the connection is; never served inside another request.
bool IsConnectionRequest(uint16_t code) {
    return code == REQUEST_CONNECTPARAMS || code == REQUEST_RECONNECT || code == REQUEST_LOGIN ||
           code == REQUEST_LOGOUT;
}

}  // namespace

TBaseThread::TBaseThread(IServerHost& host, TWireSocket socket)
    : host_(host), socket_(std::move(socket)), request_(host.Engine()), reply_(host.Engine()) {}

TBaseThread::~TBaseThread() {
    // Terminate comes first because Join would otherwise wait for a client that may stay
    // connected. Join must follow, since destroying a std::thread that is still joinable ends the
    // process.
    Terminate();
    Join();
}

void TBaseThread::Start(TKeepForReuse keepForReuse) {
    thread_ = std::thread([this, keep = std::move(keepForReuse)] {
        Run(keep);
        // Set last, after Run has returned, so an owner that sees Finished can join with hardly a
        // wait.
        finished_ = true;
    });
}

void TBaseThread::Run(const TKeepForReuse& keepForReuse) {
    for (;;) {
        // Runs without socketLock_, so another thread can take the lock and close the socket under
        // a blocked receive.
        ClientExecute();
        // Kept and marked waiting under one lock: a thread its owner already
        // counts as waiting must take the next connection handed to it.
        std::unique_lock guard(socketLock_);
        // Terminated is tested before keepForReuse is asked, because asking may reserve a place
        // among the owner's waiting threads. The callback runs with socketLock_ held, so it must
        // not call Reuse, Terminate or CloseConnection on this thread: the mutex is not recursive
        // and the call would deadlock.
        if (!keepForReuse || Terminated() || !keepForReuse(*this)) return;
        waitingForReuse_ = true;
        // The predicate covers spurious wakeups and a socket or a termination that arrived before
        // the wait began.
        handedOver_.wait(guard, [&] { return nextSocket_.has_value() || Terminated(); });
        waitingForReuse_ = false;
        // Woken by Terminate with no socket handed over. If both came, the socket is still taken,
        // but ClientExecute returns at once and the test above then ends the loop.
        if (!nextSocket_) return;
        socket_ = std::move(*nextSocket_);
        nextSocket_.reset();
    }
}

bool TBaseThread::Reuse(TWireSocket& socket) {
    std::lock_guard guard(socketLock_);
    // nextSocket_ is tested too: until the woken thread gets the lock, waitingForReuse_ is still
    // true, and a second hand-over would overwrite the first socket.
    if (!waitingForReuse_ || nextSocket_ || Terminated()) return false;
    nextSocket_ = std::move(socket);
    handedOver_.notify_one();
    return true;
}

void TBaseThread::Terminate() {
    // The flag is set before the socket is closed, so a loop woken by the close already sees that
    // it must end.
    terminated_ = true;
    CloseConnection();
    // Taking the lock before notifying prevents a lost wakeup. Run holds it from testing its
    // predicate until it sleeps, so Run either sees terminated_ or is already waiting when the
    // notification comes.
    std::lock_guard guard(socketLock_);
    handedOver_.notify_all();
}

void TBaseThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TBaseThread::CloseConnection() {
    try {
        std::lock_guard guard(socketLock_);
        socket_.Close();
    } catch (...) {
        // Closing is the way out of every failure; it never fails itself.
    }
}

rtl::ShortString TBaseThread::GetUserName() const {
    return session_ != nullptr ? session_->UserName : rtl::ShortString();
}

// ---- Connection loop -----------------------------------------------------------

void TBaseThread::ClientExecute() {
    if (Terminated() || !socket_.IsConnected()) return;
    try {
        InitConnection();
        try {
            while (!Terminated() && socket_.IsConnected()) {
                TReceiveResult received;
                try {
                    received = ReceiveRequest();
                } catch (const std::exception& e) {
                    // A failure to receive, thrown or returned, ends the connection without a
                    // reply; closing the socket makes the loop condition false.
                    LogError("Internal error receiving request [" + std::string(e.what()) + "]");
                    received = TReceiveResult::Failed;
                }
                if (received != TReceiveResult::Received) {
                    CloseConnection();
                    continue;
                }
                try {
                    ProcessRequest();
                } catch (const std::exception& e) {
                    // An engine error that is not routine gives two entries, one here and one
                    // below; a routine one gives just the second. What reaches this point was not
                    // turned into a reply by the dispatcher, so the connection is closed.
                    LogEngineError(e, nullptr);
                    LogError("Internal error processing request [" + std::string(e.what()) + "]");
                    CloseConnection();
                }
            }
        } catch (...) {
            // Cleanup must also run when something escapes the loop; the exception then goes on to
            // the outer handler, which logs it and closes the socket.
            DoneConnection();
            throw;
        }
        DoneConnection();
    } catch (const std::exception& e) {
        LogError("Internal error [" + std::string(e.what()) + "]");
        CloseConnection();
    }
}

void TBaseThread::InitConnection() {
    firstMessage_ = true;
    session_ = nullptr;
    CloseAfterReply = false;
    remoteAddress_ = socket_.RemoteAddress();
    // A thread kept for reuse knows nothing yet of its new client.
    ClientVersion = 0;
    ClientIdentification = {};
    ProcessID = 0;
    Encrypted = false;
    // Made anew for each connection, so no cipher state is carried over from the previous client
    // of a reused thread.
    keyCopy_ = std::make_unique<TWireCipher>(host_.Engine(), host_.WireKey());
    replyLevelAsked_ = 0;
}

void TBaseThread::DoneConnection() {
    keyCopy_.reset();
    // Fresh objects replace the old ones, so a thread waiting for reuse does not hold on to the
    // last client's messages.
    request_ = TRequestState(host_.Engine());
    reply_ = TMessageWriter(host_.Engine());
    firstMessage_ = false;
    CloseAfterReply = false;
}

void TBaseThread::DispatchRequest(uint16_t, bool) {
    SendInvalidRequest();
}

// ---- Receiving and decoding ----------------------------------------------------

TReceiveResult TBaseThread::ReceiveRequest() {
    const TReceiveRules rules{
        .Wait = host_.ConnectTimeout(), .WholeWithinWait = true, .MaxMessageSize = host_.MaxMessageSize()};
    return request_.Receiver.Receive(socket_, rules);
}

TWireCipher* TBaseThread::ConnectionCipher() {
    // A null cipher means clear text. Encrypted is set while the connect request is being handled,
    // so firstMessage_ is what keeps the reply to that request in clear.
    return !firstMessage_ && Encrypted ? keyCopy_.get() : nullptr;
}

void TBaseThread::DecodeRequest() {
    request_.Decoded = DecodeMessage(host_.Engine(), request_.Receiver.Message(), ConnectionCipher(),
                                     host_.MaxMessageSize());
    // The reader is built from the received bytes and the decoded result, so it must come after
    // decoding and is replaced with each message.
    request_.Reader = ParamsOf(request_.Receiver.Message(), request_.Decoded);
    replyLevelAsked_ = request_.Decoded.Levels.Asked;
}

void TBaseThread::Shrink() {
    request_.Receiver.Shrink();
    reply_.Shrink();
}

void TBaseThread::ProcessRequest() {
    // A destructor does the shrinking so that it also happens on the early return and when
    // decoding or dispatching throws. It runs after SendReply, which still reads from the reply's
    // buffer.
    struct TShrinkAfter {
        TBaseThread& Thread;
        ~TShrinkAfter() { Thread.Shrink(); }
    } shrinkAfter{*this};
    DecodeRequest();
    const uint16_t code = RequestCode();
    DispatchRequest(code, false);
    if (Terminated() || !socket_.IsConnected()) return;
    // A ping skips the whole test, so neither a reply is sent nor CloseAfterReply looked at. For
    // other codes the reply goes out first and the connection is closed afterwards, or at once
    // when sending failed.
    if (code != REQUEST_PING && (!SendReply() || CloseAfterReply)) CloseConnection();
    // Cleared only after the reply was framed and sent; clearing it earlier would encipher the
    // first reply, which the client expects in clear.
    firstMessage_ = false;
}

// ---- Replies ---------------------------------------------------------------------

void TBaseThread::BeginReply(uint16_t code) {
    reply_.Begin(code);
}

void TBaseThread::FinishReply() {
    // The compression level is the one the client asked for in the message decoded last, and the
    // peer version is what ReadClient stored, or 0 before that.
    reply_.Finish(TFramingOptions{
        .Level = replyLevelAsked_, .PeerVersion = ClientVersion, .Cipher = ConnectionCipher()});
}

bool TBaseThread::SendReply() {
    try {
        std::span<const uint8_t> message = reply_.Message();
        std::size_t sent = 0;
        while (sent < message.size() && !Terminated() && socket_.IsConnected()) {
            // SendBuf may take less than it is offered, so the offset advances by what it reports.
            // With 10 bytes to send and 6 taken, the next call offers the remaining 4.
            const std::size_t done =
                socket_.SendBuf(message.data() + sent, std::min(message.size() - sent, kWireChunkSize));
            if (done == 0) break;
            sent += done;
        }
        // False when the loop stopped early, be it by a zero-byte send, a closed socket or
        // termination; the caller must then treat the stream as broken, as part of a message may
        // be out.
        return sent == message.size();
    } catch (...) {
        return false;
    }
}

// Builds the reply but does not put it on the wire; like any other reply, it is sent by
// ProcessRequest or ServeInCallback once the dispatcher returns.
void TBaseThread::SendErrorReply(const std::exception& error, const std::string* extraInfo) {
    LogEngineError(error, extraInfo);
    BeginReply(ErrorReplyCode(error));
    WriteErrorFields(reply_, ErrorFieldsOf(error, host_.Engine().TableDataExtension.view()), ClientVersion);
    FinishReply();
}

void TBaseThread::SendInvalidRequest() {
    BeginReply(ZELTRA_REMOTEINVREQUEST);
    WriteErrorFields(reply_, {}, ClientVersion);
    FinishReply();
}

// ---- What the dispatchers share -----------------------------------------------------

bool TBaseThread::CheckSession() {
    // The thread does not own its session, so a non-null pointer alone is not enough; IsValid must
    // confirm it before anything is read through it.
    if (session_ != nullptr && TSafeObject::IsValid(session_)) return true;
    SendInvalidRequest();
    return false;
}

// Call CheckSession first: session_ is dereferenced here without a test.
bool TBaseThread::CheckLoggedIn() {
    if (!session_->UserName.empty()) return true;
    SendInvalidRequest();
    return false;
}

void TBaseThread::Refuse(uint16_t code, TLogCategory category, std::string_view message,
                         const rtl::ShortString* userName) {
    Log(TLogKind::Warning, category, message, userName);
    BeginReply(code);
    FinishReply();
}

// The reads follow the order of the fields in the message, with the session ID second when
// present; changing their order would misread every later field.
void TBaseThread::ReadClient(uint32_t* sessionID) {
    ClientVersion = Params().ReadValue<int64_t>();
    if (sessionID != nullptr) *sessionID = Params().ReadValue<uint32_t>();
    Encrypted = Params().ReadBool();
    ClientIdentification = Params().ReadShortString();
    ProcessID = Params().ReadValue<uint32_t>();
}

bool TBaseThread::ClientVersionSupported() const {
    return ClientVersion / 10000 == kSupportedMajorVersion;
}

void TBaseThread::ReplyConnectAccepted(uint32_t sessionID) {
    BeginReply(0);
    reply_.WriteValue<uint32_t>(sessionID);
    reply_.WriteValue<int64_t>(kServerEngineVersion);
    // A client at 42299 goes straight from the server version to the edition tag, while one at
    // 42300 finds the option value between them.
    if (ClientVersion >= kServerOptionVersion) reply_.WriteValue<int32_t>(kServerOption);
    reply_.WriteText(kEditionTag);
    FinishReply();
}

bool TBaseThread::ReadLogin(bool blockAloneAllowed, rtl::ShortString& userName, rtl::ShortString& password) {
    std::span<const uint8_t> sent = Params().ReadParam();
    if (sent.size() == sizeof(int32_t)) {
        const auto blockLength = rtl::LoadLE<int32_t>(sent.data());
        sent = Params().ReadParam();
        // The announced length is clamped to what arrived: with 16 bytes received, 12 keeps 12,
        // 100 keeps 16, and -5 becomes 0, which leaves an empty block and makes the function
        // return false.
        sent = sent.first(std::min<std::size_t>(sent.size(), std::max(blockLength, 0)));
    } else if (!blockAloneAllowed) {
        // A wrong message shape raises an error, whereas a block whose contents do not fit returns
        // false, so callers must handle both.
        RaiseEngineError(ZELTRA_UNCOMPRESS);
    }
    std::vector<uint8_t> block(sent.begin(), sent.end());
    KeyCopy().DecryptBlock(block);
    std::size_t position = 0;
    // Each text is a length byte followed by that many bytes. For 3 'b' 'o' 'b' 2 'x' 'y', the
    // first call takes "bob" and moves position from 0 to 4, the second takes "xy" and ends at 7.
    // A length of 0 gives an empty text; a missing length byte fails.
    auto next = [&](rtl::ShortString& text) {
        if (position >= block.size()) return false;
        const std::size_t length = block[position++];
        // Compared with the bytes left rather than by adding to position; position is already past
        // the length byte and at most block.size(), so the subtraction cannot wrap.
        if (length > block.size() - position) return false;
        text = std::string_view(reinterpret_cast<const char*>(block.data() + position), length);
        position += length;
        return true;
    };
    return next(userName) && next(password);
}

// ---- Log ---------------------------------------------------------------------------

void TBaseThread::LogError(std::string_view message) {
    Log(TLogKind::Error, TLogCategory::RequestError, message);
}

void TBaseThread::Log(TLogKind kind, TLogCategory category, std::string_view message,
                      const rtl::ShortString* userName) {
    const rtl::ShortString sessionUser = GetUserName();
    // ThreadID is that of the calling system thread, and RequestCode is read from request_, so an
    // entry written during a callback carries the code of the inner message, not of the
    // interrupted request.
    host_.WriteLog(TLogEntry{.Kind = kind,
                             .Category = category,
                             .DateTime = rtl::Now(),
                             .Message = message,
                             .ClientVersion = ClientVersion,
                             .Address = remoteAddress_.view(),
                             .IsEncrypted = Encrypted,
                             .UserName = (userName != nullptr ? *userName : sessionUser).view(),
                             .RequestCode = RequestCode(),
                             .ThreadID = static_cast<uint32_t>(::gettid()),
                             .SessionID = session_ != nullptr ? session_->SessionID : 0});
}

void TBaseThread::LogEngineError(const std::exception& error, const std::string* extraInfo) {
    if (IsRoutineError(error)) return;
    std::string message = "Engine error [" + std::string(error.what()) + "]";
    if (extraInfo != nullptr) message += " Additional info [" + *extraInfo + "]";
    LogError(message);
}

// ---- Callbacks ---------------------------------------------------------------------

bool TBaseThread::ShouldSkip(TCallbackKind kind) const {
    switch (kind) {
        case TCallbackKind::QueryProgress:
        case TCallbackKind::DataLost:
        case TCallbackKind::ProcedureProgress:
        case TCallbackKind::RecordError:
            // The kinds not listed still go on to SendReply, whose loop stops at once when the
            // thread is terminated; if they expect an answer, Callback then closes the connection.
            return Terminated();
        default:
            return false;
    }
}

void TBaseThread::ServeInCallback(uint16_t code) {
    // The waiting handler still relies on its session and client fields, so requests that would
    // change them are refused here.
    if (IsConnectionRequest(code))
        SendInvalidRequest();
    else
        DispatchRequest(code, true);
    if (Terminated() || !socket_.IsConnected()) return;
    // CloseAfterReply is not tested here; set by a nested request, it takes effect in
    // ProcessRequest once the outer reply is sent.
    if (code != REQUEST_PING && !SendReply()) CloseConnection();
}

TReceiveResult TBaseThread::WaitForCallbackResponse() {
    while (!Terminated() && socket_.IsConnected()) {
        // Overwrites request_, which is why Callback must have set the interrupted request aside.
        // A served request may start a callback of its own; each level keeps its own saved pair.
        const TReceiveResult received = ReceiveRequest();
        if (received != TReceiveResult::Received) return received;
        try {
            DecodeRequest();
        } catch (const std::exception& e) {
            // The handler waiting gets its default; the connection is not to be trusted.
            LogError("Internal error receiving request [" + std::string(e.what()) + "]");
            CloseConnection();
            return TReceiveResult::Failed;
        }
        if (RequestCode() == REQUEST_CALLBACKRESPONSE) return TReceiveResult::Received;
        ServeInCallback(RequestCode());
    }
    return TReceiveResult::Failed;
}

bool TBaseThread::Callback(TCallbackKind kind, const std::function<void(TMessageWriter&)>& writeFields,
                           const std::function<void(TMessageReader&)>& readAnswer) {
    if (ShouldSkip(kind)) return false;
    // The interrupted request and its reply wait here and come back on every way out.
    TRequestState savedRequest(host_.Engine());
    TMessageWriter savedReply(host_.Engine());
    std::swap(savedRequest, request_);
    std::swap(savedReply, reply_);
    // Declared after the saved pair and so destroyed before it: the swap back happens while both
    // still exist, also when writing, waiting or reading the answer throws.
    struct TRestore {
        TBaseThread& Thread;
        TRequestState& Request;
        TMessageWriter& Reply;
        ~TRestore() {
            std::swap(Request, Thread.request_);
            std::swap(Reply, Thread.reply_);
        }
    } restore{*this, savedRequest, savedReply};

    BeginReply(ZELTRA_REMOTECALLBACK);
    reply_.WriteValue<uint16_t>(static_cast<uint16_t>(kind));
    if (writeFields) writeFields(reply_);
    FinishReply();
    const bool sent = SendReply();
    // Without an answer reader the callback is one-way: the handler goes on without waiting, and a
    // failed send is merely reported.
    if (!readAnswer) return sent;
    if (!sent) {
        CloseConnection();
        return false;
    }
    if (WaitForCallbackResponse() != TReceiveResult::Received) return false;
    // Must be read before returning, because the restore drops the answer message together with
    // its reader.
    readAnswer(Params());
    return true;
}

bool TBaseThread::PasswordCallback() {
    // Callback's result can be ignored here and in the functions below: the preset value stands
    // unless an answer is read.
    bool retry = false;
    Callback(TCallbackKind::Password, nullptr, [&](TMessageReader& answer) { retry = answer.ReadBool(); });
    return retry;
}

bool TBaseThread::FilterCallback(std::span<const uint8_t> record, int32_t recordNo) {
    // Without an answer the record is rejected.
    bool accepted = false;
    Callback(
        TCallbackKind::Filter,
        [&](TMessageWriter& fields) {
            fields.WriteParam(record);
            fields.WriteValue<int32_t>(recordNo);
        },
        [&](TMessageReader& answer) { accepted = answer.ReadBool(); });
    return accepted;
}

void TBaseThread::ProgressCallback(int16_t percent) {
    Callback(
        TCallbackKind::Progress, [&](TMessageWriter& fields) { fields.WriteValue<int16_t>(percent); },
        nullptr);
}

bool TBaseThread::QueryProgressCallback(int16_t percent, bool abort) {
    // Presetting true makes the work abort when the client is gone or the thread is ending.
    bool answer = true;
    Callback(
        TCallbackKind::QueryProgress,
        [&](TMessageWriter& fields) {
            fields.WriteValue<int16_t>(percent);
            fields.WriteBool(abort);
        },
        [&](TMessageReader& reader) { answer = reader.ReadBool(); });
    return answer;
}

void TBaseThread::SteppedProgressCallback(std::string_view text, int16_t percent) {
    Callback(
        TCallbackKind::SteppedProgress,
        [&](TMessageWriter& fields) {
            fields.WriteText(text);
            fields.WriteValue<int16_t>(percent);
        },
        nullptr);
}

void TBaseThread::LogMessageCallback(std::string_view text) {
    Callback(
        TCallbackKind::LogMessage, [&](TMessageWriter& fields) { fields.WriteText(text); }, nullptr);
}

TDataLostAnswer TBaseThread::DataLostCallback(uint8_t cause, std::string_view text, bool continueAnswer,
                                              bool stopAsking) {
    TDataLostAnswer answer;
    Callback(
        TCallbackKind::DataLost,
        [&](TMessageWriter& fields) {
            fields.WriteValue<uint8_t>(cause);
            fields.WriteText(text);
            fields.WriteBool(continueAnswer);
            fields.WriteBool(stopAsking);
        },
        [&](TMessageReader& reader) {
            // The two flags are read in the order the client sends them, so these lines must not
            // be swapped.
            answer.Continue = reader.ReadBool();
            answer.StopAsking = reader.ReadBool();
        });
    return answer;
}

bool TBaseThread::ProcedureProgressCallback(std::string_view status, int16_t percent, bool abort) {
    bool answer = true;
    Callback(
        TCallbackKind::ProcedureProgress,
        [&](TMessageWriter& fields) {
            fields.WriteText(status);
            fields.WriteValue<int16_t>(percent);
            fields.WriteBool(abort);
        },
        [&](TMessageReader& reader) { answer = reader.ReadBool(); });
    return answer;
}

uint8_t TBaseThread::RecordErrorCallback(std::span<const uint8_t> record,
                                         std::span<const uint8_t> otherRecord, int32_t errorCode,
                                         uint8_t errorKind, uint8_t extra, const std::exception& error) {
    uint8_t action = 0;
    Callback(
        TCallbackKind::RecordError,
        [&](TMessageWriter& fields) {
            fields.WriteParam(record);
            fields.WriteParam(otherRecord);
            fields.WriteValue<int32_t>(errorCode);
            fields.WriteValue<uint8_t>(errorKind);
            // Clients below this version do not get the byte; sent anyway, it would shift the
            // error fields that follow by one.
            if (ClientVersion >= wire_version::kRecordErrorExtraByte) fields.WriteValue<uint8_t>(extra);
            WriteErrorFields(fields, ErrorFieldsOf(error, host_.Engine().TableDataExtension.view()),
                             ClientVersion);
        },
        [&](TMessageReader& reader) { action = reader.ReadValue<uint8_t>(); });
    return action;
}

}  // namespace zeltra
