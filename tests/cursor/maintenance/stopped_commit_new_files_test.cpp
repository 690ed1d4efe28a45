// A writer killed in the middle of a commit leaves the commit in the table's
// journal. The table is then found damaged or lost, and one of the usual ways
// out puts new files under its name: a restore of a backup, a table made
// anew, another table renamed or copied onto the name, or a lost index file
// made anew by the next open. The journal is never put back into files it
// was not written for: what answers success leaves a table that opens,
// verifies sound and holds the rows it should, and the commit's other table
// is put back whole, with no super journal left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/killed_writer.h"
#include "cursor/support/opened_table.h"
#include "engine/storage/tables/commit_journal.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using cursortest::KillAbsenceWriter;
using cursortest::SortedRows;

enum class TWayOut { Restore, Create, RenameOnto, CopyOnto, NextOpen };

struct TNewFilesCase {
    const char* Label;
    TWayOut Way;
    // Absence's files deleted first, by extension.
    std::vector<const char*> Lost;
    // The file whose header bytes are overwritten first, by extension.
    const char* Damaged = nullptr;
};

const TNewFilesCase kNewFilesCases[] = {
    {"a restore over a damaged data header", TWayOut::Restore, {}, ".dat"},
    {"a restore over a damaged index header", TWayOut::Restore, {}, ".idx"},
    {"a restore over a damaged BLOB header", TWayOut::Restore, {}, ".blb"},
    {"a restore over a lost data file", TWayOut::Restore, {".dat"}},
    {"a table made over a lost data file", TWayOut::Create, {".dat"}},
    {"a table made where all files are lost", TWayOut::Create, {".dat", ".idx", ".blb"}},
    {"a rename onto the lost table's name", TWayOut::RenameOnto, {".dat", ".idx", ".blb"}},
    {"a copy onto the lost table's name", TWayOut::CopyOnto, {".dat", ".idx", ".blb"}},
    {"an open that makes a lost index file anew", TWayOut::NextOpen, {".idx"}},
};

const std::vector<std::string_view> kAbsenceFields = {"Name", "Notes"};
const std::vector<std::string_view> kLeaveFields = {"Name", "Days"};

void OverwriteHeaderBytes(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(16, '\xFF');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

bool SuperJournalThere(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == TCommitJournal::kSuperExtension) return true;
    return false;
}

class StoppedCommitUnderNewFiles : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        cursortest::CreateAbsenceWithMemos(saved_.Path());
        const std::string other(700, 'o');
        for (const std::string& sql : {std::string("CREATE TABLE Other (Name VARCHAR(20), Notes MEMO)"),
                                       "INSERT INTO Other VALUES ('Adams', '" + other + "')",
                                       std::string("INSERT INTO Other VALUES ('Baker', 'b')")})
            ASSERT_EQ(cursortest::RunStatement(saved_.Path(), sql), "ok") << sql;
        {
            cursortest::TDatabase made(saved_.Path());
            cursortest::CreateLeave(made, {{"Smith", 3}, {"Jones", 10}});
            ASSERT_TRUE(made.Database().Backup(backupFile_, "", {"Absence", "Leave"}, 0));
        }
        backupAbsence_ = SortedRows(saved_.Path(), "Absence", kAbsenceFields);
        otherRows_ = SortedRows(saved_.Path(), "Other", kAbsenceFields);
        {
            // Committed after the backup: a restore goes back past it.
            cursortest::TDatabase made(saved_.Path());
            std::unique_ptr<TDataCursor> absence = made.NewCursor("Absence");
            absence->OpenCursor();
            cursortest::AppendWithNotes(*absence, "Green", std::string(900, 'g'));
            absence->CloseCursor();
        }
        for (const bool withLeave : {false, true}) {
            ostest::TempFolder completed;
            ostest::CopyFolderFiles(saved_.Path(), completed.Path());
            ASSERT_FALSE(KillAbsenceWriter(completed.Path(), withLeave, 1'000'000));
            for (const char* table : {"Absence", "Leave"}) {
                const auto& fields = std::string_view(table) == "Absence" ? kAbsenceFields : kLeaveFields;
                committed_[withLeave][table] = {SortedRows(saved_.Path(), table, fields),
                                                SortedRows(completed.Path(), table, fields)};
            }
        }
    }

    // The new files put under Absence's name in folder, the way the case takes;
    // whether that answered success.
    bool TakeWayOut(const TNewFilesCase& newFiles, const std::string& folder) {
        cursortest::TDatabase database(folder);
        switch (newFiles.Way) {
            case TWayOut::Restore: {
                std::string lastLine;
                database.Database().SetMessageCallback(
                    {.Code = [&](void*, const std::string& line) { lastLine = line; }});
                const bool restored = database.Database().Restore(backupFile_, {"Absence"});
                EXPECT_TRUE(restored) << lastLine;
                return restored;
            }
            case TWayOut::Create:
                return cursortest::RunStatement(folder, "CREATE TABLE Absence (k INTEGER, notes MEMO)") ==
                       "ok";
            case TWayOut::RenameOnto:
                return cursortest::RunStatement(folder, "RENAME TABLE Other TO Absence") == "ok";
            case TWayOut::CopyOnto: {
                std::unique_ptr<TDataCursor> other = database.NewCursor("Other");
                other->OpenCursor();
                other->CopyTable("", "Absence", true, false);
                other->CloseCursor();
                return true;
            }
            case TWayOut::NextOpen:
                return true;
        }
        return false;
    }

    // What Absence holds after the way out: the backup's rows, none, Other's,
    // or every committed row with all or none of the cut commit's.
    void ExpectAbsenceAsTheWayOutLeftIt(const TNewFilesCase& newFiles, const std::string& folder,
                                        bool withLeave) {
        const std::vector<std::string_view> made = {"k"};
        const auto& fields = newFiles.Way == TWayOut::Create ? made : kAbsenceFields;
        const std::vector<std::string> first = SortedRows(folder, "Absence", fields);
        EXPECT_EQ(SortedRows(folder, "Absence", fields), first) << "a second open";
        EXPECT_TRUE(cursortest::Verifies(folder, "Absence"));
        switch (newFiles.Way) {
            case TWayOut::Restore:
                EXPECT_EQ(first, backupAbsence_);
                break;
            case TWayOut::Create:
                EXPECT_EQ(first, std::vector<std::string>{});
                break;
            case TWayOut::RenameOnto:
            case TWayOut::CopyOnto:
                EXPECT_EQ(first, otherRows_);
                break;
            case TWayOut::NextOpen: {
                const auto& [before, after] = committed_[withLeave]["Absence"];
                EXPECT_TRUE(first == before || first == after) << first.size() << " rows";
                break;
            }
        }
    }

    ostest::TempFolder saved_;
    ostest::TempFolder elsewhere_;
    const std::string backupFile_ = elsewhere_.Path() + "/absence.zbk";
    std::vector<std::string> backupAbsence_;
    std::vector<std::string> otherRows_;
    // By whether Leave took part, by table: its rows before the cut commit and with it.
    std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> committed_[2];
};

TEST_F(StoppedCommitUnderNewFiles, IsNeverPutBackIntoThemAndTheCommitsOtherTableIsPutBackWhole) {
    uint32_t kills = 0;
    for (const bool withLeave : {false, true}) {
        for (uint32_t step = 1;; ++step) {
            ostest::TempFolder killed;
            ostest::CopyFolderFiles(saved_.Path(), killed.Path());
            if (!KillAbsenceWriter(killed.Path(), withLeave, step)) break;
            ++kills;
            for (const TNewFilesCase& newFiles : kNewFilesCases) {
                SCOPED_TRACE(testing::Message()
                             << (withLeave ? "a commit of Absence and Leave" : "a commit of Absence")
                             << " killed at step " << step << ", then " << newFiles.Label);
                ostest::TempFolder folder;
                ostest::CopyFolderFiles(killed.Path(), folder.Path());
                const std::string absence = folder.Path() + "/Absence";
                for (const char* extension : newFiles.Lost) fs::remove(absence + extension);
                if (newFiles.Damaged != nullptr) {
                    OverwriteHeaderBytes(absence + newFiles.Damaged);
                    ASSERT_FALSE(cursortest::OpenTable(folder.Path(), "Absence", kAbsenceFields).Opened)
                        << "the damage lets the table open";
                }
                ASSERT_TRUE(TakeWayOut(newFiles, folder.Path()));
                ExpectAbsenceAsTheWayOutLeftIt(newFiles, folder.Path(), withLeave);
                const auto& [before, after] = committed_[withLeave]["Leave"];
                const std::vector<std::string> leave = SortedRows(folder.Path(), "Leave", kLeaveFields);
                EXPECT_TRUE(leave == before || leave == after) << leave.size() << " rows of Leave";
                EXPECT_FALSE(SuperJournalThere(folder.Path()));
            }
        }
    }
    EXPECT_GT(kills, 20u);
    std::cout << kills << " kills, each followed by " << std::size(kNewFilesCases) << " ways out\n";
}

// A restore killed at any step, over a table whose journal holds a killed
// writer's commit, leaves the table as it was (the commit put back into the
// files it was written for) or as restored, and a restore run again then
// holds the backup's rows.
TEST_F(StoppedCommitUnderNewFiles, ARestoreKilledAtAnyStepLeavesTheTableAsItWasOrAsRestored) {
    constexpr uint32_t kWriterStep = 5;
    uint32_t kills = 0;
    for (const char* damaged : {"", ".idx"}) {
        for (const char* kind : {"flush", "rename", "delete"}) {
            for (uint32_t nth = 1;; ++nth) {
                SCOPED_TRACE(testing::Message() << "damaged: '" << damaged
                                                << "', the restore killed before its " << kind << " " << nth);
                ostest::TempFolder folder;
                ostest::CopyFolderFiles(saved_.Path(), folder.Path());
                ASSERT_TRUE(KillAbsenceWriter(folder.Path(), false, kWriterStep));
                if (*damaged != 0) OverwriteHeaderBytes(folder.Path() + "/Absence" + damaged);
                {
                    ostest::HelperProcess restorer(fixtures::HelperPath("cursor_user"));
                    ASSERT_EQ(restorer.Ask("open " + folder.Path()), "ok");
                    const std::string reply =
                        restorer.Ask("restoreheld " + std::string(kind) + " " + std::to_string(nth) + " " +
                                     backupFile_ + " Absence");
                    if (reply != "held") {
                        ASSERT_EQ(reply, "ok");
                        break;
                    }
                    restorer.Kill();
                }
                ++kills;
                cursortest::TOpened opened = cursortest::OpenTable(folder.Path(), "Absence", kAbsenceFields);
                std::sort(opened.Rows.begin(), opened.Rows.end());
                const auto& [before, after] = committed_[false]["Absence"];
                if (opened.Opened) {
                    const bool asItWas = *damaged == 0 && (opened.Rows == before || opened.Rows == after);
                    EXPECT_TRUE(asItWas || opened.Rows == backupAbsence_) << opened.Rows.size() << " rows";
                    EXPECT_TRUE(cursortest::Verifies(folder.Path(), "Absence"));
                } else {
                    EXPECT_NE(*damaged, 0) << "an undamaged table that does not open";
                }
                cursortest::TDatabase again(folder.Path());
                ASSERT_TRUE(again.Database().Restore(backupFile_, {"Absence"}));
                EXPECT_EQ(SortedRows(folder.Path(), "Absence", kAbsenceFields), backupAbsence_);
            }
        }
    }
    EXPECT_GT(kills, 10u);
    std::cout << kills << " kills of a restore\n";
}

}  // namespace
}  // namespace zeltra
