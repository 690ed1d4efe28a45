// Messages whose framing lies, sent to the server program by a logged-in
// client: each closes the connection before anything is allocated for what
// the header claims, while a stalled connection stays open and another
// client is served.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "server/hardening/hardened_server.h"

namespace zeltra::hardening {
namespace {

using TBytes = std::vector<uint8_t>;

// Session parameters: a request every logged-in client may send, with a reply.
TBytes SessionParams(bool encrypted = false) {
    return Framed(
        REQUEST_SESSIONPARAMS,
        [](TMessageWriter& w) {
            w.WriteBool(false);
            w.WriteBool(false);
            w.WriteValue<uint8_t>(3);
            w.WriteValue<uint16_t>(100);
            w.WriteValue<uint8_t>(0);
            w.WriteValue<uint16_t>(10);
        },
        encrypted);
}

TBytes WithInt32(TBytes message, std::size_t offset, int32_t value) {
    rtl::StoreLE<int32_t>(message.data() + offset, value);
    return message;
}

TBytes WithTotal(int32_t total) {
    return WithInt32(SessionParams(), wire_header::kTotal, total);
}

TBytes WithPayloadLength(int32_t length) {
    return WithInt32(SessionParams(), wire_header::kPayloadLength, length);
}

// The message cut to total bytes (its 32-byte payload ends at 59).
TBytes CutTo(bool encrypted, int32_t total) {
    TBytes m = SessionParams(encrypted);
    EXPECT_EQ(ReadWireHeader(SessionParams()).PayloadLength, 32);
    m.resize(static_cast<std::size_t>(total));
    return WithInt32(m, wire_header::kTotal, total);
}

// A payload that says it was compressed at level 9: these bytes as they are.
TBytes Compressed(const TBytes& payload) {
    TBytes message = Handmade(REQUEST_SESSIONPARAMS, payload);
    message[wire_header::kCompression] = 9;
    return message;
}

struct FramingCase {
    const char* Name;
    std::function<TBytes()> Bytes;
    TExpected Expected = kCloses;
    bool Encrypted = false;
};

TEST_F(HardenedServer, FramingThatLiesClosesTheConnection) {
    const auto stalled = Stalled(mainPort);
    const FramingCase cases[] = {
        {"a well-framed message", [] { return SessionParams(); }, Answers(0)},
        {"a well-framed encrypted message", [] { return SessionParams(true); }, Answers(0), true},
        {"a foreign digest",
         [] {
             TBytes m = SessionParams();
             m[3] ^= 0x5A;
             return m;
         }},
        {"a total of 19", [] { return WithTotal(19); }},
        {"a total of 20 with a payload", [] { return WithTotal(20); }},
        {"a total of 26 with a payload", [] { return WithTotal(26); }},
        {"a total of 2^31-1", [] { return WithTotal(0x7FFFFFFF); }},
        {"a total one past the cap", [] { return WithTotal(static_cast<int32_t>(kMessageCap) + 1); }},
        {"a total of -1", [] { return WithTotal(-1); }},
        {"a total of -2^31", [] { return WithTotal(INT32_MIN); }},
        {"a payload past the total",
         [] {
             return WithPayloadLength(static_cast<int32_t>(SessionParams().size() - wire_header::kSize + 1));
         }},
        {"a payload of 2^31-1", [] { return WithPayloadLength(0x7FFFFFFF); }},
        {"a negative payload length", [] { return WithPayloadLength(-1); }},
        {"a payload that inflates to nothing sound", [] { return Compressed(TBytes(64, 0xA5)); }},
        {"a payload that inflates past the cap",
         [] {
             // 64 MiB of zeros in a few kilobytes.
             return Compressed(GetDataEngine().CompressBuffer(TBytes(64u << 20, 0), 9));
         }},
        {"a payload that inflates exactly past the cap",
         [] { return Compressed(GetDataEngine().CompressBuffer(TBytes(kMessageCap, 0), 9)); }},
        {"compression byte 255",
         [] {
             TBytes m = SessionParams();
             m[wire_header::kCompression] = 255;
             return m;
         }},
        // The cipher leaves the tail past the last whole block clear; a tail
        // outside the payload is filler, so those messages are whole.
        {"an encrypted message cut to an odd total through its payload", [] { return CutTo(true, 57); },
         kCloses, true},
        {"an encrypted message cut to an odd total in its filler", [] { return CutTo(true, 61); }, Answers(0),
         true},
        {"an encrypted message with an odd tail of garbage",
         [] {
             TBytes m = SessionParams(true);
             m.insert(m.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
             return WithInt32(m, wire_header::kTotal, static_cast<int32_t>(m.size()));
         },
         Answers(0), true},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto remote = Connected("bob", "pw", c.Encrypted);
        const TOutcome outcome = remote->SendRaw(c.Bytes());
        EXPECT_TRUE(c.Expected.Holds(outcome)) << Describe(outcome);
    }
    // The stalled connection held nothing up, and is still waited for.
    ExpectAnotherClientServed();
    EXPECT_TRUE(stalled->SendBytes(TBytes(8, 0)));
}

}  // namespace
}  // namespace zeltra::hardening
