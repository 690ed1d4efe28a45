// Whole-table operations: deleting and renaming a table refuse an open own
// cursor, a table another cursor uses and one whose password the session
// lacks, and leave its files as they were, whatever the table's format;
// emptying keeps the full-text parameters and takes the rows that fill the
// table again into the buffers of the old ones; the backup and move operations
// put the three files where rebuilding expects them; a table name too long for
// the names its files take during an operation is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "cursor/support/row_texts.h"
#include "engine/foundation/text/char_classes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "foundation/support/raised_error.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;

class TableMaintenance : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    bool Exists(const std::string& file) const { return fs::exists(folder_ / file); }
    std::string Bytes(const std::string& file) const {
        std::ifstream in(folder_ / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(TableMaintenance, DeleteAndRenameRefuseAnOpenCursorAndATableInUse) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    const std::string dataBefore = Bytes("Leave.dat");
    std::unique_ptr<TDataCursor> own = database_.NewCursor("Leave");
    own->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { own->DeleteTable(); }).Code, ZELTRA_TABLEOPEN);
    EXPECT_EQ(RaisedBy([&] { own->RenameTable("Absence"); }).Code, ZELTRA_TABLEOPEN);

    std::unique_ptr<TDataCursor> other = database_.NewCursor("Leave");
    const TRaised inUse = RaisedBy([&] { other->DeleteTable(); });
    EXPECT_EQ(inUse.Code, ZELTRA_OSEACCES);
    EXPECT_NE(inUse.Message.find("Leave"), std::string::npos) << inUse.Message;
    EXPECT_EQ(RaisedBy([&] { other->RenameTable("Absence"); }).Code, ZELTRA_OSEACCES);

    own->CloseCursor();
    EXPECT_EQ(Bytes("Leave.dat"), dataBefore);
    EXPECT_FALSE(Exists("Absence.dat"));
}

TEST_F(TableMaintenance, AMissingTableIsNeitherDeletedNorRenamed) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Missing");
    EXPECT_EQ(RaisedBy([&] { cursor->DeleteTable(); }).Code, ZELTRA_OSENOENT);
    EXPECT_EQ(RaisedBy([&] { cursor->RenameTable("Other"); }).Code, ZELTRA_OSENOENT);
}

TEST_F(TableMaintenance, RenameMovesEveryFileAndTheTableOpensUnderItsNewName) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->RenameTable("Absence.dat");
    EXPECT_FALSE(Exists("Leave.dat"));
    EXPECT_FALSE(Exists("Leave.idx"));
    cursor->SetTableName("Absence");
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    cursor->CloseCursor();

    // A name taken already is refused, and both tables stay.
    cursortest::CreateLeave(database_, {});
    EXPECT_EQ(RaisedBy([&] { cursor->RenameTable("Leave"); }).Code, ZELTRA_TABLEEXISTS);
    EXPECT_TRUE(Exists("Absence.dat"));
}

TEST_F(TableMaintenance, DeleteRemovesTheFilesOfAnUnusedTable) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->DeleteTable();
    EXPECT_FALSE(Exists("Leave.dat"));
    EXPECT_FALSE(Exists("Leave.idx"));
    EXPECT_TRUE(database_.Database().Tables().empty());
}

TEST_F(TableMaintenance, AnOlderFormatTableIsRenamedAndDeletedAsItLiesUnlessItsPasswordIsMissing) {
    cursortest::TOldTable old{
        .Version = 4,
        .Fields = {{.Name = "Name", .Type = fieldtype::String, .Size = 20},
                   {.Name = "Notes", .Type = fieldtype::Blob, .SubType = fieldsubtype::Memo}},
        .Rows = {{.Values = {std::string("Smith"), std::string("away")}}},
        .Primary = {.Fields = {1}},
    };
    cursortest::WriteOldTable(folder_.Path(), "Staff", old);
    const std::string dataBefore = Bytes("Staff.dat");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->RenameTable("People");
    EXPECT_EQ(Bytes("People.dat"), dataBefore);
    for (const char* file : {"People.idx", "People.blb"}) EXPECT_TRUE(Exists(file)) << file;
    EXPECT_FALSE(Exists("Staff.dat"));
    cursor->SetTableName("People");
    cursor->DeleteTable();
    for (const char* file : {"People.dat", "People.idx", "People.blb"}) EXPECT_FALSE(Exists(file)) << file;

    old.Password = "secret";
    cursortest::WriteOldTable(folder_.Path(), "Sealed", old);
    std::unique_ptr<TDataCursor> sealed = database_.NewCursor("Sealed");
    EXPECT_EQ(RaisedBy([&] { sealed->DeleteTable(); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);
    EXPECT_EQ(RaisedBy([&] { sealed->RenameTable("Other"); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);
    EXPECT_TRUE(Exists("Sealed.dat"));
    EXPECT_FALSE(Exists("Other.dat"));
    database_.Session().AddPassword("secret");
    sealed->DeleteTable();
    EXPECT_FALSE(Exists("Sealed.dat"));
}

TEST_F(TableMaintenance, EmptyingLeavesNoRecordAndKeepsTheStopWords) {
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    TTableDesign design = cursortest::LeaveDesign();
    design.Options.TextIndexStopWords = std::vector<std::string>{"and", "or", "the"};
    design.Options.TextIndexSpaceChars = TextToCharSet(" -");
    design.Options.TextIndexIncludeChars = TextToCharSet("0123456789abc");
    cursor->CreateTable(design, true);
    cursortest::PostLeaveRow(*cursor, "Smith", 3);
    cursortest::PostLeaveRow(*cursor, "Jones", 5);

    cursor->EmptyTable();
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    EXPECT_TRUE(cursor->Bof());
    EXPECT_TRUE(cursor->Eof());
    // The emptied table takes rows again.
    cursortest::PostLeaveRow(*cursor, "Brown", 1);
    cursor->CloseCursor();

    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Leave");
    reader->OpenCursor();
    EXPECT_EQ(reader->GetRecordCount(), 1);
    const TLocaleStringList& words = reader->GetTextIndexStopWords();
    std::vector<std::string> kept;
    for (int32_t n = 0; n < words.Count(); ++n) kept.push_back(words.Strings(n));
    EXPECT_EQ(kept, (std::vector<std::string>{"and", "or", "the"}));
    EXPECT_EQ(reader->GetTextIndexSpaceChars(), TextToCharSet(" -"));
    EXPECT_EQ(reader->GetTextIndexIncludeChars(), TextToCharSet("0123456789abc"));
}

TEST_F(TableMaintenance, AnEmptiedTableTakesItsNewRowsIntoTheBuffersOfItsOldOnes) {
    // A canned result table is emptied and filled again at every execution.
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    TTableDesign design = cursortest::LeaveDesign();
    cursor->CreateTable(design, true);
    const auto rows = [&](const std::string& prefix) {
        cursortest::PostLeaveRows(*cursor, 20, [&](int32_t n) {
            return std::pair{prefix + std::to_string(n), n};
        });
    };
    rows("Old");
    TDataFile& data = cursor->Table()->DataFile();
    const int64_t made = data.BuffersMade();
    cursor->EmptyTable();
    rows("New");
    EXPECT_EQ(data.BuffersMade(), made);
    cursor->CloseCursor();

    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Leave");
    reader->OpenCursor();
    cursortest::TImage row(*reader);
    std::vector<std::string> names;
    reader->SetToBegin();
    while (reader->GetNextRecord(row.data()) == 0) names.push_back(row.Text("Name"));
    std::vector<std::string> expected;
    for (int32_t n = 1; n <= 20; ++n) expected.push_back("New" + std::to_string(n));
    std::ranges::sort(expected);
    EXPECT_EQ(names, expected);
}

TEST_F(TableMaintenance, EmptyingNeedsAnExclusiveWritableOpenCursor) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> shared = database_.NewCursor("Leave");
    shared->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { shared->EmptyTable(); }).Code, ZELTRA_NEEDEXCLACCESS);
    shared->CloseCursor();

    std::unique_ptr<TDataCursor> reading = database_.NewCursor("Leave", true);
    reading->ReadOnly = true;
    reading->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { reading->EmptyTable(); }).Code, ZELTRA_OSEACCES);
    EXPECT_EQ(reading->GetRecordCount(), 1);
    reading->CloseCursor();

    std::unique_ptr<TDataCursor> closed = database_.NewCursor("Leave", true);
    EXPECT_EQ(RaisedBy([&] { closed->EmptyTable(); }).Code, ZELTRA_OSEBADF);
}

TEST_F(TableMaintenance, IndexChangesOnACursorNotOpenRaiseInsteadOfReachingForItsTable) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> closed = database_.NewCursor("Leave", true);
    EXPECT_EQ(RaisedBy([&] { closed->AddSecondaryIndex(cursortest::Index("ByDays", {2}), false); }).Code,
              ZELTRA_OSEBADF);
    EXPECT_EQ(RaisedBy([&] { closed->DeleteIndex("ByDays"); }).Code, ZELTRA_OSEBADF);
    EXPECT_EQ(RaisedBy([&] { closed->DeleteAllIndexes(); }).Code, ZELTRA_OSEBADF);
}

TEST_F(TableMaintenance, BackupNamesReplaceOlderBackupsAndAMoveChangesTheDatabase) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    const std::string firstData = Bytes("Leave.dat");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->RenameToBackup();
    EXPECT_FALSE(Exists("Leave.dat"));
    EXPECT_EQ(Bytes("Leave.dbk"), firstData);

    cursortest::CreateLeave(database_, {{"Jones", 5}, {"Brown", 1}});
    const std::string secondData = Bytes("Leave.dat");
    cursor->RenameToBackup();
    EXPECT_EQ(Bytes("Leave.dbk"), secondData);

    ostest::TempFolder otherFolder;
    cursortest::TDatabase other{otherFolder.Path()};
    cursortest::CreateLeave(database_, {{"Green", 2}});
    cursor->MoveTableTo(other.Database(), "Archive");
    EXPECT_FALSE(Exists("Leave.dat"));
    std::unique_ptr<TDataCursor> moved = other.NewCursor("Archive");
    moved->OpenCursor();
    EXPECT_EQ(moved->GetRecordCount(), 1);

    EXPECT_EQ(RaisedBy([&] { moved->RenameToBackup(); }).Code, ZELTRA_TABLEOPEN);
}

// Table names near the longest a database's folder leaves room for. The
// engine's file names hold 255 characters, folder included; an operation
// gives a table's files endings of its own (".dat.ren", ".dat.drp",
// ".idx.cpy", ".dat.rst"), and a name cut to fit would reach another file,
// one of the table's own at worst. So a name whose files cannot take those
// endings is refused, as any bad table name is, before anything changes;
// the longest that can take them works through every operation.

// The most an operation adds to a table's name: an extension and an ending
// of four characters each; and the longest name of a file the engine holds.
constexpr std::size_t kLongestEnding = 8;
constexpr std::size_t kEngineNameLimit = 255;
// A database folder this long leaves room for table names of about 50 characters.
constexpr std::size_t kLongFolderLength = 195;

// Every file of the folder but the lock file, with a digest of its bytes.
std::map<std::string, std::size_t> FilesIn(const std::string& folder) {
    std::map<std::string, std::size_t> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".lck") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::hash<std::string>{}({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    }
    return files;
}

// Name, Days and a memo, with two rows.
void MakeNotedTable(cursortest::TDatabase& database, const std::string& name) {
    std::unique_ptr<TDataCursor> cursor = database.NewCursor(name, true);
    TTableDesign design = cursortest::LeaveDesign();
    design.Fields.push_back(cursortest::Field(3, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo));
    cursor->CreateTable(design, true);
    cursortest::AppendRow(*cursor, {{"Name", "Smith"}, {"Days", "3"}, {"Notes", "in May"}});
    cursortest::AppendRow(*cursor, {{"Name", "Jones"}, {"Days", "5"}, {"Notes", "in June"}});
    cursor->CloseCursor();
}

const std::vector<std::string> kNotedRows = {"Jones|in June", "Smith|in May"};

std::vector<std::string> NotedRows(cursortest::TDatabase& database, const std::string& name) {
    std::unique_ptr<TDataCursor> cursor = database.NewCursor(name);
    cursor->OpenCursor();
    std::vector<std::string> rows = cursortest::RowTexts(*cursor, {"Name", "Notes"});
    cursor->CloseCursor();
    return rows;
}

// A table name of the length given.
std::string NameOfLength(std::size_t length, char fill) {
    return "T" + std::string(length - 1, fill);
}

// A folder in top whose path is kLongFolderLength long.
std::string MakeLongFolder(const ostest::TempFolder& top) {
    const std::string folder = top.Path() + "/" + std::string(kLongFolderLength - top.Path().size() - 1, 'd');
    fs::create_directory(folder);
    return folder;
}

class LongTableNames : public ::testing::Test {
protected:
    // The longest table name whose files take every ending and, longer, one
    // whose data file's own name is as long as the engine's file names get.
    std::size_t LongestName() const { return kEngineNameLimit - FolderLength() - kLongestEnding; }
    std::size_t LongestDataFileName() const { return kEngineNameLimit - FolderLength() - 4; }

    ostest::TempFolder top_;
    const std::string folder_ = MakeLongFolder(top_);
    cursortest::TDatabase database_{folder_};

private:
    // The folder as the engine holds it, with its delimiter.
    std::size_t FolderLength() const { return database_.Database().Directory().size(); }
};

TEST_F(LongTableNames, TheLongestNameThatTakesEveryEndingWorksThroughEveryOperation) {
    const std::string name = NameOfLength(LongestName(), 'a');
    const std::string renamed = NameOfLength(LongestName(), 'b');
    MakeNotedTable(database_, name);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor(name, true);
    cursor->OpenCursor();
    cursor->AddSecondaryIndex(cursortest::Index("ByDays", {2}), false);
    cursor->CloseCursor();
    cursor->RenameTable(renamed);
    EXPECT_EQ(NotedRows(database_, renamed), kNotedRows);
    database_.NewCursor(renamed, true)->OptimizeTable("ByDays", true, false);
    EXPECT_EQ(NotedRows(database_, renamed), kNotedRows);
    database_.NewCursor(renamed)->DeleteTable();
    EXPECT_EQ(FilesIn(folder_), (std::map<std::string, std::size_t>{}));
}

// Each name too long to take the endings, for a table made under it, one
// whose files are already there, and one renamed to it: refused with the
// error of a bad name, and the folder as it was.
TEST_F(LongTableNames, ANameTooLongToTakeEveryEndingIsRefusedBeforeAnythingChanges) {
    struct TCase {
        const char* Name;
        std::size_t Length;
    };
    const std::vector<TCase> cases = {
        {"one character over", LongestName() + 1},
        {"the data file's own name at the limit", LongestDataFileName()},
    };
    const auto clear = [&] {
        for (const auto& [file, digest] : FilesIn(folder_)) fs::remove(folder_ + "/" + file);
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string name = NameOfLength(test.Length, 'x');
        const auto refusedLeavingAsItWas = [&](const char* operation, const std::function<void()>& action) {
            SCOPED_TRACE(operation);
            const std::map<std::string, std::size_t> before = FilesIn(folder_);
            EXPECT_EQ(RaisedBy(action).Code, ZELTRA_OSEACCES);
            EXPECT_EQ(FilesIn(folder_), before);
        };
        refusedLeavingAsItWas("create", [&] { MakeNotedTable(database_, name); });
        clear();

        MakeNotedTable(database_, "Memo");
        refusedLeavingAsItWas("rename to it", [&] { database_.NewCursor("Memo")->RenameTable(name); });
        EXPECT_EQ(NotedRows(database_, "Memo"), kNotedRows);
        clear();

        // Made where the name fits, then brought here.
        ostest::TempFolder elsewhere;
        {
            cursortest::TDatabase other(elsewhere.Path());
            MakeNotedTable(other, name);
        }
        for (const auto& [file, digest] : FilesIn(elsewhere.Path()))
            fs::copy_file(elsewhere / file, folder_ + "/" + file);
        refusedLeavingAsItWas("open", [&] { database_.NewCursor(name)->OpenCursor(); });
        refusedLeavingAsItWas("drop", [&] { database_.NewCursor(name)->DeleteTable(); });
        refusedLeavingAsItWas("rename from it", [&] { database_.NewCursor(name)->RenameTable("Memo"); });
        refusedLeavingAsItWas("optimise",
                              [&] { database_.NewCursor(name, true)->OptimizeTable("", true, false); });
        clear();
    }
}

}  // namespace
}  // namespace zeltra
