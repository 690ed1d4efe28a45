// Upgrading tables of the older formats, which the tests write themselves
// from the old layouts, and the header information of tables of every format.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/old_table_writer.h"
#include "engine/foundation/values/bcd_conversion.h"
#include "engine/storage/files/blob_header.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_file_header.h"
#include "engine/storage/tables/data_session.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using cursortest::TCents;
using cursortest::TOldRow;
using cursortest::TOldTable;
using cursortest::TOldValue;

constexpr uint16_t kGerman = 0x0407;
// At 250 characters the note is longer than the 100-byte BLOB blocks of the old files, so its
// value has to be read along a chain of blocks instead of from a single one.
const std::string kLongNote(250, 'n');

// Staff in an old format: names, an auto-increment number, a rate with
// cents, a date and a timestamp whose texts are written in the German
// locale's formats (canonical in version 5), a field named RecordHash, and
// two BLOB fields, one of a subtype the current format does not keep. The
// third row is deleted and heads the free-record chain.
TOldTable Staff(uint8_t version) {
    // Versions 0 to 4 get the German texts and version 5 the canonical ones, for example "7,50"
    // against "7.5". The upgrade must bring both to the same text, so the expectations after it
    // need no case for the version.
    const bool canonical = version >= 5;
    TOldTable table;
    table.Version = version;
    table.LanguageID = kGerman;
    table.Description = "Staff of the office";
    table.UserMajorVersion = 2;
    table.Fields = {
        {.Name = "Name", .Type = fieldtype::String, .Size = 20},
        {.Name = "Number", .Type = fieldtype::Integer, .SubType = fieldsubtype::AutoInc},
        {.Name = "Rate", .Type = fieldtype::BCD, .Decimals = 2, .Default = canonical ? "7.5" : "7,50"},
        {.Name = "Started",
         .Type = fieldtype::Date,
         .Default = canonical ? "CURRENT_DATE" : "DATE",
         .Min = canonical ? "2000-01-02" : "02.01.2000"},
        {.Name = "Changed", .Type = fieldtype::Timestamp, .Default = canonical ? "CURRENT_TIMESTAMP" : "NOW"},
        {.Name = "RecordHash", .Type = fieldtype::String, .Size = 8},
        {.Name = "Notes", .Type = fieldtype::Blob, .SubType = fieldsubtype::Memo},
        {.Name = "Scan", .Type = fieldtype::Blob, .SubType = 7},
    };
    // The two empty values between rate and hash stand for Started and Changed, which stay null in
    // all rows. The order of the values must follow table.Fields, since they are matched by
    // position.
    const auto row = [](const char* name, int32_t number, TOldValue rate, const char* hash, TOldValue notes,
                        TOldValue scan) {
        return TOldRow{.Values = {std::string(name), number, rate, {}, {}, std::string(hash), notes, scan}};
    };
    // Rates are given in cents, so 750 is 7.50 and comes back from the upgraded table as 75000 at
    // 10000 to 1. Brown has no rate, which gives the tests a null in an indexed field.
    table.Rows = {row("Smith", 1, TCents{750}, "h1", kLongNote, std::string("scan")),
                  row("Jones", 2, TCents{1225}, "h2", std::string(""), {}),
                  row("Gone", 3, TCents{100}, "h3", std::string("dead"), {}),
                  row("Brown", 4, {}, "h4", std::string("short"), std::string("yy"))};
    // The flag and the chain head belong together: Rows[2] is record number 3, as records count
    // from 1. Changing the order of the rows means changing both, and the record numbers the tests
    // read by.
    table.Rows[2].Deleted = true;
    table.FreeRecordHead = 3;
    // Field numbers count from 1: the primary index is on Name and ByRate on Rate. The two give
    // different orders of the same rows, so a mix-up of the indexes shows in the results.
    table.Primary = {.Fields = {1}, .Unique = true};
    table.Secondary = {{.Name = "ByRate", .Fields = {3}}};
    return table;
}

// The part of a Staff record that the tests compare: enough to tell the rows apart, to see their
// order in an index and to check the conversion of the fixed-point value.
struct TRow {
    std::string Name;
    int32_t Number;
    int64_t RateRaw;  // the fixed-point value, 10000 to 1
    // Lets EXPECT_EQ compare whole vectors of rows, order included.
    bool operator==(const TRow&) const = default;
};

// Gives each test an empty folder and a database over it. Tests write old files straight into the
// folder, run the upgrade through a cursor and then look at both the files and the table.
class TableUpgrade : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    // Takes the whole file as one string, so that comparing two results compares the files byte
    // for byte.
    std::string Bytes(const std::string& file) const { return ostest::ReadText(folder_ / file); }
    bool Exists(const std::string& file) const { return fs::exists(folder_ / file); }

    // Upgrades the table through an exclusive cursor, the log lines into log.
    void Upgrade(const std::string& table, std::vector<std::string>& log) {
        // The cursor is not opened here, as opening a table of an older format raises
        // ZELTRA_OLDVERSION. It ends with this method, and with it the callback that refers to the
        // caller's log.
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(table, true);
        cursor->SetLogMessageCallback(
            {[&](void*, const std::string& line) { log.push_back(line); }, nullptr});
        // An error raised here passes on to the caller, which lets a test wrap the whole helper in
        // RaisedBy. Lines logged before the error stay in log.
        cursor->UpgradeTable(false, false);
    }

    // The rows in the order of the index (empty: the primary).
    static std::vector<TRow> Rows(TDataCursor& cursor, const std::string& index) {
        // The index is chosen before the move to the beginning, because the first row depends on
        // the order in use.
        cursor.SetIndexName(index);
        cursor.SetToBegin();
        std::vector<TRow> rows;
        std::vector<uint8_t> record(cursor.RecordSize());
        // Any result other than 0 ends the loop, an error as well as the end of the table. A
        // failed read therefore shows as a list that is too short.
        while (cursor.GetNextRecord(record.data()) == 0) {
            TRow row{};
            bool isNull = false;
            // A new zeroed buffer for each row keeps bytes of the previous row out of the values.
            // 64 bytes hold the 20 characters of Name with their terminator, and the number and
            // rate are shorter.
            std::vector<uint8_t> value(64);
            cursor.GetFieldValue(1, record.data(), isNull, value.data());
            row.Name = reinterpret_cast<const char*>(value.data());
            cursor.GetFieldValue(2, record.data(), isNull, value.data());
            row.Number = rtl::LoadLE<int32_t>(value.data());
            cursor.GetFieldValue(3, record.data(), isNull, value.data());
            // -1 marks a null rate. It can't be mistaken for a real value in these tables, whose
            // rates are all positive.
            row.RateRaw = isNull ? -1 : StoredBcdToCurrency(value.data()).raw;
            rows.push_back(row);
        }
        return rows;
    }

    // Must stand before database_, which takes its path from it when constructed. Members are
    // destroyed in reverse order, so the database goes before the folder does.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

// Writes, upgrades and checks one table per version, all in the same folder under names of their
// own. Files and log come first, then a repair of the closed table, and last its definitions,
// rows, BLOB values and headers through the opened cursor.
TEST_F(TableUpgrade, EveryOlderFormatBecomesACurrentTableWithItsRecordsBlobsAndIndexes) {
    for (uint8_t version = 0; version <= 5; ++version) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string name = "Staff" + std::to_string(version);
        cursortest::WriteOldTable(folder_.Path(), name, Staff(version));
        // Read before the upgrade, since afterwards the table's own names hold the new files and
        // the old contents are found only under the upgrade names.
        const std::string oldData = Bytes(name + ".dat");
        const std::string oldIndex = Bytes(name + ".idx");
        std::vector<std::string> log;
        Upgrade(name, log);

        // The old files stay under the upgrade names.
        EXPECT_EQ(Bytes(name + ".dup"), oldData);
        EXPECT_EQ(Bytes(name + ".iup"), oldIndex);
        EXPECT_TRUE(Exists(name + ".bup"));
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Field name 'RecordHash' is a reserved field name and has been changed to "
                            "'_RecordHash'"),
                  log.end());
        // The count takes in the deleted row: four records are carried over, of which
        // GetRecordCount below counts three.
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "4 records of " + name + " upgraded to latest table version 4.00"),
                  log.end());
        // rfind with position 0 finds a match only at the very start, so this tests how the line
        // begins and leaves the time at its end open. Using back() also requires it to be the last
        // line logged.
        EXPECT_EQ(log.back().rfind("Upgrade of table " + name + " to version 4.00 completed at ", 0), 0u);
        // The repair that built the indexes is told under the table's name, and leaves no file behind.
        EXPECT_NE(std::find_if(log.begin(), log.end(),
                               [&](const std::string& line) {
                                   return line.rfind("Repair of table " + name + " started at ", 0) == 0;
                               }),
                  log.end());
        // Catches working files left under a foreign name. The tables of earlier rounds are still
        // in the folder, so the test is for the common start "Staff" and not for the name of this
        // round.
        for (const auto& entry : fs::directory_iterator(folder_.Path())) {
            if (entry.path().extension() == ".lck") continue;
            EXPECT_EQ(entry.path().stem().string().rfind("Staff", 0), 0u) << entry.path();
        }
        EXPECT_FALSE(Exists(name + ".dbk"));

        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(name, true);
        // Every record's hash is the current one and every index holds its keys.
        EXPECT_TRUE(cursor->RepairTable(true, false, false, false, false, false));
        cursor->OpenCursor();
        EXPECT_EQ(cursor->GetTableVersion(), "4.00");
        EXPECT_EQ(cursor->LocaleID(), kGerman);
        EXPECT_EQ(cursor->GetUserMajorVersion(), 2);
        EXPECT_EQ(cursor->Table()->DataFile().GetDescription(), "Staff of the office");
        // The block size rounded up to a multiple of 8.
        EXPECT_EQ(cursor->GetBlobBlockSize(), 104u);
        EXPECT_EQ(cursor->FindFieldDef("Rate").DefaultValue(), "7.5");
        EXPECT_EQ(cursor->FindFieldDef("Started").DefaultValue(), "CURRENT_DATE");
        EXPECT_EQ(cursor->FindFieldDef("Started").MinValue(), "2000-01-02");
        EXPECT_EQ(cursor->FindFieldDef("Changed").DefaultValue(), "CURRENT_TIMESTAMP");
        // The name in the old definition now belongs to the engine, so the user's field is found
        // under the changed name that the log reported.
        EXPECT_TRUE(cursor->FieldExists("_RecordHash"));
        EXPECT_EQ(cursor->FindFieldDef("Notes").SubType(), fieldsubtype::Memo);
        // Subtype 7 is the one that isn't kept. The field stays a BLOB field and, as checked
        // below, its values still come through; only the subtype is dropped.
        EXPECT_EQ(cursor->FindFieldDef("Scan").SubType(), fieldsubtype::None);

        // Fixed-point values keep their cents; the deleted row stays deleted.
        EXPECT_EQ(Rows(*cursor, ""),
                  (std::vector<TRow>{{"Brown", 4, -1}, {"Jones", 2, 122500}, {"Smith", 1, 75000}}));
        // By rate, Smith's 7.50 comes before Jones's 12.25, the reverse of their order by name.
        // The null rate of Brown sorts before both.
        EXPECT_EQ(Rows(*cursor, "ByRate"),
                  (std::vector<TRow>{{"Brown", 4, -1}, {"Smith", 1, 75000}, {"Jones", 2, 122500}}));
        EXPECT_EQ(cursor->GetRecordCount(), 3);
        // Record IDs carry over instead of being given out anew: the old table's last one is 103
        // for record 4, and the deleted record 3 still holds 102 below.
        EXPECT_EQ(cursor->Table()->DataFile().GetLastRecordID(), 103u);

        // The arguments are record number and field number: record 1 is Smith, field 7 Notes and
        // field 8 Scan. Record numbers are the same as in the old file because the deleted record
        // keeps its place.
        EXPECT_EQ(cursortest::BlobValue(*cursor, 1, 7), kLongNote);
        EXPECT_EQ(cursortest::BlobValue(*cursor, 1, 8), "scan");
        EXPECT_EQ(cursortest::BlobValue(*cursor, 2, 7), "");
        EXPECT_EQ(cursortest::BlobValue(*cursor, 4, 7), "short");
        EXPECT_EQ(cursortest::BlobValue(*cursor, 4, 8), "yy");
        // Each value written anew: the long one over three blocks of the new size.
        TBlobHeader blobHeader;
        cursor->GetBlobHeader(blobHeader);
        EXPECT_EQ(blobHeader.NextBlockNo(), 8);
        TIndexFileHeader indexHeader;
        cursor->GetIndexHeader(indexHeader);
        EXPECT_EQ(indexHeader.SecondaryIndexCount(), 1);
        std::vector<uint8_t> image;
        // Record 3 is the deleted one. The result is false for it, yet the image is filled, so its
        // record ID can still be read from the raw bytes.
        EXPECT_FALSE(cursor->ReadRecordImage(3, image));
        EXPECT_EQ(rtl::LoadLE<uint32_t>(&image[TRecord::kRecordIDOffset]), 102u);
        cursor->CloseCursor();
    }
}

TEST_F(TableUpgrade, TheFullTextIndexAndItsParametersOfTheLastOldFormatCarryOver) {
    TOldTable table = Staff(5);
    // The text index covers Name and Notes, a string field and a BLOB field, in this order.
    cursortest::TOldTextIndex text{.Fields = {1, 7}};
    // Enough words that the parameters run over two pages.
    for (int32_t n = 0; n < 600; ++n) text.StopWords.push_back("word" + std::to_string(n));
    table.TextIndex = text;
    // Staff put the primary index on Name, so its fields are cleared for the default primary index
    // to take its place.
    table.DefaultPrimary = true;
    table.Primary = {};
    cursortest::WriteOldTable(folder_.Path(), "Staff", table);
    std::vector<std::string> log;
    Upgrade("Staff", log);

    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff", true);
    cursor->OpenCursor();
    const TIndexDescriptor& desc = cursor->GetIndexDesc(kTextIndexSlot);
    EXPECT_EQ(desc.KeyFieldNo(1), 1);
    EXPECT_EQ(desc.KeyFieldNo(2), 7);
    EXPECT_TRUE(IsDefaultPrimaryIndex(cursor->GetIndexDesc(kPrimaryIndexSlot)));
    EXPECT_EQ(cursor->GetTextIndexStopWords().Count(), 600);
    int32_t at = 0;
    // The last word added. Together with the count of 600 it shows that the list was read to its
    // end and not just from the first page.
    EXPECT_TRUE(cursor->GetTextIndexStopWords().FindMatch("word599", at));
    const TCharSet include = cursor->GetTextIndexIncludeChars();
    // The set holds one bit per character. '-' is 45, so its bit is number 5 of byte 5, as 45 / 8
    // and 45 % 8 are both 5.
    EXPECT_NE(include['-' / 8] & (1 << ('-' % 8)), 0);
}

TEST_F(TableUpgrade, AnEncryptedOldTableNeedsItsPassword) {
    TOldTable table = Staff(3);
    table.Password = "secret";
    cursortest::WriteOldTable(folder_.Path(), "Staff", table);
    const std::string oldData = Bytes("Staff.dat");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff", true);
    TDataHeader header;
    rtl::ShortString password;
    // Neither reading the header nor upgrading works before the session has the password. The
    // refusal must come before any file is moved, which the unchanged data file and the absence of
    // Staff.dup show.
    EXPECT_EQ(RaisedBy([&] { cursor->GetDataHeader(header, password, 128); }).Code,
              ZELTRA_NOTSUFFTABLERIGHTS);
    EXPECT_EQ(RaisedBy([&] { cursor->UpgradeTable(false, false); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);
    EXPECT_EQ(Bytes("Staff.dat"), oldData);
    EXPECT_FALSE(Exists("Staff.dup"));

    // The callback gives the password; the header shows it, cut to the length asked.
    TDataSession& session = database_.Session();
    int32_t asked = 0;
    session.SetPasswordCallback({[&](void*) {
                                     session.AddPassword("secret");
                                     // True only for the first call, so a password that were
                                     // refused would not be asked for again without end. The count
                                     // also shows below that reading the header asked just once.
                                     return ++asked == 1;
                                 },
                                 nullptr});
    cursor->GetDataHeader(header, password, 3);
    EXPECT_EQ(password, "sec");
    EXPECT_EQ(header.Description(), "Staff of the office");
    EXPECT_EQ(asked, 1);
    cursor->UpgradeTable(false, false);
    cursor->OpenCursor();
    // The upgraded table stays encrypted, and the same session reads its rows and BLOB values with
    // the password it was given.
    EXPECT_TRUE(cursor->Table()->IsEncrypted());
    EXPECT_EQ(Rows(*cursor, "").size(), 3u);
    EXPECT_EQ(cursortest::BlobValue(*cursor, 1, 7), kLongNote);
    cursor->CloseCursor();

    // A session without the password cannot read the upgraded table's header either.
    cursortest::TDatabase other(folder_.Path());
    std::unique_ptr<TDataCursor> reader = other.NewCursor("Staff");
    EXPECT_EQ(RaisedBy([&] { reader->GetDataHeader(header, password, 128); }).Code,
              ZELTRA_NOTSUFFTABLERIGHTS);
    other.Session().AddPassword("secret");
    reader->GetDataHeader(header, password, 128);
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(header.Version(), kCurrentTableVersion);
}

TEST_F(TableUpgrade, TheHeaderOfAnOldTableShowsInTheCurrentLayout) {
    cursortest::WriteOldTable(folder_.Path(), "Staff", Staff(2));
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    TDataHeader header;
    // Filled beforehand, so that the empty result shows the call clears the text for a table
    // without a password instead of leaving it alone.
    rtl::ShortString password = "left over";
    cursor->GetDataHeader(header, password, 128);
    EXPECT_EQ(password, "");
    EXPECT_EQ(header.Version(), 2);
    EXPECT_EQ(header.SignatureDigest(), GetDataEngine().SignatureDigest());
    EXPECT_EQ(header.FieldCount(), 8);
    EXPECT_EQ(header.BlobFieldCount(), 2);
    // The value as it stands in the old file. The rounding to 104 belongs to the upgrade and not
    // to this view of the header.
    EXPECT_EQ(header.BlobBlockSize(), 100u);
    // One past the four records written, the deleted one included. The free-record head of 3 below
    // points at that deleted record.
    EXPECT_EQ(header.NextRecordNo(), 5);
    EXPECT_EQ(header.FreeRecordHead(), 3);
    EXPECT_EQ(header.LastRecordID(), 103u);
    EXPECT_EQ(header.LastAutoIncValue(), 103u);
    EXPECT_EQ(header.RecordCount(), 0u);
    EXPECT_EQ(header.IndexPageSize(), 4096u);
    EXPECT_EQ(header.LocaleID(), kGerman);
    EXPECT_EQ(header.UserMajorVersion(), 2);
    EXPECT_EQ(header.Description(), "Staff of the office");
    EXPECT_FALSE(header.Encrypted());

    // A current table's header, read while another cursor has it open, and through that cursor.
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> user = database_.NewCursor("Leave");
    user->OpenCursor();
    std::unique_ptr<TDataCursor> closed = database_.NewCursor("Leave");
    closed->GetDataHeader(header, password, 128);
    TDataHeader open;
    user->GetDataHeader(open, password, 128);
    // Compares the whole header and not single fields: what an unopened cursor reads must be the
    // same as what the open one gives.
    EXPECT_EQ(header.bytes, open.bytes);
    EXPECT_EQ(header.RecordCount(), 1u);
    // With no such table, the error of the file system comes through instead of an empty header.
    EXPECT_EQ(RaisedBy([&] { database_.NewCursor("Missing")->GetDataHeader(header, password, 128); }).Code,
              ZELTRA_OSENOENT);
}

TEST_F(TableUpgrade, ACurrentOrNewerTableIsOnlyReported) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    const std::string data = Bytes("Leave.dat");
    std::vector<std::string> log;
    // An upgrade with nothing to do is no error: it raises nothing, logs this single line and
    // makes no .dup file.
    Upgrade("Leave", log);
    EXPECT_EQ(log, std::vector<std::string>{
                       "Leave is already at the highest table version of 4.00, upgrade aborted"});
    EXPECT_EQ(Bytes("Leave.dat"), data);
    EXPECT_FALSE(Exists("Leave.dup"));

    // A header of a version this engine does not know, and one of another
    // engine signature: foreign to header information; the upgrade only reports the newer one.
    std::string newer = data;
    // Byte 8 of the data file is the table version. One above the current is the nearest value
    // that the engine must treat as newer.
    newer[8] = static_cast<char>(kCurrentTableVersion + 1);
    // Only a data file is written under this name, so the upgrade has to decide from its header
    // alone, without index or BLOB files.
    ostest::WriteText(folder_ / "Newer.dat", newer);
    std::string foreign = data;
    // Byte 9 belongs to the engine signature. Turning all its bits round gives a different byte
    // whatever stood there before.
    foreign[9] = static_cast<char>(foreign[9] ^ 0xFF);
    ostest::WriteText(folder_ / "Foreign.dat", foreign);
    TDataHeader header;
    rtl::ShortString password;
    for (const char* table : {"Newer", "Foreign"}) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(table, true);
        EXPECT_EQ(RaisedBy([&] { cursor->GetDataHeader(header, password, 128); }).Code, ZELTRA_BADSIGNATURE)
            << table;
    }
    log.clear();
    Upgrade("Newer", log);
    EXPECT_EQ(log,
              std::vector<std::string>{"Newer is already at a higher table version then the current engine "
                                       "version, upgrade aborted"});
    EXPECT_EQ(Bytes("Newer.dat"), newer);
}

// Repeats the upgrade of a version 4 table with one fault at a chosen file call each time. After a
// raised error, the three files must hold the same bytes as before and the cursor must be
// inactive.
TEST_F(TableUpgrade, AFailureAtAnyFileCallLeavesTheOldFilesInPlace) {
    faults::TFaultFileSystem faults;
    // Declared after faults, so the scope ends before the file system it refers to is destroyed.
    faults::TFileSystemScope scope(faults);
    int32_t failed = 0;
    faults::ForEachRecoverableFaultStep(faults, [&](const faults::TFault& fault, uint32_t step) {
        // Starts each round from nothing. A round that succeeded leaves a current table and files
        // under the upgrade names, which would change the path of the next upgrade.
        for (const auto& entry : fs::directory_iterator(folder_.Path()))
            if (entry.path().stem() == "Staff") fs::remove(entry.path());
        cursortest::WriteOldTable(folder_.Path(), "Staff", Staff(4));
        const std::string dataBefore = Bytes("Staff.dat");
        const std::string indexBefore = Bytes("Staff.idx");
        const std::string blobBefore = Bytes("Staff.blb");
        {
            // The block ends the cursor and database before the files are compared, so whatever
            // they do on closing is part of the check.
            cursortest::TDatabase database(folder_.Path());
            std::unique_ptr<TDataCursor> cursor = database.NewCursor("Staff", true);
            // Armed just around the upgrade: writing the old table, opening the database and the
            // comparisons afterwards must not meet the fault.
            faults.Arm(fault, step);
            const TRaised raised = RaisedBy([&] { cursor->UpgradeTable(false, false); });
            faults.Disarm();
            // An upgrade that got through despite the fault has rightly replaced the files, so the
            // comparisons don't apply.
            if (raised.Code == 0) return;
            ++failed;
            EXPECT_FALSE(cursor->Active()) << fault.Name << " at " << step;
        }
        EXPECT_EQ(Bytes("Staff.dat"), dataBefore) << fault.Name << " at " << step;
        EXPECT_EQ(Bytes("Staff.idx"), indexBefore) << fault.Name << " at " << step;
        EXPECT_EQ(Bytes("Staff.blb"), blobBefore) << fault.Name << " at " << step;
    });
    // Guards the test itself: if the faults no longer reached the upgrade, all rounds would return
    // early and nothing would have been checked.
    EXPECT_GT(failed, 20);
    // The old files left by the last failure upgrade as any others.
    std::vector<std::string> log;
    Upgrade("Staff", log);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
    cursor->OpenCursor();
    EXPECT_EQ(Rows(*cursor, "").size(), 3u);
}

// A machine that stopped while an upgrade moved files leaves the older
// table's data and BLOB files under the upgrade names and an index file
// under the table's own name: the new table's one, when the older table had
// none, or the older table's own, which a move back brings first. The next
// open (or, when the table's own names hold no file, a repair) puts the
// older table back as it was, never beside the new table's index file,
// which the next upgrade would take for the older table's.
TEST_F(TableUpgrade, AnUpgradeStoppedMidMovePutsBackTheOlderTableAloneOnTheNextOpen) {
    struct TCase {
        const char* Name;
        const char* Password;
        // Whether the older table has an index file of its own, which must then come back byte for
        // byte.
        bool WithIndexFile;
        bool NewIndexFile;  // the new table's index file stands under the table's name
    };
    const TCase cases[] = {{"without an index file", "", false, true},
                           {"encrypted, without an index file", "secret", false, true},
                           {"with its index file", "", true, false},
                           {"without an index file, between the two halves", "", false, false}};
    // Given once for all cases. Only the encrypted table needs it, and the others are read in the
    // same session without it.
    database_.Session().AddPassword("secret");
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        for (const auto& entry : fs::directory_iterator(folder_.Path())) fs::remove(entry.path());
        TOldTable table = Staff(4);
        table.Password = test.Password;
        table.WithIndexFile = test.WithIndexFile;
        cursortest::WriteOldTable(folder_.Path(), "Staff", table);
        const std::string oldData = Bytes("Staff.dat");
        const std::string oldIndex = test.WithIndexFile ? Bytes("Staff.idx") : "";
        if (test.NewIndexFile) {
            // The index file an upgrade makes of the older table.
            ostest::TempFolder upgraded;
            for (const char* file : {"Staff.dat", "Staff.blb"})
                fs::copy_file(folder_ / file, upgraded / file);
            cursortest::TDatabase database(upgraded.Path());
            database.Session().AddPassword("secret");
            // The cursor is a temporary and ends with this statement, before the index file is
            // copied.
            database.NewCursor("Staff", true)->UpgradeTable(false, false);
            fs::copy_file(upgraded / "Staff.idx", folder_ / "Staff.idx");
        }
        // Builds the state of a stopped upgrade by hand. An index file, old or new, stays under
        // the table's own name, and in the last case no file does.
        fs::rename(folder_ / "Staff.dat", folder_ / "Staff.dup");
        fs::rename(folder_ / "Staff.blb", folder_ / "Staff.bup");

        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff", true);
        // With a file under the table's own names, opening puts the older table back and then
        // refuses it for its version. With none, opening finds no table, and it is the repair that
        // puts it back before raising the same error.
        if (test.WithIndexFile || test.NewIndexFile) {
            EXPECT_EQ(RaisedBy([&] { cursor->OpenCursor(); }).Code, ZELTRA_OLDVERSION);
        } else {
            EXPECT_EQ(RaisedBy([&] { cursor->OpenCursor(); }).Code, ZELTRA_OSENOENT);
            EXPECT_EQ(RaisedBy([&] { cursor->RepairTable(true, false, false, false, false, false); }).Code,
                      ZELTRA_OLDVERSION);
        }
        EXPECT_EQ(Bytes("Staff.dat"), oldData);
        // A new table's index file must be gone here, while the older table's own one must have
        // stayed.
        EXPECT_EQ(Exists("Staff.idx"), test.WithIndexFile);
        EXPECT_TRUE(!Exists("Staff.idx") || Bytes("Staff.idx") == oldIndex);
        for (const char* file : {"Staff.dup", "Staff.iup", "Staff.bup"}) EXPECT_FALSE(Exists(file)) << file;
        std::vector<std::string> log;
        Upgrade("Staff", log);
        cursor->OpenCursor();
        EXPECT_EQ(Rows(*cursor, "").size(), 3u);
        cursor->CloseCursor();
    }
}

// Damage in any part of an old table's files: the upgrade raises an engine
// error and leaves the files as they were; it never reads or writes out of
// bounds (the test build would stop) nor runs out of memory.
TEST_F(TableUpgrade, ADamagedOldTableIsRefusedWithAnErrorAndLeftAsItWas) {
    // Version 3 lays the Staff records out as: Name 9, Number 31, Rate 35
    // (value at 36), ..., Notes 68 (reference at 69); 80 bytes a record.
    constexpr std::size_t kDefinitions = 127;
    // The definitions begin at 127 and take 768 bytes for each of the eight fields, so the first
    // record starts at 127 + 6144 = 6271. Rate is the third field, with its definition at 127 +
    // 1536 = 1663.
    constexpr std::size_t kRecords = kDefinitions + 8 * 768;
    constexpr std::size_t kRateDefinition = kDefinitions + 2 * 768;
    struct TDamage {
        const char* Name;
        uint8_t Version;
        const char* File;
        // Counted from the start of the file. The bytes replace what stands there, so the file
        // keeps its length.
        std::size_t Offset;
        std::vector<uint8_t> Bytes;
        // Damage the upgrade can pass over, with every record kept.
        bool Harmless = false;
    };
    const auto le32 = [](uint32_t value) {
        std::vector<uint8_t> bytes(4);
        rtl::StoreLE<uint32_t>(bytes.data(), value);
        return bytes;
    };
    const auto le16 = [](uint16_t value) {
        std::vector<uint8_t> bytes(2);
        rtl::StoreLE<uint16_t>(bytes.data(), value);
        return bytes;
    };
    // Record offsets hit the first row, Smith: kRecords + 36 is its rate and kRecords + 69 its
    // Notes reference. BLOB references are file offsets with the first block at 512, so 5 lies
    // before it and a link of 512 leads back to it. Index pages go by number: page 1 starts at
    // 4096, so a link of 1 stored there points to itself.
    const std::vector<TDamage> damages = {
        {"record size 0", 3, ".dat", 21, le16(0)},
        {"record size shorter than the fields", 3, ".dat", 21, le16(40)},
        {"field count beyond the file", 3, ".dat", 23, le16(65535)},
        {"record count beyond the file", 3, ".dat", 13, le32(0x7FFFFFFF)},
        {"negative record count", 3, ".dat", 13, le32(0xFFFFFFF0)},
        {"field offset beyond the record", 3, ".dat", kDefinitions + 90, le16(65000)},
        {"BLOB block size 0", 3, ".dat", 4, le32(0)},
        {"BLOB block size below a block header", 3, ".dat", 4, le32(18)},
        {"huge BLOB block size", 3, ".dat", 4, le32(0xFFFFFFFF)},
        {"name length beyond its field", 3, ".dat", kDefinitions + 2, {255}, true},
        {"unknown field type", 3, ".dat", kDefinitions + 84, {200}},
        {"decimals beyond a fixed-point value", 3, ".dat", kRateDefinition + 87, {200}, true},
        {"value decimals beyond a fixed-point value", 3, ".dat", kRateDefinition + 89, {200}},
        {"value decimals above the field's", 3, ".dat", kRateDefinition + 89, {6}, true},
        {"fixed-point value of every digit",
         3,
         ".dat",
         kRecords + 36,
         {0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         true},
        {"secondary index count above the slots", 3, ".idx", 13, {200}},
        {"index key field beyond the fields", 3, ".idx", 14 + 54, le16(999)},
        {"index key count above the fields a key holds", 3, ".idx", 14 + 37, {255}, true},
        {"BLOB file's block count beyond the file", 3, ".blb", 13, le32(0x7FFFFFFF), true},
        {"BLOB reference beyond the file", 3, ".dat", kRecords + 69, le32(0x7FFFFF00)},
        {"BLOB reference before the first block", 3, ".dat", kRecords + 69, le32(5)},
        {"BLOB value longer than its chain", 3, ".blb", 512 + 14, le32(0xFFFFFFFF)},
        {"BLOB chain back to its start", 3, ".blb", 512 + 4, le32(512)},
        {"text index field count above a key's", 5, ".idx", 3891, {200}},
        {"parameter page beyond the file", 5, ".idx", 3950, le32(1000)},
        {"parameter page the header", 5, ".idx", 3950, le32(0xFFFFFFFF)},
        {"parameter page linked to itself", 5, ".idx", 4096 + 7, le32(1)},
        {"stop word count beyond the page", 5, ".idx", 4096 + 13, le32(0x7FFFFFFF)},
        {"stop word length beyond the page", 5, ".idx", 4096 + 17, le32(0x7FFFFFF0)},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        for (const auto& entry : fs::directory_iterator(folder_.Path()))
            if (entry.path().stem() == "Staff") fs::remove(entry.path());
        TOldTable table = Staff(damage.Version);
        // Only the version 5 damages aim at the text index and its parameter page, so the other
        // versions are written without one.
        if (damage.Version == 5)
            table.TextIndex = cursortest::TOldTextIndex{.Fields = {1}, .StopWords = {"a"}};
        cursortest::WriteOldTable(folder_.Path(), "Staff", table);
        std::string bytes = Bytes(std::string("Staff") + damage.File);
        // Stops the test if an offset no longer fits the written file, before the copy would run
        // past the end of the string.
        ASSERT_LE(damage.Offset + damage.Bytes.size(), bytes.size());
        std::copy(damage.Bytes.begin(), damage.Bytes.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(damage.Offset));
        ostest::WriteText(folder_ / (std::string("Staff") + damage.File), bytes);
        // Taken after the damage is written: a refused upgrade must leave the damaged files as
        // they are, without mending them.
        const std::string dataBefore = Bytes("Staff.dat");
        const std::string indexBefore = Bytes("Staff.idx");
        const std::string blobBefore = Bytes("Staff.blb");
        std::vector<std::string> log;
        const TRaised raised = RaisedBy([&] { Upgrade("Staff", log); });
        if (damage.Harmless) {
            EXPECT_EQ(raised.Code, 0) << raised.Message;
            std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
            cursor->OpenCursor();
            EXPECT_EQ(Rows(*cursor, "").size(), 3u);
            // Here the upgrade went through and replaced the files, so the comparisons with the
            // earlier bytes are passed over.
            continue;
        }
        EXPECT_NE(raised.Code, 0);
        EXPECT_EQ(Bytes("Staff.dat"), dataBefore);
        EXPECT_EQ(Bytes("Staff.idx"), indexBefore);
        EXPECT_EQ(Bytes("Staff.blb"), blobBefore);
        EXPECT_FALSE(Exists("Staff.dup"));
    }
}

}  // namespace
}  // namespace zeltra
