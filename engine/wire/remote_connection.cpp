/*
 * Keeps one client session going across lost sockets. Connect opens a socket and gets the session
 * id that Reconnect later presents on a new one; Login follows Connect and starts the keep-alive.
 * Exchange carries a full request and reply, while SendPing sends from the ping thread. Both use
 * the buffers of client_, so they hold requestLock_, which is recursive because a reconnect inside
 * them locks it again. The ping flags have a lock of their own, so the timer's handler does not
 * wait for a running request.
 */
#include "engine/wire/remote_connection.h"

#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/wire/wire_cipher.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"

namespace zeltra {
namespace {

using TSteadyClock = std::chrono::steady_clock;

constexpr int kLoginTries = 3;
constexpr std::size_t kComputerNameLength = 15;

}  // namespace

uint32_t RemoteClientTag() {
    // A local static is initialized once even when several threads arrive together, so they all
    // get the same tag.
    static const uint32_t tag = [] {
        std::random_device random;
        return static_cast<uint32_t>(random());
    }();
    return tag;
}

std::string RemoteClientText() {
    char name[256] = {};
    // One byte is held back in the zeroed array, so a cut name still ends in a zero. Host
    // accounting-server-01 with process 4321 gives accounting-serv4321; if the call fails, the
    // process id stands alone.
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = 0;
    return std::string(name).substr(0, kComputerNameLength) + std::to_string(::getpid());
}

// The members are built in the order they are declared, so settings_ and remoteName_ are ready
// when client_ is given them. The handlers set here capture this, which ties them to this very
// object.
TRemoteConnection::TRemoteConnection(TDataEngine& engine, TRemoteSettings settings, TRemoteEvents events)
    : engine_(engine),
      settings_(std::move(settings)),
      events_(std::move(events)),
      remoteName_(settings_.Host.empty() ? settings_.Address : settings_.Host),
      client_(engine, TClientWireSettings{.RemoteTimeout = settings_.Timeout,
                                          .RemoteCompression = settings_.Compression,
                                          .RemoteEncryption = settings_.Encryption,
                                          .RemoteTrace = settings_.Trace,
                                          .MaxMessageSize = settings_.MaxMessageSize,
                                          .RemoteName = remoteName_}) {
    TTraceRecord& trace = client_.Settings().TraceTemplate;
    trace.RemoteHost = settings_.Host;
    trace.RemoteAddress = settings_.Address;
    trace.RemotePort = settings_.Port;
    trace.RemoteService = settings_.Service;
    trace.RemoteUser = settings_.User;
    client_.Events().Trace = events_.Trace;
    client_.Events().RemoteTimeout = events_.Timeout;
    client_.Events().Disconnect = [this] { Disconnect(); };
    client_.Events().Reconnect = [this] { ReconnectWithEvent(); };
    client_.Events().SendProgress = [this](int64_t bytes, int32_t percent) {
        if (!pingPending_ && events_.SendProgress) events_.SendProgress(bytes, percent);
    };
    client_.Events().ReceiveProgress = [this](int64_t bytes, int32_t percent) {
        if (!pingPending_ && events_.ReceiveProgress) events_.ReceiveProgress(bytes, percent);
    };
    pingTimer_.SetOnTimer([this](TThreadTimer*) { PingTimer(); });
}

void TRemoteConnection::SetTraceEvent(std::function<void(const TTraceRecord&)> trace) {
    // The lock makes a change wait for a running exchange. The handler is set in two places,
    // because Trace below uses events_ and the message layer uses its own.
    std::lock_guard guard(requestLock_);
    events_.Trace = trace;
    client_.Events().Trace = std::move(trace);
}

void TRemoteConnection::SetTimeoutEvent(std::function<void(bool& stayConnected)> timeout) {
    std::lock_guard guard(requestLock_);
    events_.Timeout = timeout;
    client_.Events().RemoteTimeout = std::move(timeout);
}

void TRemoteConnection::SetTimeout(uint16_t seconds) {
    std::lock_guard guard(requestLock_);
    settings_.Timeout = seconds;
    client_.Settings().RemoteTimeout = seconds;
}

void TRemoteConnection::SetCompression(uint8_t level) {
    std::lock_guard guard(requestLock_);
    settings_.Compression = level;
    client_.Settings().RemoteCompression = level;
}

void TRemoteConnection::SetTrace(bool value) {
    std::lock_guard guard(requestLock_);
    settings_.Trace = value;
    client_.Settings().RemoteTrace = value;
}

void TRemoteConnection::SetProgressEvents(std::function<void(int64_t bytes, int32_t percent)> send,
                                          std::function<void(int64_t bytes, int32_t percent)> receive,
                                          uint16_t percentStep) {
    std::lock_guard guard(requestLock_);
    // Only events_ needs these two, since the handlers given to client_ in the constructor look
    // them up there at each report.
    events_.SendProgress = std::move(send);
    events_.ReceiveProgress = std::move(receive);
    client_.Settings().ProgressPercentStep = percentStep;
}

TRemoteConnection::~TRemoteConnection() {
    // The ping thread must be gone first, or it could open the connection again after Disconnect.
    StopPing();
    Disconnect();
}

void TRemoteConnection::Trace(TTraceEventType event, int32_t duration) {
    if (!settings_.Trace || !events_.Trace) return;
    TTraceRecord record = client_.Settings().TraceTemplate;
    record.EventTime = rtl::Now();
    record.EventType = event;
    record.Duration = duration;
    record.Encrypted = settings_.Encryption;
    record.Compression = settings_.Compression;
    try {
        events_.Trace(record);
    } catch (...) {
        // A trace handler never breaks a connection.
    }
}

void TRemoteConnection::OpenSocket(TTraceEventType event) {
    const auto start = TSteadyClock::now();
    int error = 0;
    std::optional<TWireSocket> opened = ConnectWireSocket(remoteName_, settings_.Port, error);
    if (!opened) {
        // Clears what is left of an earlier socket, so a failed open leaves the connection plainly
        // disconnected before the error is raised.
        Disconnect();
        TDataEngine::SetPendingSocketError(error);
        engine_.RaiseError(ZELTRA_REMOTECONNECT, {.RemoteName = remoteName_});
    }
    socket_ = std::make_unique<TWireSocket>(std::move(*opened));
    client_.SetSocket(socket_.get());
    // This is set before the server has accepted the client. A refusal in ExchangeInClear takes it
    // back through Disconnect.
    connected_ = true;
    Trace(event, MillisecondsSince(start));
}

// The connect and reconnect exchanges: neither the request nor its reply is
// enciphered, and a request the reconnect interrupted stays pending.
TMessageReader TRemoteConnection::ExchangeInClear(uint16_t code,
                                                  const std::function<void(TMessageWriter&)>& params) {
    // The client gets this empty writer for the exchange, and the interrupted request waits in
    // pending. The destructor of restore swaps them back on return and on an exception alike, so
    // the caller can send its finished request again without rebuilding it.
    TMessageWriter pending(engine_);
    std::swap(pending, client_.Request());
    struct TRestore {
        TWireClient& Client;
        TMessageWriter& Pending;
        ~TRestore() {
            Client.SetConnectExchange(false);
            std::swap(Pending, Client.Request());
        }
    } restore{client_, pending};
    client_.SetConnectExchange(true);
    client_.ResetRequest(code);
    params(client_.Request());
    client_.FinishRequest();
    client_.SendRequest();
    uint16_t callbackType = 0;
    client_.ReceiveReply(callbackType);
    if (client_.ReplyCode() != 0) {
        // The code is read before Disconnect, so the error does not depend on what the client
        // keeps after its socket is gone.
        const uint16_t refused = client_.ReplyCode();
        Disconnect();
        engine_.RaiseError(refused, {.RemoteName = remoteName_, .UserName = settings_.User});
    }
    // The reader only views the reply's bytes, so they must be read before the next exchange.
    return client_.Reply();
}

void TRemoteConnection::Connect() {
    std::lock_guard guard(requestLock_);
    if (Connected()) return;
    stopAskingReconnect_ = false;
    sessionID_ = 0;
    OpenSocket(TTraceEventType::Connect);
    client_.SetWireKey(WireKeyOf(settings_.EncryptionPassword));
    // Version 0 stands for a server not yet known, until its reply has been read.
    client_.SetServerVersion(0);
    TMessageReader reply = ExchangeInClear(REQUEST_CONNECTPARAMS, [&](TMessageWriter& w) {
        w.WriteValue<int64_t>(kClientEngineVersion);
        w.WriteBool(settings_.Encryption);
        w.WriteText(RemoteClientText());
        w.WriteValue<uint32_t>(RemoteClientTag());
    });
    sessionID_ = reply.ReadValue<uint32_t>();
    const auto serverVersion = reply.ReadValue<int64_t>();
    // Servers below 42300 are taken to send no option: for 42200 the next parameter is already the
    // edition text, and reading an option here would consume it.
    serverOption_ = serverVersion >= 42300 ? reply.ReadValue<int32_t>() : 0;
    reply.ReadParam();  // the edition text
    // Set only after the whole reply was read, so a malformed one leaves the version at 0.
    client_.SetServerVersion(serverVersion);
}

void TRemoteConnection::Reconnect() {
    std::lock_guard guard(requestLock_);
    // Checked under the lock, because the ping thread or a request may have reopened the
    // connection while this call waited.
    if (Connected()) return;
    OpenSocket(TTraceEventType::Reconnect);
    ExchangeInClear(REQUEST_RECONNECT, [&](TMessageWriter& w) {
        w.WriteValue<int64_t>(kClientEngineVersion);
        // The id from Connect names the session to take back; the wire key and server version from
        // then stay in use.
        w.WriteValue<uint32_t>(sessionID_);
        w.WriteBool(settings_.Encryption);
        w.WriteText(RemoteClientText());
        w.WriteValue<uint32_t>(RemoteClientTag());
    });
}

void TRemoteConnection::ReconnectWithEvent() {
    // Set by an earlier refusal that also asked for no more questions. It holds until Connect
    // clears it.
    if (stopAskingReconnect_) throw rtl::EAbort("Operation aborted");
    if (events_.Reconnect) {
        bool continueAsking = true;
        bool stopAsking = stopAskingReconnect_;
        events_.Reconnect(continueAsking, stopAsking);
        stopAskingReconnect_ = stopAsking;
        if (!continueAsking) throw rtl::EAbort("Operation aborted");
        // Agreeing to go on clears the flag, so stopAsking lasts only when given together with a
        // refusal.
        stopAskingReconnect_ = false;
    }
    Reconnect();
}

void TRemoteConnection::Disconnect() {
    // The exchange lets only one call close and trace a connection, so calling Disconnect again is
    // harmless.
    if (connected_.exchange(false) && socket_) {
        const auto start = TSteadyClock::now();
        socket_->Close();
        Trace(TTraceEventType::Disconnect, MillisecondsSince(start));
    }
    // The client lets go of the socket before it is destroyed, so it is never left with a dangling
    // pointer.
    client_.SetSocket(nullptr);
    socket_.reset();
}

void TRemoteConnection::EnsureConnected(bool withQuestion) {
    if (Connected()) return;
    if (withQuestion)
        ReconnectWithEvent();
    else
        Reconnect();
}

void TRemoteConnection::Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params,
                                 const std::function<void(TMessageReader&)>& readReply,
                                 const std::function<void(uint16_t kind, TMessageReader&)>& onCallback) {
    std::lock_guard guard(requestLock_);
    // Declared after the guard and so destroyed before it: the buffers shrink while the lock is
    // still held, and after readReply has finished with the reply.
    struct TShrinkAfter {
        TWireClient& Client;
        ~TShrinkAfter() { Client.Shrink(); }
    } shrinkAfter{client_};
    // The connection comes first, so a reconnect has done its own exchange before this request is
    // built.
    EnsureConnected(true);
    client_.ResetRequest(code);
    if (params) params(client_.Request());
    client_.FinishRequest();
    uint16_t callbackType = 0;
    client_.ExchangeRequest(callbackType);
    // A callback is answered before the next reply is received. Without onCallback its fields are
    // passed over, but the loop still goes on to the real reply.
    while (client_.ReplyCode() == ZELTRA_REMOTECALLBACK) {
        if (onCallback) onCallback(callbackType, client_.Reply());
        client_.ReceiveReplyAfterCallback(callbackType);
    }
    // Errors are raised before readReply runs, so it can count on the parameters of a successful
    // reply.
    client_.CheckReplyError();
    if (readReply) readReply(client_.Reply());
}

// ---- Login and logout -----------------------------------------------------------------

uint16_t TRemoteConnection::SendLogin(const std::string& user, const std::string& password) {
    std::vector<uint8_t> block;
    // Each text is preceded by one length byte, so anything beyond 255 bytes is cut off.
    block.push_back(static_cast<uint8_t>(std::min<std::size_t>(user.size(), 255)));
    block.insert(block.end(), user.begin(), user.begin() + block[0]);
    const auto passwordLength = static_cast<uint8_t>(std::min<std::size_t>(password.size(), 255));
    block.push_back(passwordLength);
    block.insert(block.end(), password.begin(), password.begin() + passwordLength);
    // Rounds up to whole groups of 8 with zeros. User anna and password secret take 1 + 4 + 1 + 6
    // = 12 bytes, which become 16.
    block.resize((block.size() + 7) / 8 * 8);
    TWireCipher(engine_, WireKeyOf(settings_.EncryptionPassword)).EncryptBlock(block);
    client_.ResetRequest(REQUEST_LOGIN);
    client_.Request().WriteValue<int32_t>(static_cast<int32_t>(block.size()));
    client_.Request().WriteParam(block);
    client_.FinishRequest();
    client_.SendRequest();
    uint16_t callbackType = 0;
    client_.ReceiveReply(callbackType);
    // The code is returned and not raised, so that Login can decide whether to try again.
    return client_.ReplyCode();
}

void TRemoteConnection::Login() {
    std::lock_guard guard(requestLock_);
    std::string user = settings_.User;
    std::string password = settings_.Password;
    for (int tries = 1;; ++tries) {
        // An empty user or an empty password is enough to ask the handler for both.
        const bool given = !user.empty() && !password.empty();
        if (!given && !(events_.Login && events_.Login(user, password))) {
            Disconnect();
            engine_.RaiseError(ZELTRA_REMOTEINVLOGIN, {.RemoteName = remoteName_});
        }
        const uint16_t result = SendLogin(user, password);
        if (result == 0) break;
        // Only a refused login is tried again, and other codes end the connection at once.
        // Refusals 1 and 2 go round again, and the third raises.
        if (result != ZELTRA_REMOTEINVLOGIN || tries >= kLoginTries) {
            Disconnect();
            engine_.RaiseError(result, {.RemoteName = remoteName_, .UserName = user});
        }
        // Emptied so that the next round asks the handler and does not repeat the refused pair.
        // Without a handler that round ends in the error.
        user.clear();
        password.clear();
    }
    // The name that was accepted may have come from the handler, so the settings and the trace
    // records take it over only now.
    settings_.User = user;
    client_.Settings().TraceTemplate.RemoteUser = user;
    // Must come before StartPing, which does nothing while the user is not logged in.
    loggedIn_ = true;
    StartPing();
}

void TRemoteConnection::Logout() {
    if (!LoggedIn()) return;
    // Done before taking the lock: StopPing joins the ping thread, which may itself be waiting for
    // requestLock_, and holding it here would block both for good.
    StopPing();
    std::lock_guard guard(requestLock_);
    // The first attempt reconnects silently if it must; the second goes through the reconnect
    // handler. An exception from either, a refusal by the handler included, is swallowed.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            if (attempt == 1)
                EnsureConnected(false);
            else
                ReconnectWithEvent();
            client_.ResetRequest(REQUEST_LOGOUT);
            client_.FinishRequest();
            // No reply is read, since the connection is closed right after.
            client_.SendRequest();
            break;
        } catch (...) {
            // A logout that cannot be sent ends all the same.
        }
    }
    loggedIn_ = false;
    Disconnect();
}

void TRemoteConnection::SendSessionParams(const TRemoteSessionParams& params) {
    // The order and widths are the request's layout. The values take 1 + 1 + 1 + 2 + 1 + 2 = 8
    // bytes and their six lengths 24, so the payload is 32 bytes.
    Exchange(REQUEST_SESSIONPARAMS, [&](TMessageWriter& w) {
        w.WriteBool(params.ForceBufferFlush);
        w.WriteBool(params.StrictChangeDetection);
        w.WriteValue<uint8_t>(params.LockRetryCount);
        w.WriteValue<uint16_t>(params.LockWaitTime);
        w.WriteValue<uint8_t>(params.LockProtocol);
        w.WriteValue<uint16_t>(params.ProgressSteps);
    });
}

// ---- Keep-alive -------------------------------------------------------------------------

void TRemoteConnection::SetRemotePing(bool value) {
    if (value == settings_.Ping) return;
    // Before login only the setting changes; Login calls StartPing, which reads it then.
    settings_.Ping = value;
    if (value)
        StartPing();
    else
        StopPing();
}

void TRemoteConnection::SetRemotePingInterval(uint16_t seconds) {
    if (seconds == settings_.PingInterval) return;
    settings_.PingInterval = seconds;
    // StartPing leaves a running thread alone, so the old one must end for the new interval to
    // count. With pings switched off, StartPing does nothing.
    StopPing();
    StartPing();
}

void TRemoteConnection::StartPing() {
    if (!LoggedIn() || !settings_.Ping || pingThread_.joinable()) return;
    {
        std::lock_guard guard(pingLock_);
        // Left set by the last StopPing, this flag would end the new thread at once.
        pingStopping_ = false;
        pingWoken_ = false;
    }
    pingThread_ = std::thread([this] { PingLoop(); });
    // The timer takes milliseconds, so 60 seconds become 60,000.
    pingTimer_.SetInterval(settings_.PingInterval * 1000);
    pingTimer_.SetEnabled(true);
}

void TRemoteConnection::StopPing() {
    // The timer goes off first, so that it does not ask for new pings while the thread is ending.
    pingTimer_.SetEnabled(false);
    if (!pingThread_.joinable()) return;
    {
        std::lock_guard guard(pingLock_);
        // Set under the lock, so the change cannot slip in between the loop's check and its wait
        // and go unnoticed.
        pingStopping_ = true;
        pingWake_.notify_all();
    }
    // This waits for a ping being sent, which needs requestLock_, so the caller must not hold that
    // lock.
    pingThread_.join();
    // A tick whose ping was never sent leaves this true, and PingTimer would then drop every tick
    // after a restart.
    pingPending_ = false;
}

void TRemoteConnection::PingTimer() {
    // A tick that comes while the last ping is still unsent is dropped, so pings do not pile up
    // behind a long request.
    if (pingPending_.exchange(true)) return;
    std::lock_guard guard(pingLock_);
    pingWoken_ = true;
    pingWake_.notify_all();
}

void TRemoteConnection::PingLoop() {
    for (;;) {
        {
            std::unique_lock guard(pingLock_);
            // The condition catches a wake that came before the wait began and ignores spurious
            // ones.
            pingWake_.wait(guard, [&] { return pingWoken_ || pingStopping_; });
            if (pingStopping_) return;
            pingWoken_ = false;
        }
        // Sent without pingLock_, so the timer and StopPing can still set their flags while the
        // ping waits for a running request.
        SendPing();
        pingPending_ = false;
    }
}

void TRemoteConnection::SendPing() {
    std::lock_guard guard(requestLock_);
    try {
        EnsureConnected(false);
        client_.ResetRequest(REQUEST_PING);
        client_.FinishRequest();
        try {
            client_.SendRequest();
        } catch (...) {
            // Reconnect does nothing if the connection still counts as open. Otherwise its
            // exchange puts the finished ping back in the client, so it can be sent again as it
            // is.
            Reconnect();
            client_.SendRequest();
        }
    } catch (...) {
        // A ping that cannot go is given up; the next request reconnects.
    }
}

}  // namespace zeltra
