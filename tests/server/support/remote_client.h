#pragma once
// A client connection to the server that speaks the connection's requests
// by hand: connect, reconnect, login and any other request.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/wire/message_reader.h"
#include "engine/wire/wire_cipher.h"
#include "engine/wire/wire_client.h"
#include "engine/wire/wire_socket.h"

namespace zeltra::testing {

// The wire password of the test servers.
inline constexpr const char* kWirePassword = "wire secret";

struct TReply {
    uint16_t Code = 0;
    TMessageReader Params;
};

// Frames and sends one request; params, when given, writes its parameters.
inline void SendRequest(TWireClient& client, uint16_t code,
                        const std::function<void(TMessageWriter&)>& params = nullptr) {
    client.ResetRequest(code);
    if (params) params(client.Request());
    client.FinishRequest();
    client.SendRequest();
}

// One client connection speaking the requests of the connection by hand.
class TRemote {
public:
    TRemote(TDataEngine& engine, uint16_t port, uint32_t tag = 4711, std::string identification = "HOST12345")
        : TRemote(engine, ConnectTo(port), tag, std::move(identification)) {}

    // Over a connection made otherwise (a socket pair to a connection thread).
    TRemote(TDataEngine& engine, TWireSocket socket, uint32_t tag = 4711,
            std::string identification = "HOST12345")
        : engine_(engine),
          socket_(std::move(socket)),
          client_(engine, TClientWireSettings{.RemoteTimeout = 60, .RemoteName = "127.0.0.1"}),
          tag_(tag),
          identification_(std::move(identification)) {
        client_.SetSocket(&socket_);
        client_.SetWireKey(WireKeyOf(kWirePassword));
    }

    TReply Connect(int64_t version = 43000, bool encrypted = false) {
        client_.Settings().RemoteEncryption = encrypted;
        client_.SetConnectExchange(true);
        TReply reply = Exchange(REQUEST_CONNECTPARAMS, [&](TMessageWriter& w) {
            w.WriteValue<int64_t>(version);
            w.WriteBool(encrypted);
            w.WriteText(identification_);
            w.WriteValue<uint32_t>(tag_);
        });
        client_.SetConnectExchange(false);
        client_.SetServerVersion(43000);
        if (reply.Code == 0) SessionID = reply.Params.ReadValue<uint32_t>();
        return reply;
    }

    TReply Reconnect(uint32_t sessionID, bool encrypted = false) {
        client_.Settings().RemoteEncryption = encrypted;
        client_.SetConnectExchange(true);
        TReply reply = Exchange(REQUEST_RECONNECT, [&](TMessageWriter& w) {
            w.WriteValue<int64_t>(43000);
            w.WriteValue<uint32_t>(sessionID);
            w.WriteBool(encrypted);
            w.WriteText(identification_);
            w.WriteValue<uint32_t>(tag_);
        });
        client_.SetConnectExchange(false);
        client_.SetServerVersion(43000);
        return reply;
    }

    // withLength: the block's length first, as the main server reads it;
    // else the block alone, the admin server's own shape.
    uint16_t Login(std::string_view user, std::string_view password, bool withLength = true) {
        const std::string plain = static_cast<char>(user.size()) + std::string(user) +
                                  static_cast<char>(password.size()) + std::string(password);
        std::vector<uint8_t> block(plain.begin(), plain.end());
        block.resize((block.size() + 7) / 8 * 8);
        TWireCipher(engine_, WireKeyOf(kWirePassword)).EncryptBlock(block);
        return Exchange(REQUEST_LOGIN,
                        [&](TMessageWriter& w) {
                            if (withLength) w.WriteValue<int32_t>(static_cast<int32_t>(block.size()));
                            w.WriteParam(block);
                        })
            .Code;
    }

    TReply Exchange(uint16_t code, const std::function<void(TMessageWriter&)>& params = nullptr) {
        SendRequest(client_, code, params);
        if (code == REQUEST_PING || code == REQUEST_LOGOUT) return {};
        uint16_t callbackType = 0;
        client_.ReceiveReply(callbackType);
        return TReply{client_.ReplyCode(), client_.Reply()};
    }

    // The server closed the connection without sending anything more.
    bool ClosedByServer() {
        if (!socket_.WaitForData(std::chrono::seconds(60))) return false;
        uint8_t byte = 0;
        return socket_.ReceiveBuf(&byte, 1) == 0;
    }

    // Bytes as they stand, for messages no client would build; false when
    // the connection is gone before the last.
    bool SendBytes(std::span<const uint8_t> bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const std::size_t done = socket_.SendBuf(bytes.data() + sent, bytes.size() - sent);
            if (done == 0) return false;
            sent += done;
        }
        return true;
    }
    // The reply to such bytes: its code, or none when the server closed the
    // connection instead. A server that does neither within the client's
    // wait raises, so that a wait is never taken for a close.
    std::optional<uint16_t> SendRaw(std::span<const uint8_t> bytes) {
        auto& onTimeout = client_.Events().RemoteTimeout;
        const auto kept = std::exchange(onTimeout, [](bool&) {
            throw std::runtime_error("the server neither answered nor closed the connection");
        });
        struct TRestore {
            std::function<void(bool&)>& Handler;
            std::function<void(bool&)> Kept;
            ~TRestore() { Handler = std::move(Kept); }
        } restore{onTimeout, kept};
        try {
            if (!SendBytes(bytes)) return std::nullopt;
            uint16_t callbackType = 0;
            client_.ReceiveReply(callbackType);
            return client_.ReplyCode();
        } catch (const EZELTRAEngineError& e) {
            if (e.ErrorCode != ZELTRA_REMOTECOMMLOST) throw;
            return std::nullopt;
        }
    }

    void Drop() { socket_.Close(); }
    // For a test's handlers of the callbacks the client answers itself.
    TWireClient& Client() { return client_; }

    uint32_t SessionID = 0;

private:
    static TWireSocket ConnectTo(uint16_t port) {
        int error = 0;
        std::optional<TWireSocket> socket = ConnectWireSocket("127.0.0.1", port, error);
        if (!socket) throw std::runtime_error("cannot connect to the server");
        return std::move(*socket);
    }

    TDataEngine& engine_;
    TWireSocket socket_;
    TWireClient client_;
    uint32_t tag_;
    std::string identification_;
};

}  // namespace zeltra::testing
