// Opening and closing cursors: every field and index definition survives
// create, open, close and reopen, also in another process; the modes of an
// open; handles looked up among the live cursors; and an open that fails at
// any call of the file layer leaves nothing held.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/watched_leave.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/sql/query_statement.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/os/os_file_counters.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::Field;
using cursortest::Index;

// Every kind of member a definition can carry.
TTableDesign RichDesign() {
    TTableDesign design;
    TTableOptions& options = design.Options;
    // ExpectTableHolds repeats these options as literals instead of reading them from the design,
    // so a change here needs the same change there.
    options.UserMajorVersion = 3;
    options.UserMinorVersion = 14;
    options.Description = "Time off of every employee";
    options.IndexPageSize = 8192;
    options.BlobBlockSize = 1024;
    options.LastAutoIncValue = -1;
    design.Fields = {Field(1, "EmpID", fieldtype::Integer, 0, fieldsubtype::AutoInc),
                     Field(2, "Name", fieldtype::String, 40),
                     Field(3, "Start", fieldtype::Date),
                     Field(4, "Hours", fieldtype::BCD),
                     Field(5, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo),
                     Field(6, "Approved", fieldtype::Boolean),
                     Field(7, "Badge", fieldtype::Bytes, 16)};
    // Fields is indexed from 0 while field numbers start at 1, so Fields[1] is field 2, Name, and
    // Fields[4] is field 5, Notes. The index definitions below list field numbers: {2, 3} means
    // Name and Start.
    design.Fields[1].SetRequired(true);
    design.Fields[1].SetDescription("Family name first");
    design.Fields[2].SetDefaultValue("CURRENT_DATE");
    design.Fields[3].SetDecimals(2);
    design.Fields[3].SetMinValue("0");
    design.Fields[3].SetMaxValue("24");
    design.Fields[4].SetCompressionLevel(6);
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    TIndexDescriptor byName = Index("ByName", {2, 3});
    byName.SetCaseInsensitive(true);
    byName.SetFieldDescending(2, true);
    byName.SetCompression(keycompression::DupByte);
    design.Indexes[1] = byName;
    TIndexDescriptor byStart = Index("ByStart", {3}, true);
    byStart.SetDescending(true);
    byStart.SetNoKeyStatistics(true);
    design.Indexes[2] = byStart;
    // Counts the secondary indexes alone, ByName in slot 1 and ByStart in slot 2. The primary and
    // the text index have slots of their own and are left out, which is why ExpectTableHolds can
    // compare this with GetSecondaryIndexCount.
    design.IndexCount = 2;
    design.Indexes[kTextIndexSlot] = Index("", {2, 5});
    return design;
}

// A definition as a table file keeps it: without what lives in memory only.
TFieldDefinition Stored(TFieldDefinition def) {
    // The parameter is a copy, so clearing it leaves the definition of the caller as it was.
    def.ClearInMemoryEntries();
    return def;
}

// The cursor must be open, since Table() gives null after a close and is dereferenced at once. The
// expected names also assume that the table is called Leave.
void ExpectTableHolds(const TDataCursor& cursor, const TTableDesign& design) {
    TDataTable& table = *cursor.Table();
    const TDataFile& data = table.DataFile();
    EXPECT_EQ(data.GetUserMajorVersion(), 3);
    EXPECT_EQ(data.GetUserMinorVersion(), 14);
    EXPECT_EQ(data.GetDescription().str(), "Time off of every employee");
    EXPECT_EQ(data.GetIndexPageSize(), 8192u);
    EXPECT_EQ(data.GetBlobBlockSize(), 1024u);
    // RichDesign sets -1, yet the table made from it reports 0. The other options are expected
    // back just as they were given.
    EXPECT_EQ(data.GetLastAutoIncValue(), 0u);
    // Ends the check here if the counts differ, because the loop below uses one index for the
    // design, the data file and the cursor's own definitions.
    ASSERT_EQ(cursor.FieldCount(), design.Fields.size());
    for (std::size_t i = 0; i < design.Fields.size(); ++i) {
        SCOPED_TRACE(design.Fields[i].Name().str());
        // Both sides go through Stored, so the raw bytes can be compared whole: an entry that
        // lives in memory only would otherwise make equal definitions differ.
        EXPECT_EQ(Stored(data.FieldDefs()[i]).bytes, Stored(design.Fields[i]).bytes);
        const TFieldDefinition& copy = cursor.FieldDefs()[i];
        // The cursor's copy also tells where a field comes from. For the first field that is the
        // qualified name Leave.EmpID, origin field number 1 and the folder of the cursor's
        // database.
        EXPECT_EQ(copy.QualifiedName().str(), "Leave." + design.Fields[i].Name().str());
        EXPECT_EQ(copy.OriginFieldNumber(), design.Fields[i].FieldNumber());
        EXPECT_EQ(copy.OriginDatabase().str(), cursor.Database().Directory().str());
    }
    EXPECT_EQ(table.IndexFile().GetSecondaryIndexCount(), design.IndexCount);
    // Covers each slot RichDesign fills, comparing whole descriptors, so a lost flag such as the
    // descending order of ByStart shows up as well as a wrong field list.
    for (int32_t slot : {0, 1, 2, kTextIndexSlot}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(table.IndexFile().GetIndexDesc(slot), design.Indexes[slot]);
    }
    // The design gives cause for three of these flags: EmpID counts up by itself, Start has a
    // default, and Hours has a minimum and a maximum. It has no computed field, so the last one
    // must stay false.
    EXPECT_TRUE(cursor.HasAutoInc());
    EXPECT_TRUE(cursor.HasDefaults());
    EXPECT_TRUE(cursor.HasValidityChecks());
    EXPECT_FALSE(cursor.HasComputedFields());
}

class CursorOpen : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    // Declared before the database, which takes its path. Members are destroyed in reverse order,
    // so the database goes first and the folder outlives it.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(CursorOpen, CreateOpenCloseAndReopenKeepEveryDefinition) {
    TTableDesign design = RichDesign();
    std::unique_ptr<TDataCursor> creator = database_.NewCursor("Leave.dat", true);
    // With false the cursor is left closed after the table is made, and the database keeps no
    // table object. The next test passes true and goes on using the cursor as an open one.
    creator->CreateTable(design, false);
    EXPECT_FALSE(creator->Active());
    EXPECT_TRUE(database_.Database().Tables().empty());

    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    // The same cursor object is used in both rounds, so the second one also shows that a close
    // leaves nothing behind that would disturb the next open.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cursor->OpenCursor();
        ExpectTableHolds(*cursor, design);
        cursor->CloseCursor();
        EXPECT_EQ(cursor->Table(), nullptr);
        EXPECT_EQ(cursor->FieldCount(), 0);
        EXPECT_TRUE(database_.Database().Tables().empty());
    }
}

TEST_F(CursorOpen, ATableMadeHereOpensInAnotherProcessWithTheSameDefinitions) {
    TTableDesign design = RichDesign();
    std::unique_ptr<TDataCursor> creator = database_.NewCursor("Leave", true);
    creator->CreateTable(design, true);
    // Taken while the creating cursor is still open, since the digest needs its definitions, and
    // closed right after: this cursor has the table exclusively, so the other process could not
    // open it before that.
    const std::string here = cursortest::DefinitionDigest(*creator);
    creator->CloseCursor();

    ostest::HelperProcess other(fixtures::HelperPath("cursor_user"));
    ASSERT_EQ(other.Ask("open " + folder_.Path()), "ok");
    EXPECT_EQ(other.Ask("opencursor Leave"), "ok");
    EXPECT_EQ(other.Ask("definitions"), "ok " + here);
}

TEST_F(CursorOpen, OpeningAndClosingTwiceDoNothing) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    TDataTable* table = cursor->Table();
    cursor->OpenCursor();
    // A second open that took the table again would raise the use count to 2, and a single close
    // would then no longer let the table go.
    EXPECT_EQ(cursor->Table(), table);
    EXPECT_EQ(table->UseCount(), 1);
    cursor->CloseCursor();
    cursor->CloseCursor();
    EXPECT_FALSE(cursor->Active());
}

TEST_F(CursorOpen, AFirstOpenReadsTheHeadersAndTheFirstRowInOneReadLockWindowAndGivesItBack) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 10}});
    // A second database object on the same folder stands for another session, so its open does not
    // find a table object that database_ already has.
    cursortest::TDatabase other(folder_.Path());
    std::unique_ptr<TDataCursor> cursor = other.NewCursor("Leave");
    // The counter runs on from earlier work, so the calls of this open are the difference between
    // two readings. The second reading is taken before CurrentName, whose own calls must not be
    // counted.
    const uint64_t before = os::FileCounters().LockCalls;
    cursor->OpenCursor();
    const uint64_t lockCalls = os::FileCounters().LockCalls - before;
    // Jones was posted second but comes first in the primary index, so this is the first row of
    // the active order and not the first record of the file.
    EXPECT_EQ(cursortest::CurrentName(*cursor), "Jones");
    // The lock file's list read under its write byte, then the table's read byte taken and given back once.
    EXPECT_EQ(lockCalls, 4u);
    // Nothing stays held: another session writes at once, and the cursor sees the row.
    std::unique_ptr<TDataCursor> writer = database_.NewCursor("Leave");
    writer->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { cursortest::PostLeaveRow(*writer, "Brown", 5); }).Code, 0);
    cursor->Refresh();
    EXPECT_EQ(cursor->GetRecordCount(), 3);
}

TEST(CursorOpenFiles, AnOpenAsksOnlyWhetherALockFileIsToBeMadeAndNeverForAnAttribute) {
    cursortest::StartedEngine();
    ostest::TempFolder folder;
    {
        cursortest::TDatabase maker(folder.Path());
        cursortest::CreateLeave(maker, {{"Smith", 3}});
    }
    faults::TFaultFileSystem files;
    // Installed before the database is made, so that its calls go through the recording file
    // system from the start. The table itself was made before, and what that asked is not in the
    // list.
    faults::TFileSystemScope scope(files);
    cursortest::TDatabase database(folder.Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->OpenCursor();
    // Copied right after the open, so that later reads of the cursor cannot add to the questions
    // counted below.
    const std::vector<std::string> asked = files.ExistsQuestions();
    const auto questionsAbout = [&](const std::string& fileName) {
        return std::count_if(asked.begin(), asked.end(), [&](const std::string& name) {
            // Compares the bare file name, whichever slash the path uses. Without a slash
            // find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
            return name.substr(name.find_last_of("/\\") + 1) == fileName;
        });
    };
    // Once before making a lock file: the open of each file tells by itself
    // whether the file is there, and so whether a move that stopped part-way
    // may have left the data file aside, and who may write it.
    EXPECT_EQ(questionsAbout(GetDataEngine().LockFileName.str()), 1);
    for (const char* fileName : {"Leave.dat", "Leave.idx"})
        EXPECT_EQ(questionsAbout(fileName), 0) << fileName;
    EXPECT_EQ(files.AttributeQuestions(), std::vector<std::string>{});
    EXPECT_EQ(cursortest::CurrentName(*cursor), "Smith");
}

TEST(CursorOpenFiles, AnOpenOfATableWithNothingBesideItAsksAfterNoNameAStoppedOperationLeaves) {
    cursortest::TWatchedLeave leave({{"Smith", 3}});
    cursortest::TDatabase database(leave.Folder().Path());
    std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
    cursor->OpenCursor();
    // One listing of the folder shows only the table's own files and its
    // journal: no note, backup or set aside to look for one by one, each a
    // round trip on a network drive, and a listing of the folder when missing.
    for (const std::string& name : leave.Files().ExistsQuestions()) {
        const std::string file = name.substr(name.find_last_of("/\\") + 1);
        // A name that does not begin with the table's name and a dot passes. Among those that do,
        // Leave.rjn is the one allowed, so even a question about Leave.dat would fail here.
        EXPECT_TRUE(!file.starts_with("Leave.") || file == "Leave.rjn") << file;
    }
    EXPECT_EQ(cursortest::CurrentName(*cursor), "Smith");
}

TEST_F(CursorOpen, ModesDecideTheIndexAndPositionAnOpenLeaves) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 10}});
    struct TModeCase {
        const char* Name;
        bool Source, Repairing;
        uint8_t Index;
        bool Bof, Eof;
        const char* Current;
    };
    // Smith was posted first and Jones comes first by key: the plain open starts at Jones in the
    // primary index, the source open at Smith in physical order. A repairing open stands on no
    // row, which shows as Bof and Eof both true.
    for (const TModeCase& c : {TModeCase{"plain", false, false, kPrimaryIndexSlot, true, false, "Jones"},
                               TModeCase{"source", true, false, kPhysicalOrder, true, false, "Smith"},
                               TModeCase{"repairing", false, true, kPhysicalOrder, true, true, ""}}) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
        // Both flags are set before the open, which is what acts on them.
        cursor->SourceCursor = c.Source;
        cursor->Repairing = c.Repairing;
        cursor->OpenCursor();
        EXPECT_EQ(cursor->ActiveIndex(), c.Index);
        EXPECT_EQ(cursor->Bof(), c.Bof);
        EXPECT_EQ(cursor->Eof(), c.Eof);
        if (!c.Repairing) {
            EXPECT_EQ(cursortest::CurrentName(*cursor), c.Current);
        }
        // Holds for the repairing cursor too: both ends being true does not mean there that the
        // table is empty.
        EXPECT_EQ(cursor->GetRecordCount(), 2);
    }
}

TEST_F(CursorOpen, ARepairCursorOpensATableWhoseRecordLayoutIsDamaged) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    {
        // Days claims to lie inside Name.
        std::fstream file(folder_ / "Leave.dat", std::ios::in | std::ios::out | std::ios::binary);
        // The stream closes with its block, so the changed byte has reached the file before the
        // cursor opens it.
        file.seekp(512 + 768 + 172);
        file.put(30);
    }
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    EXPECT_EQ(RaisedBy([&] { cursor->OpenCursor(); }).Code, ZELTRA_HEADERCORRUPT);
    // The same cursor is used again after its failed open. The damage is still in the file; just
    // the mode differs, and it lets the open through.
    cursor->Repairing = true;
    cursor->OpenCursor();
    EXPECT_TRUE(cursor->Active());
    EXPECT_EQ(cursor->ActiveIndex(), kPhysicalOrder);
}

TEST_F(CursorOpen, AMissingIndexFileIsMadeAnewWithThePrimaryIndexOfEveryRecord) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 10}, {"Brown", 5}});
    std::filesystem::remove(folder_ / "Leave.idx");
    // Kept open while the second cursor opens, so that both work on one shared table object.
    std::unique_ptr<TDataCursor> first = database_.NewCursor("Leave");
    first->OpenCursor();
    EXPECT_EQ(first->GetRecordCount(), 3);
    // In RecordID order now: the default primary index.
    EXPECT_EQ(cursortest::CurrentName(*first), "Smith");
    // The shared table is rebuilt once: a second cursor finds the index.
    std::unique_ptr<TDataCursor> second = database_.NewCursor("Leave");
    second->OpenCursor();
    EXPECT_EQ(second->GetRecordCount(), 3);
    first->CloseCursor();
    second->CloseCursor();
    // Both cursors are closed by now, so this open starts from the files on disk and not from the
    // table object the first two shared.
    std::unique_ptr<TDataCursor> later = database_.NewCursor("Leave");
    later->OpenCursor();
    EXPECT_EQ(later->GetRecordCount(), 3);
}

TEST_F(CursorOpen, AnEmptyTableOpensWithBothEnds) {
    cursortest::CreateLeave(database_, {});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    EXPECT_TRUE(cursor->Bof());
    EXPECT_TRUE(cursor->Eof());
    EXPECT_EQ(cursor->GetRecordCount(), 0);
}

TEST_F(CursorOpen, NamesAreCutCleanedAndCarriedByErrors) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor(std::string(70, 'T') + ".dat");
    // The 70 letters are cut to 60. The extension is gone as well, though this name is too long to
    // show that by itself; the display name below does.
    EXPECT_EQ(cursor->TableName().str(), std::string(60, 'T'));
    cursor->SetDisplayName("Result.dat");
    EXPECT_EQ(cursor->GetDisplayName().str(), "Result");
    cursor->SetTableName("Missing");
    const TRaised missing = RaisedBy([&] { cursor->OpenCursor(); });
    EXPECT_EQ(missing.Code, ZELTRA_OSENOENT);
    EXPECT_FALSE(cursor->Active());
    // The failed open must also drop the table object it may have entered in the database's list.
    EXPECT_TRUE(database_.Database().Tables().empty());
}

TEST_F(CursorOpen, NavigationOnACursorWhoseOpenFailedRaisesNotOpen) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Missing");
    EXPECT_EQ(RaisedBy([&] { cursor->OpenCursor(); }).Code, ZELTRA_OSENOENT);
    // The sizes do not matter: with no table open, each call has to raise before it reads or fills
    // a buffer.
    std::vector<uint8_t> buffer(64);
    std::vector<uint8_t> bookmark(64);
    int32_t count = 1;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"SetToBegin", [&] { cursor->SetToBegin(); }},
        {"SetToEnd", [&] { cursor->SetToEnd(); }},
        {"SetToRecordNumber", [&] { cursor->SetToRecordNumber(1); }},
        {"GetNextRecord", [&] { cursor->GetNextRecord(buffer.data()); }},
        {"GetPriorRecord", [&] { cursor->GetPriorRecord(buffer.data()); }},
        {"ReadFirstRecordBlock",
         [&] { cursor->ReadFirstRecordBlock(count, buffer.data(), bookmark.data()); }},
        {"ReadNextRecordBlock", [&] { cursor->ReadNextRecordBlock(count, buffer.data(), bookmark.data()); }},
        {"ReadPriorRecordBlock",
         [&] { cursor->ReadPriorRecordBlock(count, buffer.data(), bookmark.data()); }},
        {"ReadLastRecordBlock", [&] { cursor->ReadLastRecordBlock(count, buffer.data(), bookmark.data()); }},
        {"ReadAbsoluteRecordBlock",
         [&] { cursor->ReadAbsoluteRecordBlock(1, count, buffer.data(), bookmark.data()); }},
        {"ReadBookmarkRecordBlock",
         [&] {
             cursor->ReadBookmarkRecordBlock(0, bookmark.data(), buffer.data(), bookmark.data(), count,
                                             false);
         }},
        {"SetToBookmark", [&] { cursor->SetToBookmark(bookmark.data(), false, false); }},
    };
    for (const auto& [name, call] : calls) {
        const TRaised raised = RaisedBy(call);
        // The code for a cursor that is not open, not the missing-file code of the failed open
        // before it. The message still has to name the table, although it was never opened.
        EXPECT_EQ(raised.Code, ZELTRA_OSEBADF) << name;
        EXPECT_NE(raised.Message.find("Missing"), std::string::npos) << name << ": " << raised.Message;
    }
}

TEST_F(CursorOpen, AnExclusiveConflictLeavesTheOtherCursorAsItWas) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> shared = database_.NewCursor("Leave");
    shared->OpenCursor();
    std::unique_ptr<TDataCursor> exclusive = database_.NewCursor("Leave", true);
    EXPECT_EQ(RaisedBy([&] { exclusive->OpenCursor(); }).Code, ZELTRA_OSEACCES);
    EXPECT_FALSE(exclusive->Active());
    // The refused cursor must not be counted as a user of the table, or the close below would not
    // free it for the exclusive open that follows.
    EXPECT_EQ(shared->Table()->UseCount(), 1);
    shared->CloseCursor();
    exclusive->OpenCursor();
    EXPECT_TRUE(exclusive->Active());
}

TEST_F(CursorOpen, HandlesNameOnlyLiveCursors) {
    auto cursor = database_.NewCursor("Leave");
    // The cursor is never opened in this test: a handle is valid from the making of the cursor to
    // its end, whether or not it has a table.
    const int32_t handle = cursor->Handle();
    EXPECT_EQ(TDataCursor::FindCursor(handle), cursor.get());
    TQueryStatement statement(database_.Database());
    // The statement is alive and has a handle too, but it is no cursor, so the lookup gives null
    // instead of an object of the wrong kind. It is not counted among the database's cursors
    // either.
    EXPECT_EQ(TDataCursor::FindCursor(statement.Handle()), nullptr);
    EXPECT_EQ(TDataCursor::FindCursor(0), nullptr);
    EXPECT_EQ(TDataCursor::FindCursor(-handle), nullptr);
    EXPECT_EQ(database_.Database().Cursors().size(), 1u);
    cursor.reset();
    EXPECT_EQ(TDataCursor::FindCursor(handle), nullptr);
    EXPECT_TRUE(database_.Database().Cursors().empty());
}

TEST_F(CursorOpen, ADatabaseThatGoesClosesAndFreesItsCursors) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    auto other = std::make_unique<cursortest::TDatabase>(folder_.Path());
    // Made with plain new because the database frees it when it goes; a smart pointer here would
    // free it a second time.
    auto* cursor = new TDataCursor(other->Database());
    cursor->SetTableName("Leave");
    cursor->OpenCursor();
    // Saved beforehand, since the cursor pointer dangles once the database is gone and may not be
    // used after that.
    const int32_t handle = cursor->Handle();
    other.reset();
    EXPECT_EQ(TDataCursor::FindCursor(handle), nullptr);
    // Nothing of the table stays held: this database may now have it alone.
    std::unique_ptr<TDataCursor> exclusive = database_.NewCursor("Leave", true);
    exclusive->OpenCursor();
    EXPECT_TRUE(exclusive->Active());
}

TEST_F(CursorOpen, ABuildThatPurgesADuplicateFreesItsSlot) {
    cursortest::CreateLeave(database_, {{"Jones", 3}, {"Smith", 3}, {"Brown", 5}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    cursor->OpenCursor();
    TIndexDescriptor byDays = Index("ByDays", {2}, true);
    byDays.SetKeyLength(5);
    byDays.SetKeyFieldCount(1);
    // Jones and Smith both have 3 days, so the build keeps one of them and drops the other: two of
    // the three records remain.
    cursor->AddSecondaryIndex(byDays, true);
    TDataFile& data = cursor->Table()->DataFile();
    EXPECT_EQ(data.GetRecordCount(), 2u);
    const int32_t freed = data.GetNextFreeRecord();
    // Either of the two duplicates may be the one dropped, so record 1 or 2 is accepted, while
    // record 3, Brown, has a key of its own and must stay. The number is used for the read below,
    // hence the assert.
    ASSERT_TRUE(freed == 1 || freed == 2) << freed;
    std::vector<uint8_t> image;
    EXPECT_FALSE(cursor->ReadRecordImage(freed, image));
}

TEST_F(CursorOpen, AnOpenFailingAtAnyFileCallHoldsNothingAfterwards) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 10}});
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    int32_t failedOpens = 0;
    for (const faults::TFault& fault : faults::EveryFileFault()) {
        // Starts again for each kind of fault. The first run fails the first matching call of the
        // open, the next run the second, and so on through the calls.
        uint32_t step = 0;
        faults::ForEachFaultStep(faults, fault, [&] {
            // Making the database and the cursor must not meet a fault. Arming again right before
            // the open makes the step count calls of the open alone.
            faults.Disarm();
            cursortest::TDatabase database(folder_.Path());
            std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave");
            faults.Arm(fault, ++step);
            const TRaised raised = RaisedBy([&] { cursor->OpenCursor(); });
            const bool fired = faults.Fired();
            faults.Disarm();
            // A fault need not fail the open. Where it raises, the cursor must be closed and the
            // table gone from the list; where it is survived, the cursor must be fully usable and
            // see both rows.
            if (raised.Code != 0) {
                ++failedOpens;
                EXPECT_FALSE(cursor->Active()) << fault.Name;
                EXPECT_EQ(cursor->Table(), nullptr);
                EXPECT_TRUE(database.Database().Tables().empty());
            } else {
                EXPECT_EQ(cursor->GetRecordCount(), 2);
                cursor->CloseCursor();
            }
            // The cursor has to go before the exclusive open, but its database is still alive
            // here, so anything its session went on holding would be noticed.
            cursor.reset();
            // No use, lock or file of the table is left: another session has it alone.
            std::unique_ptr<TDataCursor> alone = database_.NewCursor("Leave", true);
            EXPECT_EQ(RaisedBy([&] { alone->OpenCursor(); }).Code, 0) << fault.Name << " fired " << fired;
            alone->CloseCursor();
        });
    }
    // Keeps the test from passing without having tested anything: if the faults stopped reaching
    // the open, every run would succeed and the checks after a failure would never be made.
    EXPECT_GT(failedOpens, 20);
}

}  // namespace
}  // namespace zeltra
