// Whole-table operations through the table component, on the program's
// tables: creation with the program's settings, verification and repair of
// a damaged index file, the deleted-record twins in memory, the placement of
// the primary index, alteration that keeps field numbers and rows, and the
// events of these operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "components/support/dataset_table.h"
#include "components/support/holvane_tables.h"
#include "components/support/table_test.h"
#include "engine/components/table_component.h"
#include "engine/cursor/data_cursor.h"
#include "engine/foundation/core/error_codes.h"
#include "faults/fault_file_system.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/values/stream.h"

namespace zeltra {
namespace {

using componenttest::EngineCodeOf;
using componenttest::MessageOf;
using dataset::TIndexOption;
using dataset::TIndexOptions;

// Fixture for whole-table operations. Its helpers make a filled table from the shared definitions
// and reduce a column to one string, so that a test can compare the rows before and after an
// operation.
class TableMaintenance : public componenttest::TableTest {
protected:
    // A shared table created as the data module creates it, with Rows rows.
    std::unique_ptr<TZELTRATable> CreatedSharedTable(const std::string& name, int32_t rows) {
        auto table = NewTable(name);
        componenttest::DefineSharedTable(*table, name);
        table->CreateTable();
        table->Open();
        for (int32_t key = 1; key <= rows; ++key) componenttest::AppendSampleRow(*table, key);
        // Handed out closed, because whole-table work is done on a closed table; CreateTable, for
        // one, refuses an open dataset.
        table->Close();
        return table;
    }
    // The text of one field in every row, in primary key order, joined by ",".
    static std::string Column(TZELTRATable& table, const std::string& field) {
        // Works on an open or a closed table and leaves it in the state it found. The walk follows
        // the index the table has selected, and on an open table it moves the current row to the
        // end, so a caller that cares about its position must check it first.
        const bool wasOpen = table.Active();
        table.Open();
        std::string values;
        // RecNo is 1 on the first row, so the comma goes before every later one. Empty values
        // still count: three rows without a value give ",,".
        for (table.First(); !table.Eof(); table.Next())
            values += (table.RecNo() > 1 ? "," : "") + table.FieldByName(field).AsString();
        if (!wasOpen) table.Close();
        return values;
    }
    // Looks only in the folder on disk, so a table of the in-memory database is not found here.
    bool FileExists(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::path(folder_.Path()) / name);
    }
};

TEST_F(TableMaintenance, EverySharedTableIsCreatedWithTheProgramsSettingsAndVerifies) {
    for (const std::string& name : componenttest::SharedTableNames()) {
        SCOPED_TRACE(name);
        auto table = NewTable(name);
        EXPECT_FALSE(table->Exists());
        componenttest::DefineSharedTable(*table, name);
        // No settings are passed, so the values checked below are the ones CreateTable uses by
        // itself.
        table->CreateTable();
        EXPECT_TRUE(table->Exists());
        table->Open();
        for (int32_t key = 1; key <= 3; ++key) componenttest::AppendSampleRow(*table, key);
        table->FlushBuffers();
        // The cursor belongs to the open table, so these settings are read before Close.
        const TDataCursor& cursor = *table->Cursor();
        EXPECT_EQ(cursor.LocaleID(), 0u);
        EXPECT_EQ(cursor.GetUserMajorVersion(), 1);
        EXPECT_EQ(cursor.GetUserMinorVersion(), 0);
        EXPECT_EQ(cursor.GetIndexPageSize(), 4096u);
        EXPECT_EQ(cursor.GetBlobBlockSize(), 512u);
        EXPECT_EQ(cursor.GetLastAutoIncValue(), 0u);
        EXPECT_EQ(table->RecordCount(), 3);
        EXPECT_EQ(table->GetTableVersion(), "4.00");
        table->Close();
        // The version can be asked of a closed table as well, with the same answer as for the open
        // one.
        EXPECT_EQ(table->GetTableVersion(), "4.00");
        EXPECT_TRUE(table->VerifyTable());
    }
    // The definitions read back are the ones the table was made from.
    auto employees = NewTable("Employee");
    // This component was given no definitions. Update reads them from the table, so the checks
    // compare what was stored and not what was asked for.
    employees->FieldDefs().Update();
    EXPECT_EQ(employees->FieldDefs().Find("LastName").Size(), 30);
    EXPECT_EQ(employees->FieldDefs().Find("Comments").DataType(), dataset::ftMemo);
    employees->IndexDefs().Update();
    ASSERT_EQ(employees->IndexDefs().Count(), 3);
    EXPECT_EQ(employees->IndexDefs().Items(0)->Fields(), "EmpID");
    EXPECT_EQ(employees->IndexDefs().Find("EmpName").Fields(), "LastName;FirstName");
    EXPECT_TRUE(employees->IndexDefs().Find("EmpName").Options().Contains(TIndexOption::ixCaseInsensitive));
    // Two employees may have the same first and last name, so this index must not be unique.
    EXPECT_FALSE(employees->IndexDefs().Find("EmpName").Options().Contains(TIndexOption::ixUnique));
}

TEST_F(TableMaintenance, ADamagedIndexFileFailsVerificationAndTheRepairKeepsEveryRow) {
    auto table = CreatedSharedTable("Holvane", 40);
    // Read before the damage, as the reference for the rows after the repair.
    const std::string before = Column(*table, "Comments");
    // The last page of the index file holds keys.
    const int64_t lastPageAt =
        static_cast<int64_t>(std::filesystem::file_size(folder_.Path() + "/Holvane.idx")) - 4096;
    {
        // Opening for both input and output without truncation keeps the rest of the file, so that
        // just the one page of 4096 bytes is overwritten. The block closes the file before the
        // table is verified.
        std::fstream index(folder_.Path() + "/Holvane.idx", std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(index.is_open());
        index.seekp(lastPageAt);
        const std::string zeros(4096, '\0');
        index.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    // The data file is untouched, so the damaged index page alone must make the verification fail.
    EXPECT_FALSE(table->VerifyTable());
    // As the program repairs: with the indexes rebuilt whatever they hold.
    EXPECT_TRUE(table->RepairTable(true));
    EXPECT_TRUE(table->VerifyTable());
    EXPECT_EQ(Column(*table, "Comments"), before);
    // Every row keeps its keys in the rebuilt secondary index too.
    std::string keys;
    for (int32_t key = 1; key <= 40; ++key) keys += (key > 1 ? "," : "") + std::to_string(key);
    // With DateReason selected, the walk reads the rows through a rebuilt index and not through
    // the primary one. The sample rows also come out as 1 to 40 in this order; a lost or misplaced
    // key would change the list.
    table->SetIndexName("DateReason");
    EXPECT_EQ(Column(*table, "EmpID"), keys);
}

TEST_F(TableMaintenance, TheDeletedRecordTwinsAreCreatedInMemoryAndOpenExclusively) {
    // The twins stay open together until all are made, so the test also shows that they can exist
    // side by side under exclusive opens.
    std::vector<std::unique_ptr<TZELTRATable>> twins;
    for (const componenttest::TTwinTable& twin : componenttest::TwinTables()) {
        SCOPED_TRACE(twin.Name);
        auto table = NewTable(twin.Name, "Memory");
        table->SetExclusive(true);
        componenttest::DefineTwinTable(*table, twin);
        TTableSettings settings;
        settings.LastAutoIncValue = -1;
        if (!table->Exists()) table->CreateTable(settings);
        table->Open();
        componenttest::AppendSampleRow(*table, 1);
        EXPECT_EQ(table->RecordCount(), 1);
        // A twin records who deleted a row and has no use for a lock mark, so DeletedBy must be
        // there and LockedBy must not.
        EXPECT_NE(table->FindField("DeletedBy"), nullptr);
        EXPECT_EQ(table->FindField("LockedBy"), nullptr);
        twins.push_back(std::move(table));
    }
    // The twins were created in the "Memory" database, so no data file may appear in the folder.
    EXPECT_FALSE(FileExists("DeletedDept.dat"));
    for (auto& table : twins) {
        // Closed first, because the table is in use for as long as its component is open.
        table->Close();
        table->DeleteTable();
        EXPECT_FALSE(table->Exists());
    }
}

TEST_F(TableMaintenance, ThePrimaryDefinitionGoesFirstWhereverItStandsAndOnlyOne) {
    auto table = NewTable("Reason");
    componenttest::DefineSharedTable(*table, "Reason");
    TZELTRAIndexDefs& indexes = table->IndexDefs();
    // Moves the primary definition from the front to the end, behind ReasonName and ReasonCode.
    indexes.Items(0)->SetIndex(2);
    ASSERT_EQ(indexes.Items(2)->Name(), "");
    table->CreateTable();
    // CreateTable has put the component's own list in order, with the primary first and the other
    // two in their former sequence. This is checked before Update, which would replace the list
    // with what the table holds.
    EXPECT_EQ(indexes.Items(0)->Name(), "");
    EXPECT_EQ(indexes.Items(1)->Name(), "ReasonName");
    EXPECT_EQ(indexes.Items(2)->Name(), "ReasonCode");
    // Now the list is read back from the table, to show that the stored order is the same.
    table->IndexDefs().Update();
    EXPECT_EQ(indexes.Items(0)->Fields(), "ReasonID");
    EXPECT_TRUE(indexes.Items(0)->Options().Contains(TIndexOption::ixPrimary));
    EXPECT_EQ(indexes.Items(2)->Name(), "ReasonCode");

    // Two primaries are refused before anything is made, the first one
    // being one of them or not.
    for (int32_t first : {0, 1}) {
        auto twice = NewTable("Twice");
        componenttest::DefineSharedTable(*twice, "Dept");
        // With 0 the existing primary stays in front; with 1 it stands behind another definition.
        // Second is added at the end in both runs, so the two primaries are found wherever they
        // stand.
        twice->IndexDefs().Items(0)->SetIndex(first);
        twice->IndexDefs().Add("Second", "DeptCode", TIndexOptions{TIndexOption::ixPrimary});
        EXPECT_EQ(MessageOf([&] { twice->CreateTable(); }), "Only one primary index allowed per table");
        // The refusal must leave nothing behind, neither a table the component can see nor a data
        // file.
        EXPECT_FALSE(twice->Exists());
        EXPECT_FALSE(FileExists("Twice.dat"));
    }
}

TEST_F(TableMaintenance, CreateTableRefusesWhatTheDefinitionsCannotMake) {
    auto reasons = CreatedSharedTable("Reason", 1);
    // An open component is refused with a message about its state, before the existing table
    // matters.
    reasons->Open();
    EXPECT_EQ(MessageOf([&] { reasons->CreateTable(); }), "Cannot perform this operation on an open dataset");
    reasons->Close();
    // Closed again, the component passes that check, but Reason already exists in the folder, so
    // the refusal now comes as an engine error code.
    EXPECT_EQ(EngineCodeOf([&] { reasons->CreateTable(); }), 13060);

    auto missing = NewTable("Missing");
    missing->FieldDefs().Add("ID", dataset::ftInteger);
    // The index names a field that the definitions lack. It is found out before anything is
    // written, so the table does not exist afterwards.
    missing->IndexDefs().Add("ByName", "Name", {});
    EXPECT_EQ(MessageOf([&] { missing->CreateTable(); }), "Field 'Name' not found");
    EXPECT_FALSE(missing->Exists());
}

TEST_F(TableMaintenance, IndexKeysByNameRecordIDInAnyCaseAndAtMost128Fields) {
    // No index definition: the engine's own primary on the record identifier.
    auto plain = NewTable("Plain");
    plain->FieldDefs().Add("Name", dataset::ftString, 10);
    plain->CreateTable();
    plain->IndexDefs().Update();
    ASSERT_EQ(plain->IndexDefs().Count(), 1);
    EXPECT_EQ(plain->IndexDefs().Items(0)->Fields(), "RecordID");

    auto byRecord = NewTable("ByRecord");
    byRecord->FieldDefs().Add("Name", dataset::ftString, 10);
    // No field of this name is defined: it means the engine's record identifier, is accepted in
    // any case and is read back as "RecordID".
    byRecord->IndexDefs().Add("ByNameAndRecord", "Name;recordid", {});
    byRecord->CreateTable();
    byRecord->IndexDefs().Update();
    EXPECT_EQ(byRecord->IndexDefs().Find("ByNameAndRecord").Fields(), "Name;RecordID");

    auto wide = NewTable("Wide");
    std::string keyFields;
    // Makes F1 to F129 and a key over all of them, one field more than an index can hold.
    for (int32_t n = 1; n <= 129; ++n) {
        const std::string name = "F" + std::to_string(n);
        wide->FieldDefs().Add(name, dataset::ftSmallint);
        keyFields += (n > 1 ? ";" : "") + name;
    }
    wide->IndexDefs().Add("All", keyFields, {});
    // The creation succeeds: the surplus key field is dropped without an error.
    wide->CreateTable();
    wide->IndexDefs().Update();
    const std::string built = wide->IndexDefs().Find("All").Fields();
    // Cutting at the last semicolon removes ";F129", so the expected key is F1 to F128.
    EXPECT_EQ(built, keyFields.substr(0, keyFields.rfind(';')));
}

TEST_F(TableMaintenance, AlterTableKeepsFieldNumbersAndRowsAndNumbersANewFieldNext) {
    auto policies = CreatedSharedTable("BenefitPolicy", 3);
    const std::string names = Column(*policies, "PolicyName");
    // An older release's table: a field dropped from the middle leaves a gap in the numbers.
    policies->FieldDefs().Update();
    policies->IndexDefs().Update();
    TZELTRAFieldDefs& fields = policies->FieldDefs();
    // AlterTable brings the table to the definitions the component holds, so a field removed from
    // this list is dropped from the table. Both lists are read first; without that, the alteration
    // would start from definitions that do not match the table.
    fields.Delete(fields.IndexOf("DefaultPolicy"));
    TTableSettings keep;
    keep.LastAutoIncValue = -1;
    policies->AlterTable(keep);
    // Both lists are read again, so that the second alteration starts from the table as the first
    // one left it, gap included.
    policies->FieldDefs().Update();
    policies->IndexDefs().Update();
    fields.Add("Limit", dataset::ftFloat);
    policies->AlterTable(keep);
    // The highest number in use is 8, so the new field gets 9 and does not fill the gap. The
    // number is already in the definitions after AlterTable, before Update reads them from the
    // table.
    EXPECT_EQ(fields.Find("Limit").FieldNo(), 9);
    fields.Update();
    EXPECT_EQ(fields.Find("PolicyID").FieldNo(), 1);
    EXPECT_EQ(fields.Find("ReasonID").FieldNo(), 3);
    EXPECT_EQ(fields.Find("AccrualCode").FieldNo(), 5);
    EXPECT_EQ(fields.Find("RateIncrease").FieldNo(), 8);
    EXPECT_EQ(fields.Find("Limit").FieldNo(), 9);
    EXPECT_EQ(Column(*policies, "PolicyName"), names);
    // Rows that existed before the field was added have no value in it: three empty texts joined
    // by two commas.
    EXPECT_EQ(Column(*policies, "Limit"), ",,");
}

TEST_F(TableMaintenance, TheProgramsFixOfEmployeeWidensTheNamesAndAddsTheNameIndex) {
    // An Employee of an older release: LastName of 25 characters, no EmpName index.
    auto old = NewTable("Employee");
    componenttest::DefineSharedTable(*old, "Employee");
    // The definitions are narrowed and the index is removed before CreateTable, so the table on
    // disk is a true older one and not a new one that was altered.
    old->FieldDefs().Find("LastName").SetSize(25);
    old->FieldDefs().Find("FirstName").SetSize(15);
    old->IndexDefs().Delete(old->IndexDefs().IndexOf("EmpName"));
    old->CreateTable();
    old->Open();
    for (int32_t key = 1; key <= 3; ++key) componenttest::AppendSampleRow(*old, key);
    old->Close();
    // Read while the old layout is in place, to compare with the names after both alterations.
    const std::string lastNames = Column(*old, "LastName");

    auto fix = NewTable("Employee");
    fix->SetExclusive(true);
    TTableSettings keep;
    keep.LastAutoIncValue = -1;
    fix->FieldDefs().Update();
    // Definitions the table read itself are nothing a form needs to keep.
    EXPECT_FALSE(fix->StoreDefs);
    // Makes sure that the next step is a real change; setting a size the field already has would
    // prove nothing about StoreDefs.
    ASSERT_NE(fix->FieldDefs().Find("LastName").Size(), 30);
    fix->FieldDefs().Find("LastName").SetSize(30);
    // Changing a definition by hand marks the list as one to keep, which reading it from the table
    // did not do.
    EXPECT_TRUE(fix->StoreDefs);
    fix->FieldDefs().Find("FirstName").SetSize(20);
    // The index definitions are read as well before the alteration, so that it works with the
    // indexes the table has.
    fix->IndexDefs().Update();
    fix->AlterTable(keep);
    fix->IndexDefs().Update();
    // The first alteration changed only the sizes. EmpName is still missing, so it must be the
    // second one that adds it.
    EXPECT_EQ(MessageOf([&] { fix->IndexDefs().Find("EmpName"); }), "Index 'EmpName' not found");
    fix->IndexDefs().Add("EmpName", "LastName;FirstName", TIndexOptions{TIndexOption::ixCaseInsensitive});
    fix->AlterTable(keep);

    auto employees = NewTable("Employee");
    employees->FieldDefs().Update();
    EXPECT_EQ(employees->FieldDefs().Find("LastName").Size(), 30);
    EXPECT_EQ(employees->FieldDefs().Find("FirstName").Size(), 20);
    EXPECT_EQ(Column(*employees, "LastName"), lastNames);
    employees->SetIndexName("EmpName");
    employees->Open();
    // The two parts are typed in different cases and must both match, which only a
    // case-insensitive index over LastName and FirstName allows. They belong to sample row 2, so
    // the new index was also filled with the rows already there.
    EXPECT_TRUE(employees->FindKey({dataset::Variant("n102"), dataset::Variant("N202")}));
    EXPECT_EQ(employees->FieldByName("EmpID").AsInteger(), 2);
}

// Reason with three rows whose names are Vacation1, Vacation2 and Sick.
class ReasonMaintenance : public TableMaintenance {
protected:
    // Runs before each test and leaves the table closed, with ReasonID 1, 2 and 3 in the order of
    // the names. ReasonCode is not set, so it is empty in these rows.
    void SetUp() override {
        TableMaintenance::SetUp();
        reasons_ = NewTable("Reason");
        componenttest::DefineSharedTable(*reasons_, "Reason");
        reasons_->CreateTable();
        reasons_->Open();
        int32_t id = 0;
        for (const char* name : {"Vacation1", "Vacation2", "Sick"}) {
            reasons_->Append();
            reasons_->FieldByName("ReasonID").SetAsInteger(++id);
            reasons_->FieldByName("Reason").SetAsString(name);
            reasons_->Post();
        }
        reasons_->Close();
    }
    // The component is released before the base fixture takes down the folder it works in.
    void TearDown() override {
        reasons_.reset();
        TableMaintenance::TearDown();
    }
    std::string Path(const std::string& file) const { return folder_.Path() + "/" + file; }
    // Reads in binary mode so that the "\r\n" line ends are compared as they are in the file. A
    // file that cannot be opened gives an empty text.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::unique_ptr<TZELTRATable> reasons_;
};

TEST_F(ReasonMaintenance, AnImportSkipsAColumnTheTableLacksAndAnExportRefusesIt) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the import reads it. One text is in double quotes and the other in single ones, and
    // the second line has an empty Remark.
    std::ofstream(Path("in.txt"), std::ios::binary) << "7,ignored,\"Jury duty\",J\r\n8,,'Training',T\r\n";
    // The names go with the columns by position. Remark is not a field of the table, so
    // "7,ignored,"Jury duty",J" is stored as ReasonID 7, Reason "Jury duty" and ReasonCode "J".
    TTableTextFile file{.FileName = Path("in.txt"),
                        .FieldNames = std::vector<std::string>{"ReasonID", "Remark", "Reason", "ReasonCode"}};
    reasons_->Open();
    reasons_->Last();
    reasons_->ImportTable(file);
    EXPECT_EQ(Column(*reasons_, "Reason"), "Vacation1,Vacation2,Sick,Jury duty,Training");
    // The first three rows never had a code, so three empty values come before J and T.
    EXPECT_EQ(Column(*reasons_, "ReasonCode"), ",,,J,T");
    reasons_->Close();

    // Closed, the export works on a cursor of its own, which goes with the
    // database link also when the export fails.
    file.FileName = Path("out.txt");
    // The same field list that the import accepted makes the export fail, because there is nothing
    // to write for Remark.
    EXPECT_EQ(EngineCodeOf([&] { reasons_->ExportTable(file); }), ZELTRA_OUTOFRANGE);
    EXPECT_EQ(reasons_->Database(), nullptr);
    // An exclusive open succeeds only if the failed export left no cursor on the table.
    reasons_->SetExclusive(true);
    reasons_->Open();
    reasons_->Close();
    file.FieldNames = std::vector<std::string>{"Reason", "ReasonID"};
    file.Headers = true;
    // The columns follow the order of FieldNames and not that of the table. Texts are written in
    // quotes and numbers without, and the imported rows 7 and 8 are included.
    reasons_->ExportTable(file);
    EXPECT_EQ(Read(Path("out.txt")),
              "Reason,ReasonID\r\n\"Vacation1\",1\r\n\"Vacation2\",2\r\n\"Sick\",3\r\n"
              "\"Jury duty\",7\r\n\"Training\",8\r\n");
}

TEST_F(ReasonMaintenance, AStreamRoundTripOnOpenTablesKeepsTheirVisibleRows) {
    reasons_->Open();
    // Starts on the second row, to show that saving reads every row and then returns to the row it
    // started from.
    reasons_->SetRecNo(2);
    dataset::TMemoryStream stream;
    // Old content that the save must replace; left in front of the table's data, it would spoil
    // the load.
    stream.Write("stale", 5);
    std::vector<uint16_t> saved;
    reasons_->OnSaveToStreamProgress = [&](dataset::TDataSet& sender, uint16_t percent) {
        EXPECT_EQ(&sender, reasons_.get());
        saved.push_back(percent);
    };
    reasons_->SaveToStream(stream);
    EXPECT_EQ(reasons_->FieldByName("ReasonID").AsInteger(), 2);
    EXPECT_EQ(saved.back(), 100);

    auto copy = NewTable("ReasonCopy");
    componenttest::DefineSharedTable(*copy, "Reason");
    copy->CreateTable();
    copy->Open();
    copy->Append();
    copy->FieldByName("ReasonID").SetAsInteger(10);
    copy->FieldByName("Reason").SetAsString("Kept");
    copy->Post();
    // The stream stands at its end, so the load has to go back to the beginning by itself.
    stream.SetPosition(stream.Size());
    copy->LoadFromStream(stream);
    // The load leaves the table on the row that was current before it, and it adds to the rows
    // instead of replacing them: one kept row and three loaded ones make 4. By key the order is 1,
    // 2, 3, 10, so "Kept" comes last.
    EXPECT_EQ(copy->FieldByName("ReasonID").AsInteger(), 10);
    EXPECT_EQ(copy->RecordCount(), 4);
    EXPECT_EQ(Column(*copy, "Reason"), "Vacation1,Vacation2,Sick,Kept");
}

TEST_F(ReasonMaintenance, VerifyAndRepairReportThroughTheirEventsOnlyWhenAssigned) {
    std::vector<std::string> lines;
    std::vector<std::string> steps;
    reasons_->OnVerifyLog = [&](dataset::TDataSet&, const std::string& line) { lines.push_back(line); };
    reasons_->OnVerifyProgress = [&](dataset::TDataSet&, const std::string& step, uint16_t percent) {
        steps.push_back(step + " " + std::to_string(percent));
    };
    EXPECT_TRUE(reasons_->VerifyTable());
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 tests whether the line begins with this text. The rest of the line is
    // the time of the run and cannot be compared.
    EXPECT_EQ(lines.front().rfind("Verification of table Reason started at ", 0), 0u) << lines.front();
    EXPECT_EQ(steps.front(), "Verifying headers 0");
    EXPECT_EQ(steps.back(), "Verifying index data 100");

    // Repair has events of its own; the verify events stay silent.
    lines.clear();
    steps.clear();
    std::vector<std::string> repairLines;
    reasons_->OnRepairLog = [&](dataset::TDataSet&, const std::string& line) { repairLines.push_back(line); };
    // The verify handlers are still assigned during the repair, so the empty lists show that it
    // does not call them.
    EXPECT_TRUE(reasons_->RepairTable(false));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(steps.empty());
    ASSERT_EQ(repairLines.size(), 2u);
    EXPECT_EQ(repairLines.front().rfind("Repair of table Reason started at ", 0), 0u);

    // An event without a handler is skipped: the verification still runs and returns its result.
    reasons_->OnVerifyLog = nullptr;
    reasons_->OnVerifyProgress = nullptr;
    EXPECT_TRUE(reasons_->VerifyTable());
    EXPECT_TRUE(lines.empty());
}

TEST_F(ReasonMaintenance, NarrowingANameToDuplicatesAsksOnDataLostAndHonoursItsAnswer) {
    reasons_->FieldDefs().Update();
    reasons_->IndexDefs().Update();
    // At 8 characters "Vacation1" and "Vacation2" both become "Vacation", which the unique name
    // index cannot hold twice. "Sick" fits as it is.
    reasons_->FieldDefs().Find("Reason").SetSize(8);
    std::vector<std::string> losses;
    // The handler captures this variable by reference, so one handler refuses in the first run and
    // agrees in the second.
    bool goOn = false;
    reasons_->OnDataLost = [&](dataset::TDataSet&, TDataLossCause cause, const std::string& context,
                               bool& continueOperation, bool& stopAsking) {
        losses.push_back(std::to_string(static_cast<int>(cause)) + " " + context);
        // The question arrives with continuing as the preset answer, so a handler that changes
        // nothing lets the alteration go on.
        EXPECT_TRUE(continueOperation);
        EXPECT_FALSE(stopAsking);
        continueOperation = goOn;
    };
    std::vector<uint16_t> progress;
    reasons_->OnAlterProgress = [&](dataset::TDataSet&, uint16_t percent) { progress.push_back(percent); };
    TTableSettings keep;
    keep.LastAutoIncValue = -1;
    // The handler refuses, and the call returns without an exception. The table must then be as it
    // was, with a size of 30 and all three names.
    reasons_->AlterTable(keep);
    ASSERT_EQ(losses.size(), 1u);
    EXPECT_EQ(losses.front().substr(0, 2), "1 ") << losses.front();
    // A new component is needed to look at the table, because the definitions in reasons_ already
    // say 8.
    auto check = NewTable("Reason");
    check->FieldDefs().Update();
    EXPECT_EQ(check->FieldDefs().Find("Reason").Size(), 30);
    EXPECT_EQ(Column(*check, "Reason"), "Vacation1,Vacation2,Sick");

    goOn = true;
    progress.clear();
    // reasons_ still holds the narrowed definitions, so the same call tries the same change again.
    reasons_->AlterTable(keep);
    // One question per run: one of the two "Vacation" rows is the only loss.
    EXPECT_EQ(losses.size(), 2u);
    EXPECT_EQ(progress.back(), 100);
    auto altered = NewTable("Reason");
    altered->FieldDefs().Update();
    EXPECT_EQ(altered->FieldDefs().Find("Reason").Size(), 8);
    // The second row that became "Vacation" is left out, and the first one stays.
    EXPECT_EQ(Column(*altered, "Reason"), "Vacation,Sick");
}

TEST_F(TableMaintenance, AnAlterationFailingAtAWriteFlushOrRenameReleasesItsCursorAndLinkAndKeepsTheRows) {
    // Both the component and the fixture's database are let go, so that the exclusive opens below
    // can be blocked only by something a failed alteration leaves behind.
    CreatedSharedTable("Reason", 3).reset();
    database_.reset();
    // A refused lock is one fault, not a wait.
    DefaultSession->SetLockWaitTime(0);
    faults::TFaultFileSystem faults;
    // Declared after faults, which it refers to, and so destroyed before it.
    const faults::TFileSystemScope scope(faults);
    // The calls by which a restructure writes and puts its files in place.
    for (const faults::TFault& fault : faults::EveryFileFault()) {
        const std::string name = fault.Name;
        if (name != "create fails" && name != "write fails" && name != "flush fails" &&
            name != "rename fails" && name != "delete fails")
            continue;
        // Counts the runs of one fault from 1. Armed with this number, the fault strikes one step
        // later in each run, so the alteration is broken off at one point after another.
        uint32_t step = 0;
        faults::ForEachFaultStep(faults, fault, [&] {
            // Nothing may be armed while the definitions are read; the fault is armed again just
            // before AlterTable, so that it can hit only the alteration.
            faults.Disarm();
            ++step;
            // The folder is part of the name because the fixture's database object is gone.
            auto table = NewTable(folder_.Path() + "/Reason");
            table->FieldDefs().Update();
            table->IndexDefs().Update();
            // Switches between 30 and 40, starting from what the table holds now. A run that
            // succeeded has changed the width, and with a fixed target the next run would have
            // nothing to alter.
            const bool widened = table->FieldDefs().Find("Reason").Size() == 40;
            table->FieldDefs().Find("Reason").SetSize(widened ? 30 : 40);
            TTableSettings keep;
            keep.LastAutoIncValue = -1;
            faults.Arm(fault, step);
            const uint16_t code = EngineCodeOf([&] { table->AlterTable(keep); });
            const bool fired = faults.Fired();
            faults.Disarm();
            // An error is accepted only if the fault fired. The reverse is allowed: a fault may
            // fire and the alteration still succeed.
            EXPECT_TRUE(code == 0 || fired) << fault.Name << " " << step;
            EXPECT_EQ(table->Database(), nullptr) << fault.Name << " " << step;
            // No cursor of the failed run holds the table.
            table->SetExclusive(true);
            // Column opens the table exclusively and closes it again, so this line checks the rows
            // and that the table is free, and leaves it free for the next run.
            EXPECT_EQ(Column(*table, "ReasonID"), "1,2,3") << fault.Name << " " << step;
        });
    }
}

}  // namespace
}  // namespace zeltra
