/*
 * Raises engine errors and inspects the exceptions: the message built from a template and a
 * context, the copied context values, and the operating system and socket codes. The helper Raised
 * turns the throw into a returned value, which most tests here use. Pending codes are set before a
 * raise and consumed by it, so the order of calls matters. The last test raises from several
 * threads to show that contexts stay separate.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/data_engine.h"

namespace zeltra {
namespace {

// Returns the caught exception by value, so it outlives the handler. If RaiseError came back
// normally, the logic_error fails the test instead of returning a made-up result.
EZELTRAEngineError Raised(uint16_t code, const TErrorContext& context = {}) {
    try {
        GetDataEngine().RaiseError(code, context);
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    throw std::logic_error("RaiseError returned");
}

TEST(EngineError, MessagesFillTheirPlaceholdersFromTheContext) {
    struct Case {
        uint16_t code;
        TErrorContext context;
        std::string message;
    };
    // A missing value leaves its quotes empty, as in the first case, and a value the template does
    // not use is ignored, as with 11016. Codes without a text of their own get the general one
    // with their number kept. 11284 is among them although it has a name in the name test below.
    const Case cases[] = {
        {8710, {}, "ZELTRA Engine Error # 8710 Record not found in the table ''"},
        {9729,
         {.TableName = "Holvane", .IndexName = "ByDate"},
         "ZELTRA Engine Error # 9729 Duplicate key found in the index 'ByDate' of the table 'Holvane'"},
        {10023,
         {.TableName = "T", .FieldName = "7", .IndexName = "I"},
         "ZELTRA Engine Error # 10023 Invalid field number '7' specified in the index 'I' for the table 'T'"},
        {10051,
         {.TableName = "Emp", .Detail = "Expected ) but instead found end", .Line = 1, .Column = 12},
         "ZELTRA Engine Error # 10051 Filter error for the table 'Emp' - Expected ) but instead found end at "
         "line 1, column 12"},
        {11949,
         {.Detail = "Missing FROM", .Line = 3, .Column = 4},
         "ZELTRA Engine Error # 11949 SQL parsing error - Missing FROM at line 3, column 4"},
        {11279,
         {.RemoteName = "10.0.0.1", .Detail = "reset"},
         "ZELTRA Engine Error # 11279 An unknown error ('reset') occurred with the connection to the "
         "database "
         "server at '10.0.0.1', please check the server log"},
        {11303,
         {.RemoteName = "srv", .UserName = "ann", .ProcedureName = "Proc"},
         "ZELTRA Engine Error # 11303 The procedure user 'ann' does not exist for the database 'Proc' on the "
         "database server at 'srv'"},
        {11016,
         {.TableName = "ignored"},
         "ZELTRA Engine Error # 11016 There is insufficient operating system memory available for the "
         "current "
         "operation"},
        {0, {}, "ZELTRA Engine Error # 0 An unknown error occurred"},
        {11284, {}, "ZELTRA Engine Error # 11284 An unknown error occurred"},
        {4242, {}, "ZELTRA Engine Error # 4242 An unknown error occurred"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Raised(c.code, c.context).what(), c.message) << c.code;
    }
}

TEST(EngineError, ExceptionCarriesEveryContextValue) {
    // Each text is a different letter and the two numbers differ, so a value copied into the wrong
    // field is noticed.
    TErrorContext context{.RemoteName = "r",
                          .UserName = "u",
                          .DatabaseName = "d",
                          .TableName = "t",
                          .FieldName = "f",
                          .IndexName = "i",
                          .Detail = "x",
                          .ProcedureName = "p",
                          .EventName = "e",
                          .Line = 5,
                          .Column = 6};
    EZELTRAEngineError e = Raised(9732, context);
    EXPECT_EQ(e.ErrorCode, 9732);
    EXPECT_EQ(e.RemoteName, "r");
    EXPECT_EQ(e.UserName, "u");
    EXPECT_EQ(e.DatabaseName, "d");
    EXPECT_EQ(e.TableName, "t");
    EXPECT_EQ(e.FieldName, "f");
    EXPECT_EQ(e.IndexName, "i");
    EXPECT_EQ(e.Detail, "x");
    EXPECT_EQ(e.ProcedureName, "p");
    EXPECT_EQ(e.EventName, "e");
    EXPECT_EQ(e.Line, 5);
    EXPECT_EQ(e.Column, 6);
}

TEST(EngineError, LongMessagesAreCutAt254Characters) {
    std::string longName(255, 'n');
    EZELTRAEngineError e = Raised(9487, {.TableName = longName});
    std::string prefix = "ZELTRA Engine Error # 9487 ";
    std::string message = e.what();
    ASSERT_EQ(message.substr(0, prefix.size()), prefix);
    // The limit applies to the text after the prefix, so the whole message is longer: the prefix
    // plus 254.
    EXPECT_EQ(message.size() - prefix.size(), 254u);
    // GetErrorMessage is given only the code, so the full length here relies on the long table
    // name from the raise just above. Keep the two in this order.
    EXPECT_EQ(GetDataEngine().GetErrorMessage(9487).size(), 254u);
}

TEST(EngineError, TheOSCodeComesWithItsRaiseAndThePendingSocketErrorIsConsumedOnce) {
    // The operating system code travels in the context and also appears in the text, as 11013.
    EZELTRAEngineError first =
        Raised(ZELTRA_OSUNKNOWN, {.TableName = "Employee", .OSErrorCode = ZELTRA_OSEACCES});
    EXPECT_EQ(first.OSErrorCode, ZELTRA_OSEACCES);
    EXPECT_STREQ(
        first.what(),
        "ZELTRA Engine Error # 11047 An unknown operating system error 11013 occurred with the table "
        "or backup file 'Employee'");
    // No code is supplied this time, and the one from the previous raise must not linger.
    EXPECT_EQ(Raised(ZELTRA_RECNOTFOUND).OSErrorCode, 0);

    // Left for the next raise on this thread. The first raise takes the 104 and resets it, so the
    // second reports 0.
    TDataEngine::SetPendingSocketError(104);
    EXPECT_EQ(Raised(ZELTRA_REMOTECOMMLOST).SocketErrorCode, 104);
    EXPECT_EQ(Raised(ZELTRA_REMOTECOMMLOST).SocketErrorCode, 0);
}

TEST(EngineError, NamesAndForeignExceptionCodes) {
    struct Case {
        uint16_t code;
        const char* name;
    };
    // The codes sit on the edges of the named ranges: 11298 has a name, 11299 and 11307 do not,
    // and 11308 has one again. A code without a name gives an empty string, not an error.
    for (auto [code, name] :
         {Case{0, "ZELTRA_NONE"}, Case{9729, "ZELTRA_KEYVIOL"}, Case{11284, "ZELTRA_REMOTECALLBACK"},
          Case{11298, "ZELTRA_REMOTEDUPDBUSER"}, Case{11299, ""}, Case{11307, ""},
          Case{11308, "ZELTRA_REMOTEINVREQUEST"}, Case{15878, "ZELTRA_CANNOTLOADLDDRV"}, Case{1, ""}}) {
        EXPECT_EQ(GetDataEngine().GetErrorName(code).str(), name) << code;
    }
    // An exception that is not an engine error carries no engine code and is reported as
    // ZELTRA_OSUNKNOWN.
    EXPECT_EQ(TDataEngine::GetErrorCode(std::runtime_error("x")), ZELTRA_OSUNKNOWN);
    EXPECT_EQ(TDataEngine::GetErrorCode(Raised(ZELTRA_KEYVIOL)), ZELTRA_KEYVIOL);
}

TEST(EngineError, ConcurrentRaisesNeverMixTheirContexts) {
    constexpr int kThreads = 4;
    constexpr int kRaises = 2000;
    // The threads only count mismatches, and the main thread judges the total after joining them.
    // The counter is atomic because all of them may add to it.
    std::atomic<int> mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mixed] {
            std::string table = "table" + std::to_string(t);
            std::string index = "index" + std::to_string(t);
            for (int i = 0; i < kRaises; ++i) {
                // Set again in each round because the raise consumes it. The value differs per
                // thread, 11000 to 11003, so a code picked up from another thread shows.
                TDataEngine::SetPendingSocketError(11000 + t);
                EZELTRAEngineError e = Raised(ZELTRA_KEYVIOL, {.TableName = table, .IndexName = index});
                std::string expected = "ZELTRA Engine Error # 9729 Duplicate key found in the index '" +
                                       index + "' of the table '" + table + "'";
                // Checks the text, a copied field and the socket code together, since each could
                // be mixed up on its own.
                if (e.what() != expected || e.TableName != table || e.SocketErrorCode != 11000 + t) ++mixed;
            }
        });
    }
    // Joining comes first: the threads hold a reference to the counter, and its total is final
    // only when they have ended.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
}  // namespace zeltra
