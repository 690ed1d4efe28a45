// The bytes both sides put on the wire, and how they read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/crypto/blowfish.h"
#include "engine/wire/error_fields.h"
#include "engine/wire/message_decoder.h"
#include "engine/wire/message_writer.h"
#include "engine/wire/wire_cipher.h"
#include "support/engine_error_code.h"

namespace zeltra {
namespace {

// A span owns nothing, so a message that has to outlast the writer's next Begin is copied out of
// it. Comparing vectors also lets a failed check print the differing bytes.
std::vector<uint8_t> Bytes(std::span<const uint8_t> span) {
    return {span.begin(), span.end()};
}

// The tests build a message with the one shared writer, then check either its raw bytes or what
// DecodeMessage and TMessageReader make of it. Begin opens a fresh message, so a test can frame
// several in turn with the same writer.
class MessageFraming : public ::testing::Test {
protected:
    // A payload of exactly this many bytes: one parameter of length - 4 bytes.
    void WritePayloadOf(std::size_t length) {
        // A parameter goes out as a 4-byte length and then its bytes, which is where the 4 goes:
        // 500 asks for 496 data bytes. A length below 4 would wrap the unsigned subtraction, so
        // callers pass at least 4.
        std::vector<uint8_t> bytes(length - 4);
        // The pattern repeats every 7 bytes, so a compressor finds something to shorten, unlike
        // with random data.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 7);
        writer.WriteParam(bytes);
    }

    TDataEngine engine;
    TMessageWriter writer{engine};
};

// The header is 27 bytes: digest 16, total 4, compression 1, code 2, payload length 4. A ping has
// no payload, so 5 zero bytes fill it up to 32, the next multiple of 8, and the total 0x20 counts
// that filler too.
TEST_F(MessageFraming, APingIsTheDigestItsTotalAndFiveZeroFillerBytes) {
    writer.Begin(REQUEST_PING);
    std::vector<uint8_t> expected(engine.SignatureDigest().begin(), engine.SignatureDigest().end());
    for (uint8_t byte :
         {0x20, 0, 0, 0, /*compression*/ 0, /*code*/ 1, 0, /*payload*/ 0, 0, 0, 0, 0, 0, 0, 0, 0})
        expected.push_back(byte);
    EXPECT_EQ(Bytes(writer.Finish({})), expected);
}

// For a peer from 41100 on, a byte of two digits holds the level asked for in the tens and the
// level used in the units: 10 bytes asked at 6 give 60 (sent plain), 500 bytes give 61 (level 1).
// At 5000 bytes the asked level is used, and the byte is just 6. Older peers, and a peer version
// of 0, get the bare level at any size tried here. A configured 12 is cut to 9, hence 9 and 91.
TEST_F(MessageFraming, TheCompressionByteFollowsThePayloadSizeForPeersFrom411) {
    struct Case {
        std::size_t payload;
        int64_t peer;
        uint8_t configured;
        uint8_t expectedByte;
    };
    for (const Case& c :
         {Case{10, 41100, 6, 60}, Case{500, 41100, 6, 61}, Case{5000, 41100, 6, 6}, Case{10, 41000, 6, 6},
          Case{10, 0, 6, 6}, Case{5000, 41100, 0, 0}, Case{5000, 43000, 12, 9}, Case{500, 43000, 12, 91}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.payload << " bytes to " << c.peer << " at " << int(c.configured));
        writer.Begin(2000);
        WritePayloadOf(c.payload);
        std::vector<uint8_t> message = Bytes(writer.Finish({.Level = c.configured, .PeerVersion = c.peer}));
        EXPECT_EQ(message[wire_header::kCompression], c.expectedByte);
        EXPECT_EQ(message.size() % 8, 0u);

        // Whatever the wire carried, the decoded header gives the payload's length after
        // inflating, so the checks below are the same for plain and compressed cases. Levels.Asked
        // must come back as 6 from 60, 61 and 6 alike.
        const TDecodedMessage decoded = DecodeMessage(engine, message, nullptr, kDefaultMaxMessageSize);
        EXPECT_EQ(decoded.Header.PayloadLength, static_cast<int32_t>(c.payload));
        EXPECT_EQ(decoded.Levels.Asked, c.configured > 9 ? 9 : c.configured);
        TMessageReader reader = ParamsOf(message, decoded);
        EXPECT_EQ(reader.ReadParam().size(), c.payload - 4);
        EXPECT_TRUE(reader.AtEnd());
    }
}

// An empty parameter is only its 4-byte length, the smallest payload a parameter can make.
// Compressing it changes its size, so a header length of exactly 4 shows that it went out plain.
TEST_F(MessageFraming, AFourByteReplyAskedAtSixIsCompressedFor410AndPlainWith60For411) {
    for (auto [peer, expectedByte] : {std::pair<int64_t, uint8_t>{41000, 6}, {41100, 60}}) {
        writer.Begin(0);
        writer.WriteParam(nullptr, 0);
        EXPECT_EQ(writer.Finish({.Level = 6, .PeerVersion = peer})[wire_header::kCompression], expectedByte);
        // One check for both directions: the length must be 4 for 41100 and must differ from 4 for
        // 41000.
        EXPECT_EQ(writer.Header().PayloadLength == 4, peer >= 41100);
    }
}

// One byte as a parameter makes a payload of 5, and 27 + 5 = 32 leaves no filler. Enciphering
// starts after the digest and the total, at byte 20, and takes whole 8-byte blocks only: of the 12
// bytes left, 20 to 27 form a block and the last 4 stay as they are.
TEST_F(MessageFraming, AnEncrypted32ByteMessageHasBytes20To27EncipheredAnd28To31Clear) {
    const TMD5Digest key = WireKeyOf("quintorbale");
    writer.Begin(2000);
    writer.WriteValue<uint8_t>(0x5A);
    const std::vector<uint8_t> clear = Bytes(writer.Finish({}));
    ASSERT_EQ(clear.size(), 32u);
    TWireCipher cipher(engine, key);
    writer.Begin(2000);
    writer.WriteValue<uint8_t>(0x5A);
    std::vector<uint8_t> sealed = Bytes(writer.Finish({.Cipher = &cipher}));

    // The expected block comes straight from Blowfish and not from TWireCipher, so the test pins
    // the algorithm, the key and the place of the block. A round trip through the cipher alone
    // would also pass if both directions were wrong in the same way.
    TBlowfishContext blowfish{};
    BlowfishInit(blowfish, key.data(), key.size(), nullptr);
    uint8_t block[8];
    BlowfishEncryptBlock(blowfish, clear.data() + 20, block);
    EXPECT_TRUE(std::equal(clear.begin(), clear.begin() + 20, sealed.begin()));
    EXPECT_TRUE(std::equal(block, block + 8, sealed.begin() + 20));
    EXPECT_TRUE(std::equal(clear.begin() + 28, clear.end(), sealed.begin() + 28));

    // Code and payload length lie within the enciphered block, so reading 2000 and 0x5A back needs
    // the deciphering to come before the header is interpreted.
    const TDecodedMessage decoded = DecodeMessage(engine, sealed, &cipher, kDefaultMaxMessageSize);
    EXPECT_EQ(decoded.Header.Code, 2000);
    EXPECT_EQ(ParamsOf(sealed, decoded).ReadValue<uint8_t>(), 0x5A);
}

// The peer's version decides the layout on both sides: writer and reader must be given the same
// one, or the reader would look for two parameters that were not sent, or leave two unread.
TEST_F(MessageFraming, ErrorRepliesCarryEightTextsAndFrom409TheLineAndColumn) {
    const TWireErrorFields fields{
        .UserName = "u", .TableName = "Employee", .Message = "bad", .Line = 4, .Column = 10};
    for (int64_t peer : {40800, 40900}) {
        writer.Begin(11293);
        WriteErrorFields(writer, fields, peer);
        std::vector<uint8_t> message = Bytes(writer.Finish({.PeerVersion = peer}));
        const TDecodedMessage decoded = DecodeMessage(engine, message, nullptr, kDefaultMaxMessageSize);
        // Counting uses up a reader, so the fields are read below through a second one over the
        // same message.
        TMessageReader counter = ParamsOf(message, decoded);
        int count = 0;
        for (; !counter.AtEnd(); ++count) counter.ReadParam();
        EXPECT_EQ(count, peer >= 40900 ? 10 : 8);

        TMessageReader reader = ParamsOf(message, decoded);
        const TWireErrorFields read = ReadErrorFields(reader, peer);
        EXPECT_EQ(read.UserName, "u");
        EXPECT_EQ(read.TableName, "Employee");
        EXPECT_EQ(read.Message, "bad");
        // A peer at 40800 is sent neither number, and the reader then leaves both at 0 rather than
        // failing.
        EXPECT_EQ(read.Line, peer >= 40900 ? 4 : 0);
        EXPECT_EQ(read.Column, peer >= 40900 ? 10 : 0);
    }
}

TEST_F(MessageFraming,
       AnEngineErrorSendsItsContextWithTheTablesBaseNameOrTheWholeFolderAndOthersOnlyTheirMessage) {
    try {
        // The path loses its folder and its extension, and ".DAT" matches the ".dat" passed in
        // although the case differs. The error's Detail travels as the Message field.
        engine.RaiseError(9729, {.TableName = "C:\\Data\\Employee.DAT", .Detail = "key", .Line = 2});
    } catch (const std::exception& e) {
        const TWireErrorFields fields = ErrorFieldsOf(e, ".dat");
        EXPECT_EQ(fields.TableName, "Employee");
        EXPECT_EQ(fields.Message, "key");
        EXPECT_EQ(fields.Line, 2);
        EXPECT_EQ(ErrorReplyCode(e), 9729);
    }
    // A folder has no file name to reduce to: it goes whole, as the error names it.
    for (const char* folder : {"\\tmp\\zeltra-0\\", "C:"}) {
        try {
            engine.RaiseError(11013, {.TableName = folder});
        } catch (const std::exception& e) {
            EXPECT_EQ(ErrorFieldsOf(e, ".dat").TableName, folder);
        }
    }
    // An exception from outside the engine has no code of its own, so it goes out as
    // ZELTRA_REMOTEUNKNOWN with its what() text as the message.
    const std::runtime_error other("boom");
    EXPECT_EQ(ErrorFieldsOf(other, ".dat").Message, "boom");
    EXPECT_EQ(ErrorReplyCode(other), ZELTRA_REMOTEUNKNOWN);
    // An engine error without a code would read as success.
    try {
        engine.RaiseError(ZELTRA_NONE);
    } catch (const std::exception& e) {
        EXPECT_EQ(ErrorReplyCode(e), ZELTRA_REMOTEUNKNOWN);
    }
}

using ostest::EngineErrorCodeOf;

// Reading with the wrong type or a bad length has to raise ZELTRA_UNCOMPRESS instead of filling
// the target with too few or too many bytes.
TEST_F(MessageFraming, ReadersKnowTheSizeTheyFill) {
    writer.Begin(2000);
    writer.WriteValue<int32_t>(7);
    // A short string holds at most 255 characters, so 256 is the first length that does not fit.
    writer.WriteText(std::string(256, 'x'));
    writer.WriteValue<int16_t>(3);
    writer.WriteValue<uint8_t>(1);  // never read: ignored
    std::vector<uint8_t> message = Bytes(writer.Finish({}));
    const TDecodedMessage decoded = DecodeMessage(engine, message, nullptr, kDefaultMaxMessageSize);

    // A refused read still moves past its parameter: the int64 attempt uses up the int32, the
    // short string attempt uses up the text, and the int16 that follows is read correctly.
    TMessageReader reader = ParamsOf(message, decoded);
    EXPECT_EQ(EngineErrorCodeOf([&] { reader.ReadValue<int64_t>(); }), ZELTRA_UNCOMPRESS) << "4 bytes into 8";
    EXPECT_EQ(EngineErrorCodeOf([&] { reader.ReadShortString(); }), ZELTRA_UNCOMPRESS)
        << "256 into a short string";
    EXPECT_EQ(reader.ReadValue<int16_t>(), 3);

    reader = ParamsOf(message, decoded);
    EXPECT_EQ(reader.ReadValue<int32_t>(), 7);
    EXPECT_EQ(reader.ReadText().size(), 256u);

    // A length past the end, and a negative one.
    for (int32_t length : {1000, -1}) {
        // Only 4 bytes follow the length here, so 1000 runs past the end. The -1 must be caught as
        // negative, since taken as unsigned it would be a huge size.
        std::vector<uint8_t> params(8, 0);
        rtl::StoreLE<int32_t>(params.data(), length);
        TMessageReader bad(params);
        EXPECT_EQ(EngineErrorCodeOf([&] { bad.ReadParam(); }), ZELTRA_UNCOMPRESS) << length;
    }
    // With no bytes at all, even the 4-byte length cannot be read.
    TMessageReader empty;
    EXPECT_EQ(EngineErrorCodeOf([&] { empty.ReadParam(); }), ZELTRA_UNCOMPRESS);
}

// Two kinds of refusal: data that inflates past the cap is ZELTRA_UNCOMPRESS, while a payload
// length that contradicts the message is ZELTRA_REMOTECOMMLOST.
TEST_F(MessageFraming, APayloadLongerThanTheMessageOrInflatingPastTheCapIsRefused) {
    writer.Begin(2000);
    writer.WriteParam(std::vector<uint8_t>(100000, 0));
    // 100,000 zero bytes compress to far less than 50,000, so it is the inflated size, 100,004
    // with the parameter's length, that breaks the cap and not the size of the message.
    std::vector<uint8_t> message = Bytes(writer.Finish({.Level = 6, .PeerVersion = 43000}));
    std::vector<uint8_t> copy = message;
    EXPECT_EQ(EngineErrorCodeOf([&] { DecodeMessage(engine, copy, nullptr, 50000); }), ZELTRA_UNCOMPRESS);

    copy = message;
    // A payload as long as the entire message would end 27 bytes, one header, past its end. Only
    // this field is changed, and on a fresh copy, so nothing else can cause the refusal.
    rtl::StoreLE<int32_t>(copy.data() + wire_header::kPayloadLength, static_cast<int32_t>(copy.size()));
    EXPECT_EQ(EngineErrorCodeOf([&] { DecodeMessage(engine, copy, nullptr, kDefaultMaxMessageSize); }),
              ZELTRA_REMOTECOMMLOST);
    copy = message;
    rtl::StoreLE<int32_t>(copy.data() + wire_header::kPayloadLength, -1);
    EXPECT_EQ(EngineErrorCodeOf([&] { DecodeMessage(engine, copy, nullptr, kDefaultMaxMessageSize); }),
              ZELTRA_REMOTECOMMLOST);
}

}  // namespace
}  // namespace zeltra
