#pragma once
// One client connection of the server, served on a thread of its own: the
// connection loop, receiving and decoding requests, replies and error
// replies, and callbacks to the client in the middle of a request, with the
// requests the client sends while the server waits for the answer.
//
// Invariants:
// - A connection is closed, never answered, when a message is not the
//   engine's, announces a size out of bounds, or is not whole within
//   ConnectTimeout of its first byte; nothing is allocated before the size
//   is checked.
// - The first request of a connection and its reply are in clear; when the
//   client asked for encryption, everything after is enciphered with this
//   connection's own key schedule.
// - A callback keeps the interrupted request and its reply aside and puts
//   them back on every way out, so the handler goes on with its own.
// - While a callback waits, connect, reconnect, login and logout are
//   refused with 11308, a ping gets no reply, and any other request is served.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/server/server_log.h"
#include "engine/wire/callback_kinds.h"
#include "engine/wire/message_decoder.h"
#include "engine/wire/message_receiver.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_socket.h"
#include "platform/rtl/short_string.h"

namespace zeltra {

class IServerHost;
class TBaseSession;
class TWireCipher;

// The 11 bytes that end an accepted connect reply; the client drops them.
inline constexpr std::string_view kEditionTag = "ZELTRA 4.30";
// Clients from 4.23 on get this option value before the edition tag.
inline constexpr int32_t kServerOption = 2;
// A client that keeps guessing loses its connection at this refused login.
inline constexpr int kRefusedLoginsBeforeClose = 3;

struct TDataLostAnswer {
    bool Continue = false;
    bool StopAsking = false;
};

class TBaseThread {
public:
    TBaseThread(IServerHost& host, TWireSocket socket);
    virtual ~TBaseThread();
    TBaseThread(const TBaseThread&) = delete;
    TBaseThread& operator=(const TBaseThread&) = delete;

    // Asked when a connection has ended: true keeps the thread waiting for
    // another connection (the listener's thread cache), false ends it.
    using TKeepForReuse = std::function<bool(TBaseThread&)>;

    // Runs the connection loop on the thread's own system thread, then, as
    // long as keepForReuse wants it, the loop of each connection handed over
    // by Reuse. The owner calls Terminate and Join before it destroys a
    // derived thread, whose overrides the loop still calls until it ends.
    void Start(TKeepForReuse keepForReuse = nullptr);
    // Hands a new connection to a thread kept for reuse; false (and the
    // socket untouched) when the thread is not waiting for one.
    bool Reuse(TWireSocket& socket);
    // Ends the loop: the connection is closed, which wakes any wait.
    void Terminate();
    void Join();
    bool Terminated() const { return terminated_.load(); }
    // The connection loop has returned; Join does not wait any more.
    bool Finished() const { return finished_.load(); }

    // The connection loop; Start runs it.
    void ClientExecute();
    // Any thread may call it; errors are swallowed.
    void CloseConnection();
    bool Connected() const { return socket_.IsConnected(); }

    // ---- Connection state ----------------------------------------------------
    TBaseSession* Session() const { return session_; }
    void SetSession(TBaseSession* session) { session_ = session; }
    rtl::ShortString GetUserName() const;
    const rtl::ShortString& RemoteAddress() const { return remoteAddress_; }
    int64_t ClientVersion = 0;
    bool Encrypted = false;
    rtl::ShortString ClientIdentification;
    uint32_t ProcessID = 0;
    bool FirstMessage() const { return firstMessage_; }
    // Set by a handler when the connection must end after this reply.
    bool CloseAfterReply = false;

    // ---- The request ---------------------------------------------------------
    uint16_t RequestCode() const { return request_.Decoded.Header.Code; }
    TMessageReader& Params() { return request_.Reader; }

    // ---- The reply: the handler sets the code and the parameters -------------
    void BeginReply(uint16_t code = 0);
    TMessageWriter& Reply() { return reply_; }
    void FinishReply();
    bool SendReply();
    // Error replies replace whatever the handler had written.
    void SendErrorReply(const std::exception& error, const std::string* extraInfo = nullptr);
    void SendInvalidRequest();

    // ---- Callbacks (defaults when the client does not answer) ---------------
    bool PasswordCallback();
    // The message names the record, not the filter: a client answers with its
    // first callback filter, whichever of the cursor's filters asks.
    bool FilterCallback(std::span<const uint8_t> record, int32_t recordNo);
    void ProgressCallback(int16_t percent);
    // The answers: abort (default true).
    bool QueryProgressCallback(int16_t percent, bool abort);
    void SteppedProgressCallback(std::string_view text, int16_t percent);
    void LogMessageCallback(std::string_view text);
    TDataLostAnswer DataLostCallback(uint8_t cause, std::string_view text, bool continueAnswer,
                                     bool stopAsking);
    bool ProcedureProgressCallback(std::string_view status, int16_t percent, bool abort);
    // The action (default 0).
    uint8_t RecordErrorCallback(std::span<const uint8_t> record, std::span<const uint8_t> otherRecord,
                                int32_t errorCode, uint8_t errorKind, uint8_t extra,
                                const std::exception& error);

protected:
    virtual void InitConnection();
    virtual void DoneConnection();
    // The base answers every request with the invalid-request reply.
    virtual void DispatchRequest(uint16_t code, bool inCallback);

    IServerHost& Host() { return host_; }
    void LogError(std::string_view message);
    // An entry with this connection's fields; the user name is the session's
    // unless given.
    void Log(TLogKind kind, TLogCategory category, std::string_view message,
             const rtl::ShortString* userName = nullptr);
    // This connection's own key copy: the login block is enciphered with it.
    TWireCipher& KeyCopy() { return *keyCopy_; }

    // ---- What the dispatchers share ------------------------------------------
    // The thread must have a live session, and for CheckLoggedIn a logged-in
    // one; on failure they have answered with the invalid-request reply.
    bool CheckSession();
    bool CheckLoggedIn();
    // A refused connect, reconnect or login: a warning entry, then the code
    // without parameters.
    void Refuse(uint16_t code, TLogCategory category, std::string_view message,
                const rtl::ShortString* userName = nullptr);
    // The client's part of a connect request, or with sessionID of a
    // reconnect request, kept on the thread.
    void ReadClient(uint32_t* sessionID);
    // Only clients of major version 4 are served.
    bool ClientVersionSupported() const;
    // The reply to an accepted connect: the session's ID, the server's
    // version, the option value for clients from 4.23, the edition tag.
    void ReplyConnectAccepted(uint32_t sessionID);
    // A login request: the block's length and the block, or with
    // blockAloneAllowed the block alone (a block is never 4 bytes long, so
    // the two shapes cannot be confused). The block is deciphered with this
    // connection's key; false when the user name and password do not fit in
    // it, and nothing is read past its end.
    bool ReadLogin(bool blockAloneAllowed, rtl::ShortString& userName, rtl::ShortString& password);

private:
    // One received request: its bytes, its header and where reading stands.
    struct TRequestState {
        explicit TRequestState(TDataEngine& engine) : Receiver(engine) {}
        TMessageReceiver Receiver;
        TDecodedMessage Decoded;
        TMessageReader Reader;
    };

    TReceiveResult ReceiveRequest();
    void DecodeRequest();
    void ProcessRequest();
    // Serves one request received in a callback wait (answered in place).
    void ServeInCallback(uint16_t code);
    TReceiveResult WaitForCallbackResponse();
    // Sends a callback of the kind with the fields; with an answer reader,
    // waits and reads the answer. False when no answer came.
    bool Callback(TCallbackKind kind, const std::function<void(TMessageWriter&)>& writeFields,
                  const std::function<void(TMessageReader&)>& readAnswer);
    // The kinds 3, 6, 7 and 8 are not sent once the thread is ending.
    bool ShouldSkip(TCallbackKind kind) const;
    TWireCipher* ConnectionCipher();
    void LogEngineError(const std::exception& error, const std::string* extraInfo);
    void Shrink();

    // Serves connections until none is handed over any more.
    void Run(const TKeepForReuse& keepForReuse);

    IServerHost& host_;
    // Guards replacing the socket against closing it from another thread,
    // and the hand-over of the next connection.
    std::mutex socketLock_;
    std::condition_variable handedOver_;
    bool waitingForReuse_ = false;
    std::optional<TWireSocket> nextSocket_;
    TWireSocket socket_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    TBaseSession* session_ = nullptr;
    bool firstMessage_ = true;
    rtl::ShortString remoteAddress_;
    std::unique_ptr<TWireCipher> keyCopy_;
    uint8_t replyLevelAsked_ = 0;
    TRequestState request_;
    TMessageWriter reply_;
};

}  // namespace zeltra
