#pragma once
// A test administration client: an encrypted connection to the admin
// server that speaks its requests over the wire library, with the client
// version it claims settable.
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/wire/error_fields.h"
#include "server/support/remote_client.h"

namespace zeltra::testing {

class TAdminClient {
public:
    TAdminClient(TDataEngine& engine, uint16_t adminPort, int64_t version = 43000, uint32_t tag = 4711)
        : remote_(engine, adminPort, tag), version_(version) {}

    TReply Connect(bool encrypted = true) { return remote_.Connect(version_, encrypted); }
    // The admin server's own one-parameter shape unless withLength.
    uint16_t Login(std::string_view user, std::string_view password, bool withLength = false) {
        return remote_.Login(user, password, withLength);
    }
    // Connected and logged in, or the test fails.
    void Open(std::string_view user, std::string_view password) {
        ASSERT_EQ(Connect().Code, 0);
        ASSERT_EQ(Login(user, password), 0);
    }
    TReply Request(uint16_t code, const std::function<void(TMessageWriter&)>& params = nullptr) {
        return remote_.Exchange(code, params);
    }
    // A request with text parameters only.
    TReply Request(uint16_t code, std::initializer_list<std::string_view> texts) {
        return Request(code, [&](TMessageWriter& w) {
            for (std::string_view text : texts) w.WriteText(text);
        });
    }
    uint16_t AddUser(std::string_view name, std::string_view password, bool administrator,
                     uint16_t maxConnections = 100) {
        return Request(REQUEST_ADDUSER,
                       [&](TMessageWriter& w) {
                           w.WriteText(name);
                           w.WriteText(password);
                           w.WriteText("");
                           w.WriteBool(administrator);
                           if (version_ >= 40900) w.WriteValue<uint16_t>(maxConnections);
                       })
            .Code;
    }
    uint16_t SetRights(uint16_t code, std::string_view owner, std::string_view user, uint32_t rights) {
        return Request(code,
                       [&](TMessageWriter& w) {
                           w.WriteText(owner);
                           w.WriteText(user);
                           w.WriteValue<uint32_t>(rights);
                       })
            .Code;
    }
    // The message the client makes of a refused request's error fields.
    static std::string ErrorMessage(TReply& reply) {
        TEngineLastError error{.ErrorCode = reply.Code,
                               .Context = ErrorContextOf(ReadErrorFields(reply.Params, 43000), "127.0.0.1")};
        return FormatErrorMessage(reply.Code, error);
    }
    static std::vector<std::string> ReadList(TMessageReader& reader) {
        std::vector<std::string> texts(static_cast<std::size_t>(reader.ReadValue<int32_t>()));
        for (std::string& text : texts) text = reader.ReadText();
        return texts;
    }
    bool ClosedByServer() { return remote_.ClosedByServer(); }
    void Drop() { remote_.Drop(); }
    uint32_t SessionID() const { return remote_.SessionID; }
    TRemote& Remote() { return remote_; }

private:
    TRemote remote_;
    int64_t version_;
};

}  // namespace zeltra::testing
