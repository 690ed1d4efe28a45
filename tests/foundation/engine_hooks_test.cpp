/*
 * Checks how the engine hands work to replaceable hooks and what it does when a hook is missing or
 * throws. Compression falls back to zlib and turns failures into one error code per direction;
 * text filters fall back to leaving text and words as they are. Record events mark the session
 * while the hook runs and put the earlier mark back afterwards, even when the hook throws. Server
 * hooks are reached only once IsServer is set. The fixture builds a new engine for each test, so
 * hooks installed in one do not carry over to the next.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/storage/tables/data_session.h"

namespace zeltra {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The fixed seed gives the same bytes on every run, and their lack of pattern leaves next to
// nothing for compression to gain.
std::vector<uint8_t> RandomBytes(std::size_t count) {
    std::mt19937 random(42);
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> WithByteFlipped(std::vector<uint8_t> bytes, std::size_t index, uint8_t mask) {
    bytes.at(index) ^= mask;
    return bytes;
}

// Adds rows until there is enough and cuts the last one to the exact count. The day number comes
// from the size so far: the first row gets 1 and is 32 bytes long, so the second gets 32 % 31 + 1
// = 2.
std::vector<uint8_t> RepetitiveBytes(std::size_t count) {
    std::vector<uint8_t> bytes;
    while (bytes.size() < count) {
        const std::string row =
            "2024-07-" + std::to_string(bytes.size() % 31 + 1) + ";Holiday;Approved;8.00\n";
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    bytes.resize(count);
    return bytes;
}

// Returns the code of the engine error the call raised, or 0 if it raised nothing. Other
// exceptions are not caught and fail the test, so a matching code also proves that a hook's
// foreign exception was converted.
template <typename Call>
uint16_t RaisedCode(Call&& call) {
    try {
        call();
    } catch (const EZELTRAEngineError& e) {
        return e.ErrorCode;
    }
    return 0;
}

class EngineHooks : public ::testing::Test {
protected:
    std::unique_ptr<TDataEngine> engine_ = std::make_unique<TDataEngine>();
};

TEST_F(EngineHooks, DefaultCompressionRoundTripsAsZlibStreams) {
    const std::vector<uint8_t> inputs[] = {{}, Bytes("a"), RepetitiveBytes(200'000), RandomBytes(100'000)};
    for (const auto& input : inputs) {
        for (uint8_t level : {0, 1, 6, 9}) {
            const std::vector<uint8_t> compressed = engine_->CompressBuffer(input, level);
            EXPECT_EQ(engine_->DecompressBuffer(compressed, input.size()), input)
                << input.size() << " bytes at level " << int(level);

            // Any zlib reader understands what the engine wrote.
            std::vector<uint8_t> plain(input.size() + 1);
            // uncompress reads the available room from this variable and leaves the number of
            // bytes written in it. The buffer is one byte larger than the input, so it is not
            // empty even for an empty input, and one surplus byte of output would show in the
            // count.
            uLongf plainBytes = plain.size();
            ASSERT_EQ(uncompress(plain.data(), &plainBytes, compressed.data(), compressed.size()), Z_OK);
            EXPECT_EQ(plainBytes, input.size());
        }
    }
    EXPECT_LT(engine_->CompressBuffer(RepetitiveBytes(200'000), 9).size(), 20'000u);
}

TEST_F(EngineHooks, DamagedStreamsFailWithTheDecompressionError) {
    const std::vector<uint8_t> good = engine_->CompressBuffer(RepetitiveBytes(10'000), 6);
    // Drops the 4-byte checksum that ends a zlib stream and one byte before it. The next case
    // keeps the data whole and spoils only the checksum.
    std::vector<uint8_t> truncated(good.begin(), good.end() - 5);
    const std::vector<uint8_t> wrongChecksum = WithByteFlipped(good, good.size() - 1, 0xFF);
    const std::vector<uint8_t> flippedData = WithByteFlipped(good, good.size() / 2, 0x55);
    const std::vector<uint8_t> cases[] = {
        {}, Bytes("not a zlib stream at all"), truncated, wrongChecksum, flippedData};
    for (const auto& stream : cases) {
        // The limit is far above the 10,000 bytes of the original, so the error comes from the
        // damage and not from a lack of room.
        EXPECT_EQ(RaisedCode([&] { engine_->DecompressBuffer(stream, 1'000'000); }), ZELTRA_UNCOMPRESS)
            << stream.size() << " bytes";
    }
}

TEST_F(EngineHooks, DecompressionStopsAtTheCallersLimit) {
    const std::vector<uint8_t> input = RepetitiveBytes(300'000);
    const std::vector<uint8_t> compressed = engine_->CompressBuffer(input, 6);
    // The limit is inclusive: exactly 300,000 bytes pass, while a limit of 299,999 raises instead
    // of returning a shortened result.
    EXPECT_EQ(engine_->DecompressBuffer(compressed, input.size()).size(), input.size());
    EXPECT_EQ(RaisedCode([&] { engine_->DecompressBuffer(compressed, input.size() - 1); }),
              ZELTRA_UNCOMPRESS);
    EXPECT_EQ(RaisedCode([&] { engine_->DecompressBuffer(compressed, 0); }), ZELTRA_UNCOMPRESS);

    // A small message that would expand to 16 MB is refused long before that.
    const std::vector<uint8_t> bomb = engine_->CompressBuffer(std::vector<uint8_t>(16 << 20), 9);
    ASSERT_LT(bomb.size(), 20'000u);
    EXPECT_EQ(RaisedCode([&] { engine_->DecompressBuffer(bomb, 1 << 20); }), ZELTRA_UNCOMPRESS);

    // A decompression hook is held to the same limit.
    engine_->SetDecompressHook([](std::span<const uint8_t>, std::size_t maxOutBytes) {
        return std::vector<uint8_t>(maxOutBytes + 1);
    });
    EXPECT_EQ(RaisedCode([&] { engine_->DecompressBuffer(compressed, 100); }), ZELTRA_UNCOMPRESS);
}

TEST_F(EngineHooks, DecompressionTakesNoMoreRoomThanTheLimitAndTheOutputNeed) {
    const std::vector<uint8_t> input = RepetitiveBytes(300'000);
    const std::vector<uint8_t> compressed = engine_->CompressBuffer(input, 6);
    for (std::size_t limit : {input.size(), std::size_t{1'000'000}}) {
        const std::vector<uint8_t> output = engine_->DecompressBuffer(compressed, limit);
        EXPECT_EQ(output, input);
        // The output grew in place up to the limit, never by doubling past it,
        // and keeps no large room it does not use.
        EXPECT_LE(output.capacity(), limit + 1) << limit;
        // With the limit at 1,000,000 this is the tighter bound, 600,000 bytes for 300,000 of
        // output; with the exact limit the check above is tighter, at 300,001.
        EXPECT_LE(output.capacity(), 2 * output.size()) << limit;
    }
}

TEST_F(EngineHooks, AnyCompressionFailureBecomesTheCompressionError) {
    EXPECT_EQ(RaisedCode([&] { engine_->CompressBuffer(Bytes("abc"), 10); }), ZELTRA_COMPRESS);

    engine_->SetCompressHook([](std::span<const uint8_t>, uint8_t) -> std::vector<uint8_t> {
        throw std::runtime_error("out of tape");
    });
    EXPECT_EQ(RaisedCode([&] { engine_->CompressBuffer(Bytes("abc"), 6); }), ZELTRA_COMPRESS);
    // Even an engine error with a code of its own is replaced, so the caller sees the compression
    // error and not the code the hook raised.
    engine_->SetCompressHook([&](std::span<const uint8_t>, uint8_t) -> std::vector<uint8_t> {
        engine_->RaiseError(ZELTRA_OSENOMEM);
    });
    EXPECT_EQ(RaisedCode([&] { engine_->CompressBuffer(Bytes("abc"), 6); }), ZELTRA_COMPRESS);
    engine_->SetDecompressHook([](std::span<const uint8_t>, std::size_t) -> std::vector<uint8_t> {
        throw std::runtime_error("bad tape");
    });
    EXPECT_EQ(RaisedCode([&] { engine_->DecompressBuffer(Bytes("x"), 10); }), ZELTRA_UNCOMPRESS);

    // Clearing the hooks brings the defaults back.
    engine_->SetCompressHook(nullptr);
    engine_->SetDecompressHook(nullptr);
    EXPECT_EQ(engine_->DecompressBuffer(engine_->CompressBuffer(Bytes("abc"), 6), 3), Bytes("abc"));
}

TEST_F(EngineHooks, TextFiltersChangeTextAndWordsButAFailingFilterLosesNothing) {
    // Without a hook there is no replacement text, which nullopt reports, and the word is kept.
    EXPECT_EQ(engine_->FilterTextIndexData("Absence", "Note", "Sick leave"), std::nullopt);
    EXPECT_TRUE(engine_->FilterTextIndexToken("Absence", "Note", "leave"));

    engine_->SetTextIndexFilterHook(
        [](const ShortString& table, const ShortString& field, std::string& text) {
            if (field == "Secret") throw std::runtime_error("filter failed");
            text = table.str() + "." + field.str() + ":" + text;
        });
    // For the Secret field the hook has already excluded the word when it throws. The engine must
    // ignore that half-finished answer, so "the" is kept there although it is dropped for Note.
    engine_->SetTextIndexTokenFilterHook(
        [](const ShortString&, const ShortString& field, bool& include, const ShortString& word) {
            include = word != "the";
            if (field == "Secret") {
                include = false;
                throw std::runtime_error("filter failed");
            }
        });
    EXPECT_EQ(engine_->FilterTextIndexData("Absence", "Note", "Sick"), "Absence.Note:Sick");
    EXPECT_EQ(engine_->FilterTextIndexData("Absence", "Secret", "Sick"), std::nullopt);
    EXPECT_FALSE(engine_->FilterTextIndexToken("Absence", "Note", "the"));
    EXPECT_TRUE(engine_->FilterTextIndexToken("Absence", "Note", "leave"));
    EXPECT_TRUE(engine_->FilterTextIndexToken("Absence", "Secret", "the"));
}

TEST_F(EngineHooks, CustomFunctionsHaveNoValueWithoutAHook) {
    const TCustomFunctionCall call{.Name = "WORKDAYS", .ResultType = 4};
    EXPECT_EQ(engine_->DoCustomFunction(call), std::nullopt);
    engine_->SetCustomFunctionHook([](const TCustomFunctionCall& c) -> TCustomFunctionResult {
        // The name has 8 letters, so the call must return 8 followed by three zero bytes, just as
        // the hook built them.
        return std::vector<uint8_t>{static_cast<uint8_t>(c.Name.size()), 0, 0, 0};
    });
    EXPECT_EQ(engine_->DoCustomFunction(call), (std::vector<uint8_t>{8, 0, 0, 0}));
}

TEST_F(EngineHooks, RecordEventsMarkTheSessionOnlyForTheirDuration) {
    TDataSession* session = engine_->CreateSession();
    const TRecordEvent event{.Session = *session, .RecordSize = -1};
    std::vector<bool> markedDuringCall;
    // The mark is recorded before the throw, so the refused delete counts among the three calls as
    // well.
    engine_->SetTriggerHook([&](uint8_t kind, const TRecordEvent& e) {
        markedDuringCall.push_back(e.Session.InEngineEvent());
        if (kind == TRIGGER_BEFOREDELETE) throw std::runtime_error("not allowed");
    });

    engine_->DoTrigger(TRIGGER_BEFOREINSERT, event);
    EXPECT_FALSE(session->InEngineEvent());
    EXPECT_THROW(engine_->DoTrigger(TRIGGER_BEFOREDELETE, event), std::runtime_error);
    EXPECT_FALSE(session->InEngineEvent());
    // A session that was marked before the event must still be marked after it: the dispatcher
    // restores the earlier value rather than clearing it.
    session->SetInEngineEvent(true);
    engine_->DoTrigger(TRIGGER_AFTERUPDATE, event);
    EXPECT_TRUE(session->InEngineEvent());
    EXPECT_EQ(markedDuringCall, (std::vector<bool>{true, true, true}));

    session->SetInEngineEvent(false);
    const std::runtime_error failure("key violation");
    EXPECT_EQ(engine_->DoRecordError(RECORDERROR_INSERT, event, failure), RECORDACTION_FAIL);
    engine_->SetRecordErrorHook([](uint8_t, const TRecordEvent& e, const std::exception&, uint8_t& action) {
        // The answer depends on the mark, so getting RETRY back shows that the session was marked
        // while the error hook ran.
        action = e.Session.InEngineEvent() ? RECORDACTION_RETRY : RECORDACTION_ABORT;
    });
    EXPECT_EQ(engine_->DoRecordError(RECORDERROR_UPDATE, event, failure), RECORDACTION_RETRY);
    EXPECT_FALSE(session->InEngineEvent());
}

// Installs every server hook, each counting its calls, and calls every dispatcher.
int CallEveryServerHook(TDataEngine& engine, TDataSession& session) {
    // Every hook adds one to this counter and some also write to an output argument, so the return
    // value tells how many dispatchers reached their hook.
    int calls = 0;
    engine.SetServerStartHook([&] { ++calls; });
    engine.SetServerStopHook([&] { ++calls; });
    engine.SetServerLogEventHook([&](const TServerLogRecord&) { ++calls; });
    engine.SetServerLogCountHook([&](int32_t& count) { count = ++calls; });
    engine.SetServerLogRecordHook(
        [&](int32_t, TServerLogRecord& record) { record[0] = static_cast<uint8_t>(++calls); });
    engine.SetServerConnectHook(
        [&](bool, const ShortString&, TServerUserData& data) { data = &calls, ++calls; });
    engine.SetServerReconnectHook([&](bool, const ShortString&, TServerUserData) { ++calls; });
    engine.SetServerLoginHook([&](const ShortString&, TServerUserData) { ++calls; });
    // In a server engine the pointer set by the connect hook passes through reconnect and login to
    // this hook, which clears it by reference, so disconnect is then given null.
    engine.SetServerLogoutHook([&](TServerUserData& data) { data = nullptr, ++calls; });
    engine.SetServerDisconnectHook([&](TServerUserData, const ShortString&) { ++calls; });
    engine.SetServerScheduledEventHook(
        [&](const ShortString&, bool& completed) { completed = true, ++calls; });
    engine.SetServerProcedureHook([&](IEngineSession&, const ShortString&, const TServerProcedureParams&,
                                      TServerProcedureParams& output) { output.Count = ++calls; });

    engine.DoServerStart();
    engine.DoServerStop();
    engine.DoServerLogEvent(TServerLogRecord{});
    const int32_t logCount = engine.DoServerLogCount();
    TServerLogRecord record;
    // Filled with junk, just as the procedure output below starts with stale values, so a client
    // engine has to clear both itself; leaving them untouched would fail the checks at the end.
    record.fill(0xAA);
    engine.DoServerLogRecord(1, record);
    TServerUserData data = engine.DoServerConnect(true, "127.0.0.1");
    engine.DoServerReconnect(true, "127.0.0.1", data);
    engine.DoServerLogin("ann", data);
    engine.DoServerLogout(data);
    engine.DoServerDisconnect(data, "127.0.0.1");
    bool completed = false;
    engine.DoServerScheduledEvent("Nightly", completed);
    TServerProcedureParams output{.Count = 99, .Values = {1, 2}};
    engine.DoServerProcedure(session, "Recalculate", {}, output);

    if (!engine.IsServer) {
        EXPECT_EQ(logCount, 0);
        EXPECT_EQ(record, TServerLogRecord{});
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(completed);
        EXPECT_EQ(output.Count, 0);
        EXPECT_TRUE(output.Values.empty());
    }
    return calls;
}

TEST_F(EngineHooks, ServerHooksAreNeverCalledInAClientEngine) {
    TDataSession* session = engine_->CreateSession();
    // A new engine starts as a client. Once the same engine is switched to server, the 12 hooks
    // are called once each.
    EXPECT_EQ(CallEveryServerHook(*engine_, *session), 0);
    engine_->IsServer = true;
    EXPECT_EQ(CallEveryServerHook(*engine_, *session), 12);
}

}  // namespace
}  // namespace zeltra
