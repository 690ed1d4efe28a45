// Altering a table: names and descriptions are rewritten without touching a
// record, a new index is built alone, changed fields rebuild the table with
// every value converted and every loss reported, and a run that is stopped or
// fails leaves the table's files as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "engine/cursor/maintenance/table_rebuild.h"
#include "engine/foundation/values/records_bitmap.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/exceptions.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using cursortest::TImage;

// One call of the data-lost callback.
struct TLoss {
    TDataLoss Cause;
    // The name of the field concerned, or for a key violation the name of the index, which is
    // "Primary" for the primary key.
    std::string Context;
    // Lets the tests compare whole lists of losses, so a missing, extra or reordered report fails
    // them.
    friend bool operator==(const TLoss&, const TLoss&) = default;
};

class TableAlter : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        // The private directory is kept apart from the table's folder, so work files left behind
        // can be told from the table's own files.
        database_.Session().SetPrivateDirectory(work_.Path());
    }

    std::string File(const std::string& name) const { return ostest::ReadText(folder_ / name); }
    bool Exists(const std::string& name) const { return fs::exists(folder_ / name); }
    // The table's three files, by name.
    std::map<std::string, std::string> TableFiles(const std::string& table) const {
        // Files that do not exist are left out of the map, so comparing two maps also catches a
        // file that has appeared or vanished, not just changed bytes.
        std::map<std::string, std::string> files;
        for (const char* extension : {".dat", ".idx", ".blb"}) {
            if (Exists(table + extension)) files[table + extension] = File(table + extension);
        }
        return files;
    }
    // The records of a data file: everything after the header and the field definitions.
    std::string RecordBytes(const std::string& table) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(table);
        cursor->OpenCursor();
        // Where the records begin is asked of the table itself, which must be open for that. The
        // file is read only after the cursor is closed.
        const auto offset = static_cast<std::size_t>(cursor->Table()->DataFile().GetDataOffset());
        cursor->CloseCursor();
        return File(table + ".dat").substr(offset);
    }
    // No work file is left in the private directory (its database's lock file aside).
    bool WorkFolderEmpty() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(work_.Path())) {
            if (entry.path().extension() != ".lck") return false;
        }
        return true;
    }

    // The table's definition as it stands, to be changed and given back to AlterTable.
    TTableDesign CurrentDesign(TDataCursor& cursor) {
        // The cursor must come in closed and is given back closed, because AlterTable refuses an
        // open one with ZELTRA_TABLEOPEN.
        cursor.OpenCursor();
        TTableDesign design = DesignOf(cursor);
        cursor.CloseCursor();
        return design;
    }

    // Absence with rows of Name and Days; the Notes of each row hold its name twice.
    std::unique_ptr<TDataCursor> CreateAbsence(const std::vector<std::pair<std::string, int32_t>>& rows) {
        // The cursor is exclusive, as AlterTable requires, and is returned closed so that a test
        // can alter the table with it directly. Rows get the RecordIDs 1, 2, 3 and so on in the
        // order given.
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
        TTableDesign design = cursortest::AbsenceDesign();
        cursor->CreateTable(design, true);
        for (const auto& [name, days] : rows) {
            TImage image(*cursor);
            cursor->InitRecord(image.data());
            image.SetText("Name", name);
            image.SetInt("Days", days);
            const std::string notes = name + " " + name;
            // The memo goes in through the same image that is appended afterwards. Appending first
            // would store the record before its Notes were written.
            cursor->OpenBlob(4, image.bytes(), {.Mode = TBlobMode::ReadWrite});
            cursor->PutBlob(4, image.bytes(), true, 0,
                            {reinterpret_cast<const uint8_t*>(notes.data()), notes.size()});
            cursor->AppendRecord(image.data(), {});
        }
        cursor->CloseCursor();
        return cursor;
    }

    // Records every loss; the StopAt-th loss (from 1; 0 for none) stops the run.
    void ListenForLosses(TDataCursor& cursor, std::size_t stopAt = 0, bool stopAsking = false) {
        cursor.SetDataLostCallback(
            {[this, stopAt, stopAsking](void*, TDataLoss cause, const std::string& text, bool& stop,
                                        bool& goOn) {
                 losses_.push_back({cause, text});
                 // The loss has just been added, so the size is at least 1 and a stopAt of 0 never
                 // matches. With stopAt 2 the first loss gives 1 and goes on, the second gives 2
                 // and ends the run.
                 goOn = losses_.size() != stopAt;
                 // This flag does not end the run: it ends the asking, after which further losses
                 // are accepted without a call.
                 stop = stopAsking;
             },
             nullptr});
    }

    // Every record in physical order: Name, the Days value or "-" for NULL,
    // the memo Notes, and the RecordID.
    std::vector<std::string> Rows(const std::string& table) { return RowsIn(database_, table); }
    // Static and given its database, so the crash test can read a table in a folder other than the
    // fixture's.
    static std::vector<std::string> RowsIn(cursortest::TDatabase& database, const std::string& table) {
        std::unique_ptr<TDataCursor> cursor = database.NewCursor(table);
        cursor->OpenCursor();
        std::vector<std::string> rows;
        std::vector<uint8_t> image;
        for (int32_t recordNo = 1; recordNo <= cursor->GetRecordSlotCount(); ++recordNo) {
            // Slots are numbered from 1, and one that yields no record is passed over, so the list
            // holds live records only.
            if (!cursor->ReadRecordImage(recordNo, image)) continue;
            TImage row(*cursor);
            row.bytes() = image;
            std::string text = row.Text("Name") + "|";
            // One test renames Days to Taken. Reading whichever is there lets it compare the rows
            // before and after the rename directly.
            const std::string days = cursor->FieldExists("Days") ? "Days" : "Taken";
            const bool small = cursor->FindFieldDef(days).FieldType() == fieldtype::SmallInt;
            // A small integer keeps only the low 16 bits of what Int returns, with their sign:
            // 0x00010003 would be shown as 3, and 0x0000FFFF as -1.
            const int32_t value = small ? int16_t(row.Int(days)) : row.Int(days);
            text += row.IsNull(days) ? "-" : std::to_string(value);
            if (cursor->FieldExists("Notes")) {
                // The slot number is written as four little-endian bytes from byte 1 of the image
                // before the blob calls, which are handed this image rather than a cursor
                // position.
                rtl::StoreLE<int32_t>(&image[1], recordNo);
                // OpenBlob returns the memo's length, which sizes the buffer GetBlob then fills.
                // The open must come first and FreeBlob last, for each record.
                std::string notes(static_cast<std::size_t>(cursor->OpenBlob(4, image, {.Temporary = true})),
                                  '\0');
                cursor->GetBlob(4, image, true, 0, {reinterpret_cast<uint8_t*>(notes.data()), notes.size()});
                cursor->FreeBlob(4, image, true);
                text += "|" + notes;
            }
            // A whole row reads "Smith|3|Smith Smith|1"; in a table without Notes it is
            // "Smith|3|1".
            rows.push_back(text + "|" + std::to_string(row.RecordID()));
        }
        return rows;
    }

    // Verification finds nothing wrong with the table.
    bool Sound(const std::string& table) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(table, true);
        // With true as its first argument RepairTable only verifies and returns false if it finds
        // damage; with false it repairs.
        return cursor->RepairTable(true, false, false, false, false, false);
    }

    // The folders are declared before the database, so they outlive it and are removed only after
    // it has let go of its files.
    ostest::TempFolder folder_;
    ostest::TempFolder work_;
    cursortest::TDatabase database_{folder_.Path()};
    std::vector<TLoss> losses_;
};

TEST_F(TableAlter, RenamesAndDescriptionsRewriteDefinitionsButNoRecord) {
    std::unique_ptr<TDataCursor> cursor = CreateAbsence({{"Smith", 3}, {"Jones", 5}});
    const std::string recordsBefore = RecordBytes("Absence");
    const std::vector<std::string> rowsBefore = Rows("Absence");
    TTableDesign design = CurrentDesign(*cursor);
    design.Fields[1].SetName("Taken");
    design.Fields[1].SetDescription("Days taken");
    // Slot 1 is the first secondary index; the primary key and the text index have slots of their
    // own.
    design.Indexes[1].SetName("ByNumber");
    design.Options.Description = "Absences of the year";
    design.Options.UserMajorVersion = 2;
    ListenForLosses(*cursor);
    std::vector<int32_t> progress;
    cursor->SetProgressCallback({[&](void*, int32_t percent) { progress.push_back(percent); }, nullptr});

    // The second argument turns backups off. It is false here, so the missing backup files below
    // do show that nothing was rebuilt.
    cursor->AlterTable(design, false, false, false);

    EXPECT_FALSE(cursor->Active());
    EXPECT_EQ(RecordBytes("Absence"), recordsBefore);
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(losses_.empty());
    // Nothing was rebuilt, so nothing was kept as a backup.
    EXPECT_FALSE(Exists("Absence.dbk"));
    EXPECT_FALSE(Exists("Absence.ibk"));
    cursor->OpenCursor();
    EXPECT_TRUE(cursor->FieldExists("Taken"));
    EXPECT_EQ(cursor->FindFieldDef("Taken").Description(), "Days taken");
    EXPECT_EQ(cursor->GetIndexDesc(1).Name(), "ByNumber");
    EXPECT_EQ(cursor->Table()->DataFile().GetDescription(), "Absences of the year");
    EXPECT_EQ(cursor->GetUserMajorVersion(), 2);
    // An unknown index name raises an error, so this call passes only if the index can be chosen
    // by its new name.
    cursor->SetIndexName("ByNumber");
    cursor->CloseCursor();
    // The row texts leave out column names, so they must be equal although Days is now called
    // Taken.
    EXPECT_EQ(Rows("Absence"), rowsBefore);
    EXPECT_TRUE(Sound("Absence"));
}

// A counter below the values records hold would hand one of them out again.
TEST_F(TableAlter, TheAutoIncrementCounterNeverGoesBelowTheTablesInPlace) {
    std::unique_ptr<TDataCursor> cursor = CreateAbsence({{"Smith", 3}, {"Jones", 5}});
    TTableDesign design = CurrentDesign(*cursor);
    design.Options.Description = "Renamed";
    // The two rows took the IDs 1 and 2. The design asks for 0, the table must keep 2, and the
    // next row must therefore get 3.
    design.Options.LastAutoIncValue = 0;
    cursor->AlterTable(design, true, false, false);
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 2u);
    cursortest::AppendAbsence(*cursor, "Brown", 1);
    EXPECT_EQ(cursortest::PositionOn(*cursor, "Brown").Int("ID"), 3);
    cursor->CloseCursor();
}

TEST_F(TableAlter, AddingAnIndexBuildsThatIndexAloneAndKeepsTheIndexFileAsBackup) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}, {"Green", 5}});
    const std::string recordsBefore = RecordBytes("Leave");
    const std::string indexBefore = File("Leave.idx");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    TTableDesign design = CurrentDesign(*cursor);
    // The count and the slot are set together: the count says how many secondary slots are in use,
    // and the slot says what the index is.
    design.IndexCount = 1;
    design.Indexes[1] = cursortest::Index("ByDays", {2});
    std::vector<int32_t> progress;
    cursor->SetProgressCallback({[&](void*, int32_t percent) { progress.push_back(percent); }, nullptr});

    cursor->AlterTable(design, false, false, false);

    EXPECT_EQ(RecordBytes("Leave"), recordsBefore);
    // The index build reports progress, unlike a mere rewrite of the definitions, and its last
    // report is the full 100.
    EXPECT_EQ(progress.back(), 100);
    // The primary index's pages are where they were, byte for byte; the new
    // index's pages follow them.
    const std::string indexAfter = File("Leave.idx");
    const auto pages = static_cast<std::size_t>(TIndexFile::kPagesOffset);
    ASSERT_GT(indexAfter.size(), indexBefore.size());
    // Everything before kPagesOffset is left out, since the index file's header has to change when
    // an index is added. Exactly the old file's pages are compared, and the rest of the new file
    // is the added index.
    EXPECT_EQ(indexAfter.substr(pages, indexBefore.size() - pages), indexBefore.substr(pages));
    EXPECT_EQ(File("Leave.ibk"), indexBefore);
    EXPECT_TRUE(WorkFolderEmpty());

    cursor->OpenCursor();
    cursor->SetIndexName("ByDays");
    std::vector<std::string> names;
    for (cursor->GotoFirstIndexPosition(); !cursor->Eof(); cursor->SkipIndexKeys(1)) {
        // Moving along the index changes only the position, so the record is read again before its
        // name is taken.
        cursor->RefreshCurrentRecord(false);
        names.push_back(cursortest::CurrentName(*cursor));
    }
    // The days in order are 1, 3, 5 and 5. Jones and Green share the key 5 and come in the order
    // of their records.
    EXPECT_EQ(names, (std::vector<std::string>{"Brown", "Smith", "Jones", "Green"}));
    cursor->CloseCursor();
    EXPECT_TRUE(Sound("Leave"));
}

TEST_F(TableAlter, DroppingAnIndexLeavesTheRecordsAndTheOtherIndexes) {
    std::unique_ptr<TDataCursor> cursor = CreateAbsence({{"Smith", 3}, {"Jones", 5}});
    const std::string recordsBefore = RecordBytes("Absence");
    TTableDesign design = CurrentDesign(*cursor);
    // Indexes[1] still holds the old description. It is the count that drops the index: slots
    // above it are not used.
    design.IndexCount = 0;
    cursor->AlterTable(design, true, false, false);
    EXPECT_EQ(RecordBytes("Absence"), recordsBefore);
    cursor->OpenCursor();
    EXPECT_EQ(cursor->Table()->IndexFile().GetSecondaryIndexCount(), 0);
    EXPECT_EQ(RaisedBy([&] { cursor->SetIndexName("ByID"); }).Code, ZELTRA_INVALIDINDEXNAME);
    cursor->CloseCursor();
    EXPECT_TRUE(Sound("Absence"));
}

TEST_F(TableAlter, NewStopWordsRebuildTheFullTextIndexAlone) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Notes", true);
    TTableDesign created;
    created.Fields = {cursortest::Field(1, "Title", fieldtype::String, 40)};
    // The text index has its own slot and needs neither a name nor a place in IndexCount. It
    // covers field 1, the title.
    created.Indexes[kTextIndexSlot] = cursortest::Index("", {1});
    cursor->CreateTable(created, true);
    for (const char* title : {"Leave in the spring", "The autumn break", "Spring cleaning"}) {
        TImage image(*cursor);
        cursor->InitRecord(image.data());
        image.SetText("Title", title);
        cursor->AppendRecord(image.data(), {});
    }
    cursor->CloseCursor();
    const std::string recordsBefore = RecordBytes("Notes");
    // The records holding every word of a search, by slot; none when the
    // search has only stop words.
    const auto found = [&](std::string_view search) {
        cursor->OpenCursor();
        TRecordsBitmap bitmap;
        bitmap.SetSize(cursor->GetRecordSlotCount());
        std::vector<int32_t> records;
        // A false result means that the search had no word left to look for, and the list then
        // stays empty.
        if (cursor->ScanTextWords(1, search, bitmap)) {
            for (int32_t recordNo = 1; recordNo <= bitmap.Size(); ++recordNo)
                if (bitmap.IsSet(recordNo)) records.push_back(recordNo);
        }
        cursor->CloseCursor();
        return records;
    };
    EXPECT_EQ(found("the"), std::vector<int32_t>{});
    // Record 1 has "spring" and record 3 "Spring", so the search does not depend on case.
    EXPECT_EQ(found("spring"), (std::vector<int32_t>{1, 3}));
    TTableDesign design = CurrentDesign(*cursor);
    // The new list replaces the former one instead of adding to it. "the" stops being a stop word
    // and is found in records 1 and 2, while "spring" becomes one although the list has it in
    // capitals.
    design.Options.TextIndexStopWords = std::vector<std::string>{"SPRING"};

    cursor->AlterTable(design, true, false, false);

    EXPECT_EQ(RecordBytes("Notes"), recordsBefore);
    EXPECT_EQ(found("the"), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(found("spring"), std::vector<int32_t>{});
    EXPECT_TRUE(Sound("Notes"));
}

// A new secondary index, and a new primary key over the same values. The
// records removed lose their keys in the other indexes and their memos.
TEST_F(TableAlter, AUniqueIndexOverDuplicatesReportsKeyViolationsAndRemovesTheRecordsGoingOn) {
    struct TCase {
        uint8_t Slot;
        const char* Context;
    };
    for (const TCase& test : {TCase{2, "ByDays"}, TCase{kPrimaryIndexSlot, "Primary"}}) {
        std::unique_ptr<TDataCursor> cursor =
            CreateAbsence({{"Smith", 3}, {"Jones", 5}, {"Brown", 1}, {"Green", 5}, {"White", 3}});
        TTableDesign design = CurrentDesign(*cursor);
        // For slot 2 this raises the count to 2. Taking the larger value means that the primary
        // slot's case cannot lower it and drop the existing secondary index.
        design.IndexCount = std::max<uint8_t>(design.IndexCount, test.Slot);
        design.Indexes[test.Slot] = cursortest::Index("ByDays", {2}, true);
        losses_.clear();
        ListenForLosses(*cursor);

        cursor->AlterTable(design, true, false, false);

        // The days are 3, 5, 1, 5 and 3. Green repeats the 5 of Jones and White the 3 of Smith,
        // which makes two violations. For the primary key the report says "Primary", not the name
        // given in the design.
        EXPECT_EQ(losses_, (std::vector<TLoss>{{TDataLoss::KeyViolation, test.Context},
                                               {TDataLoss::KeyViolation, test.Context}}));
        // Of the records sharing a key, the first in physical order stays.
        EXPECT_EQ(Rows("Absence"), (std::vector<std::string>{"Smith|3|Smith Smith|1", "Jones|5|Jones Jones|2",
                                                             "Brown|1|Brown Brown|3"}));
        EXPECT_FALSE(Exists("Absence.ibk"));
        EXPECT_TRUE(Sound("Absence"));
        // The next case creates the table anew from all five rows.
        cursor->DeleteTable();
    }
}

// With the engine's temporary tables kept in the table's own database, the
// work files are made there and nothing goes to the private directory.
TEST_F(TableAlter, WorkFilesMayLiveInTheTablesOwnDatabase) {
    TDataEngine& engine = GetDataEngine();
    // This setting belongs to the engine, which other tests share, so it is put back at the end of
    // the test.
    engine.CreateTempTablesInDatabase = true;
    for (const bool restructure : {false, true}) {
        cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
        const std::string indexBefore = File("Leave.idx");
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
        TTableDesign design = CurrentDesign(*cursor);
        design.IndexCount = 1;
        design.Indexes[1] = cursortest::Index("ByDays", {2});
        // The longer Name forces a rebuild of the whole table. Without it only the index is built,
        // and only the index file gets a backup.
        if (restructure) design.Fields[0].SetDeclaredSize(30);
        cursor->AlterTable(design, false, false, false);
        EXPECT_EQ(File("Leave.ibk"), indexBefore) << restructure;
        EXPECT_EQ(Exists("Leave.dbk"), restructure);
        EXPECT_EQ(Rows("Leave"), (std::vector<std::string>{"Smith|3|1", "Jones|5|2"})) << restructure;
        // This is stricter than WorkFolderEmpty, which lets a lock file pass: here the private
        // directory must not have been used at all.
        EXPECT_TRUE(fs::is_empty(work_.Path())) << restructure;
        cursor->DeleteTable();
        // Deleted as well, so that the backups seen in the second pass can only come from that
        // pass.
        database_.Database().DeleteTableBackup("Leave");
    }
    engine.CreateTempTablesInDatabase = false;
}

TEST_F(TableAlter, ChangedTypesAndSizesConvertEveryRecordAndReportEachRefusedValue) {
    std::unique_ptr<TDataCursor> cursor = CreateAbsence({{"Alexandra", 3}, {"Bo", 12}, {"Christopher", 30}});
    TTableDesign design = CurrentDesign(*cursor);
    // Name from 20 characters to 5, Days from an integer to a small integer
    // whose new maximum refuses 30; a new field starts with its default.
    design.Fields[0].SetDeclaredSize(5);
    design.Fields[1].SetFieldType(fieldtype::SmallInt);
    // The limit is given as text whatever the field's type, and is checked against the converted
    // values.
    design.Fields[1].SetMaxValue("20");
    design.Fields.push_back(cursortest::Field(9, "Kind", fieldtype::String, 8));
    design.Fields.back().SetDefaultValue("Leave");
    ListenForLosses(*cursor);
    std::vector<int32_t> progress;
    cursor->SetProgressCallback({[&](void*, int32_t percent) { progress.push_back(percent); }, nullptr});

    cursor->AlterTable(design, false, false, false);

    // One report for each of the three records, rounded down: 1 of 3 is 33, 2 of 3 is 66 and 3 of
    // 3 is 100.
    EXPECT_EQ(progress, (std::vector<int32_t>{33, 66, 100}));

    // 30 is above the new maximum: the record is refused, reported with the field.
    EXPECT_EQ(losses_, (std::vector<TLoss>{{TDataLoss::ValidityCheckFail, "Days"}}));
    // Christopher's record is gone as a whole, not kept with an empty Days. Alexandra is cut to
    // five characters without a loss being reported, and her memo keeps the full name.
    EXPECT_EQ(Rows("Absence"), (std::vector<std::string>{"Alexa|3|Alexandra Alexandra|1", "Bo|12|Bo Bo|2"}));
    // The previous files stay as backups.
    EXPECT_TRUE(Exists("Absence.dbk"));
    EXPECT_TRUE(Exists("Absence.ibk"));
    EXPECT_TRUE(Exists("Absence.bbk"));
    EXPECT_TRUE(WorkFolderEmpty());
    cursor->OpenCursor();
    EXPECT_EQ(cursor->FindFieldDef("Days").FieldType(), fieldtype::SmallInt);
    TImage image(*cursor);
    cursor->SetToBegin();
    cursor->GetNextRecord(image.data());
    // The record existed before the field did, so the default is applied to converted records as
    // well as to new ones.
    EXPECT_EQ(image.Text("Kind"), "Leave");
    cursor->CloseCursor();
    EXPECT_TRUE(Sound("Absence"));
}

TEST_F(TableAlter, ValuesThatDoNotConvertAndDroppedFieldsAreReportedAsTheirCause) {
    struct TCase {
        bool StopAsking;
        std::vector<TLoss> Expected;
    };
    const std::vector<TCase> cases = {
        {false,
         {{TDataLoss::FieldDeletion, "Note"},
          {TDataLoss::FieldConversion, "Code"},
          {TDataLoss::FieldDeletion, "Note"},
          {TDataLoss::FieldDeletion, "Note"}}},
        // Once the callback stops asking, the losses are accepted silently.
        {true, {{TDataLoss::FieldDeletion, "Note"}}},
    };
    for (const TCase& test : cases) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Codes", true);
        TTableDesign created;
        created.Fields = {cursortest::Field(1, "Code", fieldtype::String, 10),
                          cursortest::Field(2, "Note", fieldtype::String, 10)};
        // The second case creates Codes again over the table left by the first.
        created.Options.Overwrite = true;
        cursor->CreateTable(created, true);
        for (const char* code : {"12", "abc", "7"}) {
            TImage image(*cursor);
            cursor->InitRecord(image.data());
            image.SetText("Code", code);
            image.SetText("Note", "n");
            cursor->AppendRecord(image.data(), {});
        }
        cursor->CloseCursor();
        TTableDesign design = CurrentDesign(*cursor);
        design.Fields[0].SetFieldType(fieldtype::Integer);
        // Removes Note from the design, which is what makes its values in each record a loss.
        design.Fields.pop_back();
        losses_.clear();
        ListenForLosses(*cursor, 0, test.StopAsking);

        cursor->AlterTable(design, true, false, false);

        EXPECT_EQ(losses_, test.Expected) << test.StopAsking;
        cursor->OpenCursor();
        std::vector<std::string> codes;
        TImage image(*cursor);
        // GetNextRecord returns 0 as long as it has delivered a record; any other result ends the
        // loop.
        for (cursor->SetToBegin(); cursor->GetNextRecord(image.data()) == 0;)
            codes.push_back(image.IsNull("Code") ? "-" : std::to_string(image.Int("Code")));
        // A value that does not convert becomes NULL and its record stays, unlike one that fails a
        // validity check, which costs the whole record. The result is the same whether or not the
        // callback goes on being asked.
        EXPECT_EQ(codes, (std::vector<std::string>{"12", "-", "7"}));
        EXPECT_EQ(cursor->FieldCount(), 1);
        cursor->CloseCursor();
    }
}

TEST_F(TableAlter, WithoutACallbackEveryLossIsAcceptedAndTheRunCompletes) {
    std::unique_ptr<TDataCursor> cursor = CreateAbsence({{"Smith", 3}, {"Jones", 25}});
    TTableDesign design = CurrentDesign(*cursor);
    // Jones with 25 is over the new maximum, so the record is dropped although nobody was asked.
    design.Fields[1].SetMaxValue("20");
    cursor->AlterTable(design, true, false, false);
    EXPECT_EQ(Rows("Absence"), (std::vector<std::string>{"Smith|3|Smith Smith|1"}));
    EXPECT_FALSE(Exists("Absence.dbk"));
}

// A stop asked by the data-lost callback, in a restructure and in an index rebuild.
TEST_F(TableAlter, AStoppedRunLeavesTheTableByteForByteAsItWas) {
    struct TCase {
        const char* Name;
        // A plain function pointer is enough, because the lambdas in the cases capture nothing.
        void (*Change)(TTableDesign&);
    };
    const std::vector<TCase> cases = {
        {"restructure", [](TTableDesign& design) { design.Fields[1].SetMaxValue("4"); }},
        {"index rebuild",
         [](TTableDesign& design) {
             design.IndexCount = 2;
             // The days are 3, 5, 3, 6 and 5. The unique index meets two duplicates, Brown's 3 and
             // White's 5, and the second one stops the run.
             design.Indexes[2] = cursortest::Index("ByDays", {2}, true);
         }},
    };
    std::unique_ptr<TDataCursor> cursor =
        CreateAbsence({{"Smith", 3}, {"Jones", 5}, {"Brown", 3}, {"Green", 6}, {"White", 5}});
    for (const TCase& test : cases) {
        const std::map<std::string, std::string> before = TableFiles("Absence");
        TTableDesign design = CurrentDesign(*cursor);
        test.Change(design);
        losses_.clear();
        // The first loss is accepted, the second stops the run.
        ListenForLosses(*cursor, 2);
        // A stop raises no error: the call returns with the cursor closed. Backups are allowed
        // here, so their absence shows that the old files were never moved aside.
        cursor->AlterTable(design, false, false, false);
        EXPECT_EQ(losses_.size(), 2u) << test.Name;
        EXPECT_FALSE(cursor->Active()) << test.Name;
        // The maps hold the data, index and blob files, so even a changed header byte would fail
        // this.
        EXPECT_EQ(TableFiles("Absence"), before) << test.Name;
        EXPECT_FALSE(Exists("Absence.dbk")) << test.Name;
        EXPECT_FALSE(Exists("Absence.ibk")) << test.Name;
        EXPECT_TRUE(WorkFolderEmpty()) << test.Name;
    }
}

// A progress callback that aborts the run, in a restructure and in an index rebuild.
TEST_F(TableAlter, AFailingRunLeavesTheTableByteForByteAsItWas) {
    std::unique_ptr<TDataCursor> cursor =
        CreateAbsence({{"Smith", 3}, {"Jones", 5}, {"Brown", 3}, {"Green", 6}});
    cursor->SetProgressCallback({[](void*, int32_t percent) {
                                     // A restructure reports after each record, so with four
                                     // records the first report is 25 and the second, 50, aborts
                                     // the run halfway.
                                     if (percent >= 50) throw rtl::EAbort("Operation aborted");
                                 },
                                 nullptr});
    for (const bool restructure : {true, false}) {
        const std::map<std::string, std::string> before = TableFiles("Absence");
        TTableDesign design = CurrentDesign(*cursor);
        design.IndexCount = 2;
        design.Indexes[2] = cursortest::Index("ByDays", {2});
        // The index is added in both passes. Only the changed size makes the first one a
        // restructure.
        if (restructure) design.Fields[0].SetDeclaredSize(30);
        // The callback's own exception must reach the caller unchanged, after the run has cleaned
        // up behind it.
        EXPECT_THROW(cursor->AlterTable(design, false, false, false), rtl::EAbort) << restructure;
        EXPECT_FALSE(cursor->Active()) << restructure;
        EXPECT_EQ(TableFiles("Absence"), before) << restructure;
        EXPECT_TRUE(WorkFolderEmpty()) << restructure;
    }
}

// A table's files without what every write of the data header moves: its
// change counter and its time of the last update. A failed run may have
// written and put back a file, and the next write of the data header then
// tells other users so.
std::map<std::string, std::string> WithoutWriteStamps(std::map<std::string, std::string> files) {
    for (auto& [name, bytes] : files) {
        if (!name.ends_with(".dat")) continue;
        std::fill_n(bytes.begin(), 4, '\0');
        std::fill_n(bytes.begin() + 63, 8, '\0');
    }
    return files;
}

// The two ways an alter rewrites files, on a table whose first field is
// Name (a string) and whose second is Days: an index built alone, and the
// whole table rebuilt.
struct TAlterKind {
    const char* Name;
    void (*Change)(TTableDesign&);
};
const std::vector<TAlterKind>& AlterKinds() {
    // Static, so the reference returned stays valid after the call.
    static const std::vector<TAlterKind> kinds = {
        {"index rebuild",
         [](TTableDesign& design) {
             // Slots count from 1, so the raised count is also the first free slot: 1 for a table
             // without secondary indexes, 2 for a table with one.
             design.Indexes[++design.IndexCount] = cursortest::Index("ByDays", {2});
         }},
        {"restructure", [](TTableDesign& design) { design.Fields[0].SetDeclaredSize(30); }},
    };
    return kinds;
}

// Each attempt meets one file fault at one step of the run. A run that fails
// leaves the table as it was, but for a failed deletion after the altered
// table is in place; either way the rows are there and the indexes agree.
TEST_F(TableAlter, ARunThatFailsAtAnyFileCallLeavesTheTableAsItWas) {
    const std::vector<TAlterKind>& cases = AlterKinds();
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    const std::map<std::string, std::string> original = TableFiles("Leave");
    const std::vector<std::string> rows = Rows("Leave");
    faults::TFaultFileSystem faults;
    // Puts the faulty file system in place until the test ends. The original files and rows were
    // read before that.
    faults::TFileSystemScope scope(faults);
    for (const TAlterKind& test : cases) {
        int32_t failed = 0;
        faults::ForEachRecoverableFaultStep(faults, [&](const faults::TFault& fault, uint32_t step) {
            // Every attempt starts from the table as it was.
            for (const auto& [name, bytes] : original)
                std::ofstream(folder_ / name, std::ios::binary) << bytes;
            TRaised raised;
            {
                // Each attempt has its own database, session and cursor, all gone by the end of
                // the block, so no state from a failed run reaches the checks, which go through
                // the fixture's database.
                cursortest::TDatabase database(folder_.Path());
                database.Session().SetPrivateDirectory(work_.Path());
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Leave", true);
                // Read before the fault is armed, so that the steps counted belong to the alter
                // alone.
                TTableDesign design = CurrentDesign(*cursor);
                test.Change(design);
                faults.Arm(fault, step);
                raised = RaisedBy([&] { cursor->AlterTable(design, true, false, false); });
                // Disarmed before the cursor and database are destroyed and before the files are
                // checked, as those use the same file system.
                faults.Disarm();
                EXPECT_FALSE(cursor->Active()) << test.Name << ": " << fault.Name << " at " << step;
            }
            const std::string trace =
                std::string(test.Name) + ": " + fault.Name + " at " + std::to_string(step);
            // A code of 0 means that the alter completed in spite of the fault, and then the table
            // is the altered one and cannot be compared with the original files.
            if (raised.Code != 0) {
                ++failed;
                // When a deletion fails, the altered table may already be in place and the file
                // that could not be deleted remains. Only the rows and the indexes are then
                // checked.
                const bool deleting = fault.Ops == faults::Op(faults::TFileOp::Delete);
                EXPECT_TRUE(deleting ||
                            WithoutWriteStamps(TableFiles("Leave")) == WithoutWriteStamps(original))
                    << trace;
                EXPECT_TRUE(deleting || (cursortest::TemporaryTableFiles(work_.Path()).empty() &&
                                         cursortest::TemporaryTableFiles(folder_.Path()).empty()))
                    << trace;
            }
            // Neither kind of alter changes what Rows shows, so the same list holds for the old
            // table and for the altered one.
            EXPECT_EQ(Rows("Leave"), rows) << trace;
            EXPECT_TRUE(Sound("Leave")) << trace;
        });
        // Guards against a test that proves nothing: if the faults no longer met the alter's file
        // calls, every attempt would succeed and the checks above would be skipped.
        EXPECT_GT(failed, 20) << test.Name;
    }
}

TEST_F(TableAlter, ACrashAtAnyStepOfAnAlterLosesNoRow) {
    CreateAbsence({{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
    const std::map<std::string, std::string> original = TableFiles("Absence");
    const std::vector<std::string> rows = Rows("Absence");
    // The runs use a folder of their own: the fixture's session stays clear of the crashes.
    ostest::TempFolder live;
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    for (const TAlterKind& test : AlterKinds()) {
        SCOPED_TRACE(test.Name);
        int32_t repaired = 0;
        // The first function runs the alter up to the crash at the given step, and the second
        // looks at what a restart would find. They share nothing but the files in the live folder.
        cursortest::ForEachCrashStep(
            faults,
            [&](uint32_t step) {
                // The folder is emptied, not just overwritten, because a crash may leave files
                // behind that are not among the table's original ones.
                for (const fs::directory_entry& entry : fs::directory_iterator(live.Path()))
                    fs::remove(entry.path());
                for (const auto& [name, bytes] : original)
                    std::ofstream(live / name, std::ios::binary) << bytes;
                cursortest::TDatabase database(live.Path());
                database.Session().SetPrivateDirectory(work_.Path());
                // A lock the dead disk refuses is not waited for.
                database.Session().SetLockRetryCount(0);
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence", true);
                TTableDesign design = CurrentDesign(*cursor);
                test.Change(design);
                // Armed only after the design has been read, so the crash falls within the alter.
                // Its error is ignored, since what counts is the state of the files.
                faults.Arm(cursortest::MachineDown(), step);
                (void)RaisedBy([&] { cursor->AlterTable(design, true, false, false); });
            },
            [&](uint32_t step) {
                // A new database and session, as after a restart: nothing the crashed run held in
                // memory can help here.
                cursortest::TDatabase database(live.Path());
                std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence", true);
                // Plainly, also after a crash in the middle of moving the files.
                ASSERT_EQ(RaisedBy([&] { cursor->OpenCursor(); }).Code, 0) << step;
                cursor->CloseCursor();
                // A crash may leave a table that needs repair, but not one that fails to open or
                // has lost a row. Verifying first means that the count shows how often a repair
                // was needed; it is printed and not limited.
                if (!cursor->RepairTable(true, false, false, false, false, false)) {
                    cursor->RepairTable(false, false, false, false, false, false);
                    ++repaired;
                }
                // The step may fall before or after the altered files take over, and the rows must
                // be the same either way.
                EXPECT_EQ(RowsIn(database, "Absence"), rows) << step;
            });
        std::cout << test.Name << ": " << repaired << " repairs\n";
    }
}

TEST_F(TableAlter, AChangedPasswordRebuildsTheTableAndKeepsTheOldFilesUnlessToldNot) {
    for (const bool noBackup : {false, true}) {
        std::unique_ptr<TDataCursor> cursor = CreateAbsence({{"Smith", 3}});
        TTableDesign design = CurrentDesign(*cursor);
        // No field changes here. The encryption and the password alone must cause the rebuild,
        // which is seen by the backup of the data file.
        design.Options.Encrypted = true;
        design.Options.Password = "secret";
        cursor->AlterTable(design, noBackup, false, false);
        EXPECT_EQ(Exists("Absence.dbk"), !noBackup);
        // The new password served the run only: the session must be given it.
        if (!database_.Session().HasPassword("secret")) {
            EXPECT_EQ(RaisedBy([&] { Rows("Absence"); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);
            database_.Session().AddPassword("secret");
        }
        EXPECT_EQ(Rows("Absence"), (std::vector<std::string>{"Smith|3|Smith Smith|1"}));
        cursor->DeleteTable();
        // Without this the .dbk from the first pass would still be there when the second pass
        // expects none.
        database_.Database().DeleteTableBackup("Absence");
    }
}

TEST_F(TableAlter, AnInMemoryTableIsRestructuredWithoutBackups) {
    cursortest::TDatabase memory(folder_.Path());
    TDataDirectory& database = memory.Session().OpenDataDirectory("Memory", "", false, false);
    {
        TDataCursor cursor(database);
        cursor.SetTableName("Leave");
        cursor.Exclusive = true;
        TTableDesign created = cursortest::LeaveDesign();
        cursor.CreateTable(created, true);
        cursortest::PostLeaveRow(cursor, "Smith", 3);
        cursor.CloseCursor();
        TTableDesign design = CurrentDesign(cursor);
        design.Fields[0].SetDeclaredSize(40);
        // Backups are not turned off in this call, and still none may be made for a table in
        // memory.
        cursor.AlterTable(design, false, false, false);
        std::vector<rtl::ShortString> tables;
        database.GetTableNames(tables);
        // Exactly one name: the table under which the restructure built its copy must not be left
        // in the database.
        EXPECT_EQ(tables, std::vector<rtl::ShortString>{"Leave"});
        EXPECT_FALSE(GetDataEngine().FileExists("Leave.dbk", true));
        cursor.OpenCursor();
        EXPECT_EQ(cursor.FindFieldDef("Name").DeclaredSize(), 40);
        EXPECT_EQ(cursor.GetRecordCount(), 1);
        cursor.CloseCursor();
    }
    memory.Session().CloseDataDirectory(&database);
}

// The function compares two definitions and needs no table, so this test does without the fixture.
TEST(FieldDefinitionChanged, OnlyWhatTheStoredValuesOrTheirChecksDependOnCounts) {
    struct TCase {
        const char* Name;
        void (*Change)(TFieldDefinition&);
        bool Changed;
    };
    const std::vector<TCase> cases = {
        {"name", [](TFieldDefinition& def) { def.SetName("Other"); }, false},
        {"description", [](TFieldDefinition& def) { def.SetDescription("Days taken"); }, false},
        {"default in another case", [](TFieldDefinition& def) { def.SetDefaultValue("abc"); }, false},
        {"number", [](TFieldDefinition& def) { def.SetFieldNumber(7); }, true},
        {"type", [](TFieldDefinition& def) { def.SetFieldType(fieldtype::Integer); }, true},
        {"storage size", [](TFieldDefinition& def) { def.SetStorageSize(11); }, true},
        {"decimals", [](TFieldDefinition& def) { def.SetDecimalsCopy(2); }, true},
        {"required", [](TFieldDefinition& def) { def.SetRequired(true); }, true},
        {"character case", [](TFieldDefinition& def) { def.SetCharCase(2); }, true},
        {"compression", [](TFieldDefinition& def) { def.SetCompressionLevel(6); }, true},
        {"becomes auto-increment", [](TFieldDefinition& def) { def.SetSubType(fieldsubtype::AutoInc); },
         true},
        {"default", [](TFieldDefinition& def) { def.SetDefaultValue("xyz"); }, true},
        {"minimum", [](TFieldDefinition& def) { def.SetMinValue("a"); }, true},
        {"maximum", [](TFieldDefinition& def) { def.SetMaxValue("z"); }, true},
    };
    TFieldDefinition current = cursortest::Field(2, "Code", fieldtype::String, 20);
    // Set explicitly so that the case giving it 11 is a real difference.
    current.SetStorageSize(21);
    current.SetDefaultValue("ABC");
    for (const TCase& test : cases) {
        // Each case changes one property of a new copy, so the result can be put down to that
        // property alone.
        TFieldDefinition next = current;
        test.Change(next);
        EXPECT_EQ(TDataCursor::FieldDefinitionChanged(current, next), test.Changed) << test.Name;
    }
    // Only a field that had no subtype becomes an auto-increment field by its subtype.
    TFieldDefinition autoInc = cursortest::Field(2, "ID", fieldtype::Integer, 0, fieldsubtype::AutoInc);
    TFieldDefinition plain = autoInc;
    plain.SetSubType(0);
    // The reverse of the case above: a field that stops being auto-increment keeps its values as
    // they are, so nothing needs rebuilding.
    EXPECT_FALSE(TDataCursor::FieldDefinitionChanged(autoInc, plain));
}

TEST_F(TableAlter, AlterNeedsAClosedExclusiveWritableCursorAndAValidDefinition) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    TTableDesign design = CurrentDesign(*cursor);
    cursor->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { cursor->AlterTable(design, false, false, false); }).Code, ZELTRA_TABLEOPEN);
    // Closed so that the next cursor fails for being shared and not because this one still holds
    // the table.
    cursor->CloseCursor();
    std::unique_ptr<TDataCursor> shared = database_.NewCursor("Leave");
    EXPECT_EQ(RaisedBy([&] { shared->AlterTable(design, false, false, false); }).Code, ZELTRA_NEEDEXCLACCESS);
    // With exclusive access granted, the call gets past the check that failed before and reaches
    // the one for read-only.
    shared->Exclusive = true;
    shared->ReadOnly = true;
    EXPECT_EQ(RaisedBy([&] { shared->AlterTable(design, false, false, false); }).Code, ZELTRA_OSEACCES);
    // Field 0 is already called Name, so the design now has a duplicate. It is tried on the first
    // cursor, which meets every other condition.
    design.Fields[1].SetName("Name");
    EXPECT_EQ(RaisedBy([&] { cursor->AlterTable(design, false, false, false); }).Code,
              ZELTRA_INVALIDFIELDNAME);
    EXPECT_FALSE(cursor->Active());
}

}  // namespace
}  // namespace zeltra
