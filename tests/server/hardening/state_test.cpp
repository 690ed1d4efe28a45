// Requests out of their turn, sent to the server program: every code before
// connect and before login, a second connect, reconnect and login, a
// callback answer with no callback asked, and the connection requests while
// the server waits for a callback answer. Each gets 11308 and changes
// nothing; the connection goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

// Every code the server knows, and a few it does not.
std::vector<uint16_t> AllCodes() {
    std::vector<uint16_t> codes{2, 1399, 9999, 65535};
    // The range has to grow if a request gets a code above 1400, or the tests below would pass
    // without trying it. The codes put in by hand stay in the list whether or not they have a
    // name.
    for (uint16_t code = 0; code <= 1400; ++code)
        if (!RequestName(code).empty()) codes.push_back(code);
    return codes;
}

bool IsOneOf(uint16_t code, std::initializer_list<uint16_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST_F(HardenedServer, RequestsOutOfTurnGet11308AndChangeNothing) {
    // This connection is left in the middle of a message for the whole test, so the rest also
    // shows that the server works on beside it.
    const auto stalled = Stalled(mainPort);
    {
        SCOPED_TRACE("before connect");
        TRemote remote(clientEngine, mainPort);
        for (const uint16_t code : AllCodes()) {
            // These four are left out because they are not refused as out of turn on a new
            // connection.
            if (IsOneOf(code, {REQUEST_CONNECTPARAMS, REQUEST_PING, REQUEST_RECONNECT, REQUEST_LOGOUT}))
                continue;
            // The same connection carries the whole list, so a refusal that closed it would make
            // the next code fail.
            const TOutcome outcome = remote.SendRaw(Framed(code, nullptr));
            EXPECT_EQ(outcome, ZELTRA_REMOTEINVREQUEST) << "code " << code << ": " << Describe(outcome);
        }
        EXPECT_EQ(remote.Connect().Code, 0) << "the connection is as new";
    }
    {
        SCOPED_TRACE("before login");
        const auto remote = Connected("");
        for (const uint16_t code : AllCodes()) {
            // The connect and reconnect codes are not left out here: the loop sends them with an
            // empty body, and the calls after it send them complete.
            if (IsOneOf(code, {REQUEST_PING, REQUEST_LOGIN, REQUEST_LOGOUT})) continue;
            const TOutcome outcome = remote->SendRaw(Framed(code, nullptr));
            EXPECT_EQ(outcome, ZELTRA_REMOTEINVREQUEST) << "code " << code << ": " << Describe(outcome);
        }
        EXPECT_EQ(remote->Reconnect(remote->SessionID).Code, ZELTRA_REMOTEINVREQUEST);
        EXPECT_EQ(remote->Connect().Code, ZELTRA_REMOTEINVREQUEST);
        EXPECT_EQ(remote->Login("bob", "pw"), 0) << "the session is as it was";
        // A second login is refused for the same user with the right password as well as for
        // another user, so it can't be used to change who the session belongs to.
        EXPECT_EQ(remote->Login("bob", "pw"), ZELTRA_REMOTEINVREQUEST);
        EXPECT_EQ(remote->Login("carol", "pc"), ZELTRA_REMOTEINVREQUEST);
        EXPECT_EQ(
            remote->Exchange(REQUEST_CALLBACKRESPONSE, [](TMessageWriter& w) { w.WriteBool(true); }).Code,
            ZELTRA_REMOTEINVREQUEST);
    }
    {
        SCOPED_TRACE("during a callback wait");
        TOpenLeave open = OpenLeave();
        TServedCursor& cursor = *open.Cursor;
        TReply added = cursor.Send(REQUEST_ADDCALLBACKFILTER, [](TMessageWriter& w) {
            w.WriteBool(false);
            w.WriteBool(false);
        });
        ASSERT_EQ(added.Code, 0);
        const auto filter = added.Params.ReadValue<uint32_t>();
        TReply reply = cursor.Send(REQUEST_ACTIVATEFILTER, [&](TMessageWriter& w) {
            cursor.WritePosition(w);
            w.WriteValue<uint32_t>(filter);
        });
        // The callback code in place of a final reply means the server has stopped in the middle
        // of the activation and waits for an answer about a row.
        ASSERT_EQ(reply.Code, ZELTRA_REMOTECALLBACK);
        TRemote& remote = open.Database->remote;
        const auto connectRequest = [&](uint16_t code) {
            return Framed(code, [&](TMessageWriter& w) {
                w.WriteValue<int64_t>(43000);
                // Reconnect differs from connect by the session id after the first value. Naming
                // the live session makes the wait the reason for the refusal, not an unknown id.
                if (code == REQUEST_RECONNECT) w.WriteValue<uint32_t>(remote.SessionID);
                w.WriteBool(false);
                w.WriteText("HOST12345");
                w.WriteValue<uint32_t>(4711);
            });
        };
        const std::vector<uint8_t> login = Framed(REQUEST_LOGIN, [](TMessageWriter& w) {
            w.WriteValue<int32_t>(8);
            w.WriteParam(std::vector<uint8_t>(8, 0));
        });
        for (const auto& [name, bytes] :
             {std::pair{"connect", connectRequest(REQUEST_CONNECTPARAMS)},
              std::pair{"reconnect", connectRequest(REQUEST_RECONNECT)}, std::pair{"login", login},
              std::pair{"logout", Framed(REQUEST_LOGOUT, nullptr)}}) {
            const TOutcome outcome = remote.SendRaw(bytes);
            EXPECT_EQ(outcome, ZELTRA_REMOTEINVREQUEST) << name << ": " << Describe(outcome);
        }
        // The wait goes on: every record answered, the request ends as usual.
        TWireClient& client = remote.Client();
        int callbacks = 0;
        // The first callback came with the reply to the activation, so each turn answers before it
        // receives. The test for callbacks == 0 lets the first answer go out whatever code the
        // refused requests left in the client. With three rows, the replies after answers 1 and 2
        // are callbacks again and the one after answer 3 is 0, which ends the loop with callbacks
        // at 3.
        for (uint16_t kind = 0; client.ReplyCode() == ZELTRA_REMOTECALLBACK || callbacks == 0; ++callbacks) {
            client.BeginCallbackAnswer().WriteBool(true);
            client.SendCallbackAnswer();
            client.ReceiveReply(kind);
        }
        EXPECT_EQ(client.ReplyCode(), 0);
        EXPECT_EQ(callbacks, 3) << "one callback per row of Leave";
    }
    ExpectAnotherClientServed();
    // The connection stalled since the start still takes bytes, so the refusals on the others
    // didn't cost it its place.
    EXPECT_TRUE(stalled->SendBytes(std::vector<uint8_t>(8, 0)));
}

}  // namespace
}  // namespace zeltra::hardening
