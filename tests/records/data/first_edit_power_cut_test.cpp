// The program's first edit of a row of a shared table in a run, posted and
// flushed through the data module, cut by a power cut at each step whose
// disk kept any part of the writes no flush covered (a few fixed choices of
// the parts kept): the table verifies without repair and holds the row
// wholly as it was or wholly as edited; and the module's open adds no sync.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "app/ui/application_globals.h"
#include "cursor/support/crash_steps.h"
#include "engine/components/engine_component.h"
#include "faults/fault_file_system.h"
#include "platform/dataset/fields/field.h"
#include "records/support/data_module_fixture.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTableFiles = 3;

struct TFirstEdit {
    const char* Name;
    const char* Component;
    const char* TableName;
    dataset::Variant Key;  // of the table's primary index
    const char* Field;
    std::string Value;
};

// A file of a query's temporary result, which the module's start makes.
bool IsTemporaryTableFile(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    return extension == ".tat" || extension == ".tdx" || extension == ".tlb";
}

// The row of that key, its fields' text joined by '|'; empty when none.
std::string RowText(zeltra::TZELTRATable& table, const dataset::Variant& key) {
    table.SetIndexName("");
    if (!table.FindKey({key})) return "";
    std::string text;
    for (const dataset::TField* field : table.Fields()) text += field->AsString() + "|";
    return text;
}

class FirstEditPowerCut : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        fs::copy(data_.Path(), Seeded(), fs::copy_options::recursive);
    }
    std::string Seeded() const { return private_.Path() + "/seeded"; }

    // The data folder as seeded again, the module stopped and the engine too.
    void Reseed() {
        module_.reset();
        zeltra::GlobalEngine->SetActive(false);
        for (const fs::directory_entry& entry : fs::directory_iterator(data_.Path())) fs::remove_all(entry);
        fs::copy(Seeded(), data_.Path(), fs::copy_options::recursive);
    }

    // The row as seeded and as edited, edited through a connection of the test's own.
    std::pair<std::string, std::string> RowBeforeAndAfter(const TFirstEdit& edit) {
        Reseed();
        FixtureConnection connection(data_.Path());
        std::unique_ptr<zeltra::TZELTRATable> table = connection.OpenTable(edit.TableName);
        std::pair<std::string, std::string> rows{RowText(*table, edit.Key), ""};
        table->Edit();
        table->FieldByName(edit.Field).SetAsString(edit.Value);
        table->Post();
        rows.second = RowText(*table, edit.Key);
        return rows;
    }

    struct TRun {
        bool Cut = false;                // the machine went down before the edit was flushed
        std::size_t OpenTableSyncs = 0;  // of the shared tables' files, made by the module's start
        std::size_t EditSyncs = 0;       // made by the post and its flush
    };
    // The module started on the seeded folder, the edit posted (the module
    // flushes it), the machine going down at step of it and a power cut
    // that keeps what seed chooses.
    TRun EditUntilPowerCut(const TFirstEdit& edit, uint32_t step, uint32_t seed) {
        Reseed();
        TRun run;
        // Only the run goes through the fault layer: what it undoes is this run's.
        const faults::TFileSystemScope scope(faults_);
        faults_.Arm(zeltra::cursortest::MachineDownAtDiskChange(), UINT32_MAX);
        Start();
        EXPECT_FALSE(StartupFailed);
        // The start syncs the files of its queries' temporary results too.
        for (const faults::TFaultFileSystem::TFlushMade& flush : faults_.FlushesMade())
            run.OpenTableSyncs += IsTemporaryTableFile(flush.Path) ? 0 : 1;
        zeltra::TZELTRATable& table = *module_->Table(edit.Component);
        table.SetIndexName("");
        EXPECT_TRUE(table.FindKey({edit.Key}));
        faults_.Arm(zeltra::cursortest::MachineDownAtDiskChange(), step);
        try {
            table.Edit();
            table.FieldByName(edit.Field).SetAsString(edit.Value);
            table.Post();
        } catch (const std::exception&) {
        }
        run.Cut = faults_.Fired();
        run.EditSyncs = faults_.FlushesMade().size();
        // The process goes with the machine: nothing of its close reaches the
        // disk, and its handles stay alive until then, so that its locks pass.
        faults_.Arm(zeltra::cursortest::MachineDown(), 1);
        module_.reset();
        faults_.Disarm();
        faults_.CrashKeepingSectors(seed);
        zeltra::GlobalEngine->SetActive(false);
        return run;
    }

    // After the power cut: the table verifies without repair and holds the
    // row as before or as after the edit.
    void CheckAfterPowerCut(const TFirstEdit& edit, const std::pair<std::string, std::string>& rows) {
        FixtureConnection connection(data_.Path());
        EXPECT_TRUE(connection.Table(edit.TableName)->VerifyTable());
        std::unique_ptr<zeltra::TZELTRATable> table;
        ASSERT_NO_THROW(table = connection.OpenTable(edit.TableName));
        const std::string row = RowText(*table, edit.Key);
        EXPECT_TRUE(row == rows.first || row == rows.second) << "found: " << row;
    }

    faults::TFaultFileSystem faults_;
};

TEST_F(FirstEditPowerCut, TheFirstEditOfARunIsWholeOrAbsentAtEveryStepOfAPowerCut) {
    const TFirstEdit edits[] = {
        {"a preference's value", "tblPreferences", "Prefer", dataset::Variant("EmpSecLevel"), "PreferValue",
         std::string(200, 'v')},
        {"an employee's indexed name", "tblEmps", "Employee", dataset::Variant(1), "LastName",
         "Abernathy-Whitfield"},
    };
    for (const TFirstEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        const std::pair<std::string, std::string> rows = RowBeforeAndAfter(edit);
        uint32_t cuts = 0;
        for (uint32_t step = 1;; ++step) {
            // Each step with one of a few fixed choices of the parts kept, in turn.
            const uint32_t seed = 1 + step % 3;
            SCOPED_TRACE(testing::Message() << "machine down at step " << step << ", seed " << seed);
            const TRun run = EditUntilPowerCut(edit, step, seed);
            CheckAfterPowerCut(edit, rows);
            if (!run.Cut) {
                // Knowing the caller flushes costs no sync, and the edit syncs
                // at most each of the table's files once, as its flush did.
                EXPECT_EQ(run.OpenTableSyncs, 0u);
                EXPECT_LE(run.EditSyncs, kTableFiles);
                break;
            }
            ++cuts;
        }
        EXPECT_GT(cuts, 5u);
    }
}

}  // namespace
}  // namespace holvane::recordstest
