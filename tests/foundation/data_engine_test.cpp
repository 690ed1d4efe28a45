/*
 * Exercises the engine object through its life: startup computes limits, loads custom functions
 * and, for a server engine, builds the server, and shutdown undoes this. Hooks and factories must
 * be set before Startup, since that is when they are called. Fixture tests get a fresh engine
 * each, so settings do not leak between them. Other tests cover signature digests, table version
 * texts, session ownership, the list comparers and the shared engine instance.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/list_comparers.h"
#include "engine/storage/tables/data_session.h"
#include "foundation/support/hex.h"
#include "support/file_results.h"

namespace zeltra {
namespace {

using test::ToHex;

class DataEngine : public ::testing::Test {
protected:
    // Built anew for each test and destroyed after the test body, so a hook that captures the
    // body's locals must not be called once the body has ended.
    std::unique_ptr<TDataEngine> engine_ = std::make_unique<TDataEngine>();
};

TEST_F(DataEngine, StartupFixesEveryLimitByTheLargeFileSetting) {
    struct Case {
        bool largeFileSupport;
        TEngineLimits limits;
    };
    // The lock areas are laid out downwards from LockFileBase. With small files 4294967295 - 65535
    // = 4294901760 is DatabaseLockBase, and 4096 less gives 4294897664 for both table lock bases.
    // SemaphoreLockBase is LockFileBase less RecordLockSize: 4294967295 - 200000000 = 4094967295.
    // AllTablesLockSize is 65535 * 4096 = 268431360. The large setting follows the same sums from
    // the largest signed 64-bit value.
    const Case cases[] = {
        {false,
         {.MaxFileSize = 4'000'000'000,
          .MaxRecords = 200'000'000,
          .LockFileBase = 4'294'967'295,
          .DataFileBase = 4'294'967'295,
          .DatabaseLockSize = 65535,
          .TransLockSize = 4096,
          .TableReadLockSize = 65535,
          .TableWriteLockSize = 65535,
          .AllTablesLockSize = 268'431'360,
          .RecordLockSize = 200'000'000,
          .DatabaseLockBase = 4'294'901'760,
          .TableReadLockBase = 4'294'897'664,
          .TableWriteLockBase = 4'294'897'664,
          .SemaphoreLockBase = 4'094'967'295,
          .MaxSemaphores = 1024}},
        {true,
         {.MaxFileSize = 128'000'000'000,
          .MaxRecords = 1'000'000'000,
          .LockFileBase = 9'223'372'036'854'775'807,
          .DataFileBase = 9'223'372'036'854'775'807,
          .DatabaseLockSize = 65535,
          .TransLockSize = 4096,
          .TableReadLockSize = 65535,
          .TableWriteLockSize = 65535,
          .AllTablesLockSize = 268'431'360,
          .RecordLockSize = 1'000'000'000,
          .DatabaseLockBase = 9'223'372'036'854'710'272,
          .TableReadLockBase = 9'223'372'036'854'706'176,
          .TableWriteLockBase = 9'223'372'036'854'706'176,
          .SemaphoreLockBase = 9'223'372'035'854'775'807,
          .MaxSemaphores = 1024}},
    };
    // Each setting after the other, on one engine: a restart recomputes everything.
    for (const Case& c : {cases[0], cases[1], cases[0]}) {
        // Must be set before Startup, which derives the limits from it.
        engine_->LargeFileSupport = c.largeFileSupport;
        engine_->Startup("holvane.lck");
        EXPECT_TRUE(engine_->Started());
        EXPECT_EQ(engine_->Limits(), c.limits) << "large files " << c.largeFileSupport;
        EXPECT_EQ(engine_->LockFileName, "holvane.lck");
        engine_->Shutdown();
        EXPECT_FALSE(engine_->Started());
    }
}

TEST_F(DataEngine, SignatureDigestIsTheMd5OfTheSignature) {
    EXPECT_EQ(engine_->EngineSignature(), kDefaultEngineSignature);
    EXPECT_EQ(engine_->SignatureDigest(), MD5DigestOfText(kDefaultEngineSignature));
    // Held by value, because the engine's own digest changes with the next SetEngineSignature.
    const TMD5Digest defaultDigest = engine_->SignatureDigest();

    engine_->SetEngineSignature("Holvane signature");
    EXPECT_EQ(engine_->SignatureDigest(), MD5DigestOfText("Holvane signature"));
    engine_->SetEngineSignature("");
    EXPECT_EQ(ToHex(engine_->SignatureDigest()), "D41D8CD98F00B204E9800998ECF8427E");

    // Files written with the default signature stay readable; others do not.
    EXPECT_TRUE(engine_->AcceptsSignatureDigest(defaultDigest));
    EXPECT_TRUE(engine_->AcceptsSignatureDigest(engine_->SignatureDigest()));
    // This signature was in force a moment ago but is neither the current nor the default one now,
    // so earlier signatures are not remembered.
    EXPECT_FALSE(engine_->AcceptsSignatureDigest(MD5DigestOfText("Holvane signature")));
}

TEST_F(DataEngine, TableVersionTexts) {
    const std::pair<int, const char*> cases[] = {{0, "1.00"}, {1, "1.02"}, {2, "1.04"},
                                                 {3, "1.08"}, {4, "2.00"}, {5, "3.00"},
                                                 {6, "4.00"}, {7, ""},     {255, ""}};
    for (const auto& [version, text] : cases) {
        EXPECT_EQ(TDataEngine::GetTableVersionText(static_cast<uint8_t>(version)), text) << version;
        // Ties the two functions together: a version is known exactly when its text is not empty.
        // 6 is the last known one, and 7 and 255 check both the next value and the top of the byte
        // range.
        EXPECT_EQ(TDataEngine::IsKnownTableVersion(static_cast<uint8_t>(version)), *text != '\0') << version;
    }
    EXPECT_EQ(kEngineVersion, 43000);
    EXPECT_STREQ(kEngineVersionText, "4.30 Build 2");
}

TEST_F(DataEngine, FreeingASessionNotInTheListLeavesTheListAlone) {
    TDataSession* first = engine_->CreateSession();
    TDataSession* second = engine_->CreateSession();
    EXPECT_EQ(engine_->SessionCount(), 2u);

    TDataEngine otherEngine;
    TDataSession* stranger = otherEngine.CreateSession();
    // A session is freed only by the engine whose list holds it; a foreign pointer or null changes
    // nothing.
    engine_->FreeSession(stranger);
    engine_->FreeSession(nullptr);
    EXPECT_EQ(engine_->SessionCount(), 2u);
    EXPECT_EQ(otherEngine.SessionCount(), 1u);  // not freed: the other engine still owns it

    engine_->FreeSession(first);
    EXPECT_EQ(engine_->SessionCount(), 1u);
    // The pointer dangles by now, so FreeSession may compare it with the list entries but must not
    // dereference it.
    engine_->FreeSession(first);  // already gone
    EXPECT_EQ(engine_->SessionCount(), 1u);
    // Writes through the pointer to show that freeing the first session did not destroy its
    // neighbour.
    second->SetInEngineEvent(true);  // still alive
    engine_->FreeSessions();
    EXPECT_EQ(engine_->SessionCount(), 0u);
}

TEST_F(DataEngine, CustomFunctionsAreLoadedAtStartupAndFreedAtShutdown) {
    std::size_t offered = 0;
    // Startup calls the hook with the list to fill and the number of entries it will accept.
    // Ownership of each declaration moves into the list.
    engine_->SetFunctionListHook([&](TCustomFunctionList& list, std::size_t maxCount) {
        offered = maxCount;
        for (const char* name : {"Workdays", "HolidayName"}) {
            auto declaration = std::make_unique<TCustomFunctionDeclaration>();
            declaration->Name = name;
            declaration->ResultType = 4;
            list.push_back(std::move(declaration));
        }
    });
    // Setting the hook loads nothing yet; the functions appear at Startup.
    EXPECT_EQ(engine_->FindCustomFunction("Workdays"), nullptr);
    engine_->Startup("zeltra.lck");
    EXPECT_EQ(offered, 1023u);
    // The lookup ignores case but returns the declaration with its registered spelling.
    const TCustomFunctionDeclaration* found = engine_->FindCustomFunction("HOLIDAYNAME");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name, "HolidayName");
    EXPECT_EQ(engine_->FindCustomFunction("workdays")->Name, "Workdays");
    // A name that is only the beginning of a registered one is no match.
    EXPECT_EQ(engine_->FindCustomFunction("Workday"), nullptr);
    engine_->Shutdown();
    EXPECT_EQ(engine_->FindCustomFunction("Workdays"), nullptr);
}

TEST_F(DataEngine, AFunctionListHookCannotOverfillTheList) {
    engine_->SetFunctionListHook([](TCustomFunctionList& list, std::size_t maxCount) {
        // The <= adds one entry too many: with 1023 allowed, F0 to F1023 are 1024 entries. The
        // engine drops the surplus from the end, so F1022 stays and F1023 goes.
        for (std::size_t i = 0; i <= maxCount; ++i) {
            list.push_back(std::make_unique<TCustomFunctionDeclaration>());
            list.back()->Name = "F" + std::to_string(i);
        }
    });
    engine_->Startup("zeltra.lck");
    EXPECT_NE(engine_->FindCustomFunction("F1022"), nullptr);
    EXPECT_EQ(engine_->FindCustomFunction("F1023"), nullptr);
}

// Records its start calls in a counter owned by the test, which must outlive the server. The two
// calls add 1 and 10, so a sum of 11 means each was made once.
class FakeServer : public TEngineServer {
public:
    explicit FakeServer(int& started) : started_(started) {}
    void StartAdminServer() override { started_ += 1; }
    void StartServer() override { started_ += 10; }

private:
    int& started_;
};

TEST_F(DataEngine, AClientEngineHasNoServer) {
    int created = 0;
    int started = 0;
    // IsServer keeps its default here, so Startup does not call the factory and both start calls
    // below have no effect.
    engine_->SetServerFactory([&](const TServerSettings&) {
        ++created;
        return std::make_unique<FakeServer>(started);
    });
    engine_->Startup("zeltra.lck", {.ServerName = "Holvane", .ServerMainPort = 12005});
    engine_->StartAdminServer();
    engine_->StartMainServer();
    EXPECT_FALSE(engine_->HasServer());
    EXPECT_EQ(created, 0);
    EXPECT_EQ(started, 0);
}

TEST_F(DataEngine, AServerEngineMakesItsServerOnceAndFreesItAtShutdown) {
    int created = 0;
    int started = 0;
    TServerSettings given;
    engine_->SetServerFactory([&](const TServerSettings& settings) {
        ++created;
        given = settings;
        return std::make_unique<FakeServer>(started);
    });
    engine_->IsServer = true;
    engine_->Startup("zeltra.lck", {.ServerName = "Holvane", .ServerMainPort = 12005});
    // A second Startup on a running engine is ignored: no second server is made and the first
    // settings remain.
    engine_->Startup("zeltra.lck", {.ServerName = "Second"});
    engine_->StartAdminServer();
    engine_->StartMainServer();
    EXPECT_EQ(created, 1);
    EXPECT_EQ(given.ServerName, "Holvane");
    EXPECT_EQ(given.ServerMainPort, 12005);
    EXPECT_EQ(started, 11);
    engine_->Shutdown();
    EXPECT_FALSE(engine_->HasServer());

    TDataEngine withoutServer;
    withoutServer.IsServer = true;
    // A server engine without a factory cannot start. The exception must leave it stopped, not
    // half started.
    EXPECT_THROW(withoutServer.Startup("zeltra.lck"), rtl::EDatabaseError);
    EXPECT_FALSE(withoutServer.Started());
}

// A server whose session keeps a table file open until the server ends.
class FileHoldingServer : public TEngineServer {
public:
    explicit FileHoldingServer(TDataEngine& engine) : engine_(engine) {
        // Member initializers have already run, so file_ is null when it is passed to be filled
        // in. If the creation fails the handle becomes 0.
        handle_ =
            ValueOr(engine.CreateFile("Memory\\held.dat", true, os::TCreateMode::Replace, false, file_), 0);
    }
    // Calls back into the engine while the engine is destroying its server, so Shutdown has to end
    // the server before it takes down whatever CloseFile needs.
    ~FileHoldingServer() override { (void)engine_.CloseFile(file_, true, handle_); }
    void StartAdminServer() override {}
    void StartServer() override {}

private:
    TDataEngine& engine_;
    TBaseFile* file_ = nullptr;
    int32_t handle_ = 0;
};

TEST_F(DataEngine, AServerEngineStopsWhileItsServersSessionsHoldFiles) {
    engine_->SetServerFactory(
        [&](const TServerSettings&) { return std::make_unique<FileHoldingServer>(*engine_); });
    engine_->IsServer = true;
    engine_->Startup("zeltra.lck");
    // Without this the final FileExists check would also pass if the file had never been created.
    ASSERT_TRUE(engine_->FileExists("Memory\\held.dat", true));
    engine_->Shutdown();
    EXPECT_FALSE(engine_->Started());
    EXPECT_FALSE(engine_->HasServer());
    // The file is gone because the server's destructor closed it during Shutdown.
    EXPECT_FALSE(engine_->FileExists("Memory\\held.dat", true));
}

TEST(ListComparers, OrderIntegersAndTrimmedNamesWithoutCase) {
    EXPECT_EQ(CompareIntegerItems<int64_t>(-5, 3), -1);
    // These values do not fit a signed 32-bit integer, so a comparison narrowed to 32 bits would
    // misread them.
    EXPECT_EQ(CompareIntegerItems<int64_t>(4'294'967'295, 4'294'967'295), 0);
    // Compared as signed, 0xFFFFFFFF would be -1 and the result -1 instead of 1.
    EXPECT_EQ(CompareIntegerItems<uint32_t>(0xFFFFFFFF, 1), 1);
    EXPECT_EQ(CompareNameKeys("  Employee ", "EMPLOYEE"), 0);
    // With case ignored the first name is a prefix of the second, and the shorter one comes first.
    EXPECT_EQ(CompareNameKeys("Absence", "absences"), -1);
    EXPECT_EQ(CompareNameKeys("b", "A"), 1);
}

TEST(GetDataEngine, IsOneObjectForEveryCaller) {
    // Compares addresses, since equal contents would not prove that it is one object.
    EXPECT_EQ(&GetDataEngine(), &GetDataEngine());
}

}  // namespace
}  // namespace zeltra
