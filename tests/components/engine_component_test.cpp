// The engine component: its one instance, its settings and when they may
// change, what reaches the core, and the core's own ways coming back when an
// event is cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "components/support/component_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;

// The tests act on the one GlobalEngine, so a setting changed in one place is seen by everything
// else that uses the engine.
class EngineComponent : public componenttest::ComponentTest {};

// Creation counts its holders. One more Create returns the same object, a further one throws, and
// each successful Create needs its own Release.
TEST_F(EngineComponent, TheSecondCreationSharesTheInstanceAndTheThirdIsRefused) {
    TZELTRAEngine* second = TZELTRAEngine::Create();
    EXPECT_EQ(second, GlobalEngine);
    EXPECT_EQ(MessageOf([] { TZELTRAEngine::Create(); }), "An engine component already exists");
    // Gives back only the hold taken by the second Create. The instance itself stays, which the
    // pointer comparison confirms.
    TZELTRAEngine::Release(second);
    // The unit's own creation still holds it.
    EXPECT_EQ(GlobalEngine, second);
}

// A setter given a value outside its bounds doesn't throw, so a caller has to read the property
// back to learn what was taken.
TEST_F(EngineComponent, SettersKeepTheirBoundsAndPutTheExtensionDelimiterInFront) {
    TZELTRAEngine& engine = *GlobalEngine;
    // A value that is too low is raised to the smallest allowed: 1000 becomes 32768, and 3 buffers
    // become 16.
    engine.SetMaxTableIndexBufferSize(1000);
    EXPECT_EQ(engine.MaxTableIndexBufferSize(), 32768);
    engine.SetMaxTableDataBufferCount(3);
    EXPECT_EQ(engine.MaxTableDataBufferCount(), 16);
    engine.SetTableFilterIndexThreshhold(40);
    // Here the out-of-range value is dropped instead of being brought to a bound: 150 leaves the
    // 40 set just before.
    engine.SetTableFilterIndexThreshhold(150);
    EXPECT_EQ(engine.TableFilterIndexThreshhold(), 40);
    engine.SetTableMaxReadLockCount(0);
    EXPECT_EQ(engine.TableMaxReadLockCount(), 100);
    using X = TZELTRAEngine::TExtension;
    // The missing dot is added. The next call, which brings its own, shows that it isn't doubled.
    engine.SetExtension(X::DataTemp, "tat");
    EXPECT_EQ(engine.Extension(X::DataTemp), ".tat");
    engine.SetExtension(X::IndexTemp, ".tdx");
    EXPECT_EQ(engine.Extension(X::IndexTemp), ".tdx");
    // What the core reads now is the component's value.
    EXPECT_EQ(engine.Core().TableDataTempExtension, ".tat");
    EXPECT_EQ(engine.Core().MaxTableIndexBufferSize, 32768);
}

// The guard looks at two things, whether the engine is active and whether the component is
// loading. Loading lifts it, because stored settings may be read in any order.
TEST_F(EngineComponent, InactiveOnlySettingsAreRefusedWhileASessionRunsButNotWhileLoading) {
    TZELTRAEngine& engine = *GlobalEngine;
    // Starting a session is enough to make the engine active; nobody activates the engine
    // directly.
    DefaultSession->SetActive(true);
    ASSERT_TRUE(engine.Active());
    EXPECT_EQ(MessageOf([&] { engine.SetLockFileName("other.lck"); }),
              "Cannot perform this operation when the engine is active");
    EXPECT_EQ(MessageOf([&] { engine.SetMaxTableIndexBufferSize(99999); }),
              "Cannot perform this operation when the engine is active");
    // The same value is no change.
    EXPECT_NO_THROW(engine.SetLockFileName("zeltra.lck"));
    EXPECT_EQ(engine.LockFileName(), "zeltra.lck");

    // Between BeginLoading and FinishLoading the same kind of change that was just refused goes
    // through, although the engine is still active.
    engine.BeginLoading();
    EXPECT_NO_THROW(engine.SetLockFileName("other.lck"));
    EXPECT_EQ(engine.LockFileName(), "other.lck");
    // Loading ends with the Active it read: none.
    engine.FinishLoading();
    EXPECT_FALSE(engine.Active());
}

// The settings come before the database is opened, since the lock file name can't change once the
// engine is active.
TEST_F(EngineComponent, TheProgramsStartUpSettingsReachTheCoreAndNameTheLockFile) {
    // Declared before the database, so it is destroyed after it and the folder is still there
    // while the database shuts down.
    ostest::TempFolder folder;
    TZELTRAEngine& engine = *GlobalEngine;
    using X = TZELTRAEngine::TExtension;
    engine.SetLockFileName("holvane2.lck");
    engine.SetExtension(X::DataTemp, ".tat");
    engine.SetExtension(X::IndexTemp, ".tdx");
    engine.SetExtension(X::BlobTemp, ".tlb");
    engine.SetCreateTempTablesInDatabase(true);
    engine.FilterRecordCounts = true;

    auto database = std::make_unique<TZELTRADatabase>(nullptr);
    database->SetDatabaseName("HolvaneDatabase");
    database->SetDirectory(folder.Path());
    // Opening the database starts the engine, and that is when the lock file appears on disk under
    // the configured name.
    database->Open();

    const TDataEngine& core = engine.Core();
    EXPECT_EQ(core.LockFileName, "holvane2.lck");
    EXPECT_EQ(core.TableDataTempExtension, ".tat");
    EXPECT_EQ(core.TableIndexTempExtension, ".tdx");
    EXPECT_EQ(core.TableBlobTempExtension, ".tlb");
    EXPECT_TRUE(core.CreateTempTablesInDatabase);
    // The file system confirms the name was really used: the new file exists, and none was made
    // under the default name.
    EXPECT_TRUE(std::filesystem::exists(folder / "holvane2.lck"));
    EXPECT_FALSE(std::filesystem::exists(folder / "zeltra.lck"));
}

// The handler replaces the core's compression as long as it is set. An empty handler must restore
// the built-in one and not leave the core calling nothing.
TEST_F(EngineComponent, ClearingOnCompressGivesTheCoreItsOwnCompressionBack) {
    TZELTRAEngine& engine = *GlobalEngine;
    const std::vector<uint8_t> input(100, 'a');
    // The fixed three bytes can't come from real compression of 100 letters, so they prove that
    // the handler was called.
    engine.SetOnCompress([](TZELTRAEngine&, std::span<const uint8_t>, uint8_t, std::vector<uint8_t>& out) {
        out = {1, 2, 3};
    });
    EXPECT_EQ(engine.Core().CompressBuffer(input, 6), (std::vector<uint8_t>{1, 2, 3}));
    engine.SetOnCompress({});
    const std::vector<uint8_t> packed = engine.Core().CompressBuffer(input, 6);
    // A hundred equal bytes shrink under real compression. Unpacking is told the original size,
    // and must give back the input.
    EXPECT_LT(packed.size(), input.size());
    EXPECT_EQ(engine.Core().DecompressBuffer(packed, input.size()), input);
}

// A session takes the engine's default as its own remote password, so the new default has to be
// set before the session is created and started.
TEST_F(EngineComponent, TheDefaultPasswordIsOneSettingThatSessionsAndTheServerStartFrom) {
    TZELTRAEngine& engine = *GlobalEngine;
    EXPECT_EQ(engine.Core().DefaultPassword, "quintorbale");
    engine.SetDefaultPassword("another secret");
    auto session = std::make_unique<TZELTRASession>(nullptr);
    session->SetSessionName("PasswordSession");
    session->SetActive(true);
    EXPECT_EQ(session->CoreSession()->RemoteEncryptionPassword, "another secret");
    // The running session makes the engine active, so the default is locked like the other
    // inactive-only settings.
    EXPECT_EQ(MessageOf([&] { engine.SetDefaultPassword("quintorbale"); }),
              "Cannot perform this operation when the engine is active");
    // Deactivating lifts the lock, which allows the shared engine's former default to be put back
    // for whatever runs next.
    engine.SetActive(false);
    engine.SetDefaultPassword("quintorbale");
}

// The same event is raised three times: with no handler, with one, and after ResetDefaults has
// removed it. Only the middle one may be marked as completed.
TEST_F(EngineComponent, AServerScheduledEventReachesTheHandlerWhileOneIsSet) {
    TZELTRAEngine& engine = *GlobalEngine;
    TDataEngine& core = engine.Core();
    core.IsServer = true;
    bool completed = false;
    core.DoServerScheduledEvent(rtl::ShortString("Nightly"), completed);
    EXPECT_FALSE(completed);
    std::string seen;
    // The handler captures the test's local variables by reference, so it must be gone before they
    // are. ResetDefaults removes it further down.
    engine.OnServerScheduledEvent = [&](TZELTRAEngine& sender, const std::string& eventName, bool& done) {
        EXPECT_EQ(&sender, &engine);
        seen = eventName;
        done = true;
    };
    core.DoServerScheduledEvent(rtl::ShortString("Nightly"), completed);
    EXPECT_TRUE(completed);
    EXPECT_EQ(seen, "Nightly");
    engine.ResetDefaults();
    EXPECT_FALSE(engine.OnServerScheduledEvent);
    // Set again so that the last event is raised under the same condition as the first two,
    // whatever ResetDefaults did to the flag.
    core.IsServer = true;
    // Still true from the handled event; without this the last check would fail for the wrong
    // reason.
    completed = false;
    core.DoServerScheduledEvent(rtl::ShortString("Weekly"), completed);
    EXPECT_FALSE(completed);
    // The core outlives this test, so the server flag is taken back.
    core.IsServer = false;
}

}  // namespace
}  // namespace zeltra
