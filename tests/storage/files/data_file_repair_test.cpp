// Verification and repair of a data file's header and definitions: each kind
// of damage, the error verification raises, the lines repair logs in both
// modes, the values it restores and a clean verification afterwards; and the
// record layout that record access refuses when no verification ran.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/files/data_file.h"
#include "foundation/support/raised_error.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/test_cursor.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::CreateLeaveWithRows;
using fixtures::OpenDataFile;
using fixtures::PutLE;
using fixtures::ReadLeaveRow;
using fixtures::TTestCursor;
using fixtures::TTestTable;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

// Damages chosen bytes of a closed table file and compares what verification raises with what
// repair logs, restores and writes. The file holds a 512-byte header, a 768-byte definition for
// each field and then the records, so the two-field Leave table has its first record at byte 2048.
// CreateDamaged writes the damaged file, VerifyCode opens it afresh to verify it, and RepairHeader
// runs first in verify-only mode and then for real. The remaining tests cover record access
// without verification and a table that has no fields.
constexpr std::size_t kLeaveDataStart = 512 + 2 * 768;

// Offsets in the definition of a field.
enum TDefPart : std::size_t {
    kNumber = 0,
    // Names and value texts are stored as a length byte followed by the characters. From here to
    // the type there are 162 bytes, room enough for the 70-character name one case writes.
    kName = 2,
    kType = 164,
    kDeclaredSize = 166,
    kDecimals = 168,
    kStorageSize = 169,
    kOffset = 172,
    // The minimum, maximum and default texts start 101 bytes apart, so PutText can store at most
    // 100 characters in one without running into what follows.
    kMinimum = 176,
    kMaximum = 277,
    kDefault = 378,
};

// Field numbers start at 1. The offset of field 2, for example, is stored at 512 + 768 + 172 =
// 1452.
std::size_t DefAt(int fieldNo, TDefPart part) {
    return 512 + 768 * static_cast<std::size_t>(fieldNo - 1) + part;
}

void PutText(std::string& bytes, std::size_t at, const std::string& text) {
    bytes[at] = static_cast<char>(text.size());
    // As many characters are replaced as are written, so the file keeps its size and later offsets
    // stay right. The rest of a longer old text remains behind the new one, beyond the length
    // byte.
    bytes.replace(at + 1, text.size(), text);
}

// The line verification logs for a line of repair.
std::vector<std::string> VerifyingLines(std::vector<std::string> lines) {
    // Searching from the end for the shared start of both suffixes removes "error fixed" and
    // "error cannot be fixed" alike. The verify-only pass logs the finding without saying what
    // became of it.
    for (std::string& line : lines) line = line.substr(0, line.rfind(", error"));
    return lines;
}

class DataFileRepair : public ::testing::Test {
protected:
    // Leave with three rows, damaged on disk.
    std::string CreateDamaged(const std::function<void(std::string&)>& damage) {
        {
            // The inner scope ends the life of the table and its data file before the bytes are
            // read back and changed.
            TTestTable table;
            TDataFile data(table);
            CreateLeaveWithRows(data, path_);
        }
        std::string bytes = ReadText(path_);
        damage(bytes);
        WriteText(path_, bytes);
        // The damaged bytes are returned so that a test can show later that the file on disk is
        // still the same.
        return bytes;
    }
    // A new table and data file are used for each call, so the result depends on what is on disk
    // and not on state left by an earlier repair. Opening is outside RaisedBy: the damaged file
    // has to open, and only verification may raise. 0 means that it found nothing to raise.
    uint16_t VerifyCode() {
        TTestTable table;
        TDataFile data(table);
        OpenDataFile(data, path_);
        return RaisedBy([&] { data.VerifyHeader(); }).Code;
    }

    TDataEngine& engine_ = fixtures::StartedEngine();
    TempFolder folder_;
    std::string path_ = folder_ / "Leave.dat";
};

struct TDamage {
    const char* What;
    std::function<void(std::string&)> Damage;
    uint16_t VerifyCode;
    // As repair logs them.
    std::vector<std::string> Lines;
    // Runs on the repaired definitions in memory, before they are written; it may be null when a
    // case has nothing to check.
    std::function<void(TDataFile&)> CheckRepaired;
    // Stays 0 unless the damage outlasts the repair, as an unknown type or a locale that is not
    // installed does.
    uint16_t VerifyCodeAfterRepair = 0;
};

TEST_F(DataFileRepair, EachDamageRaisesInVerificationAndIsReportedAndFixedByRepair) {
    // Ten characters over the longest name repair leaves, which is 60.
    const std::string seventyN(70, 'N');
    const TDamage cases[] = {
        {"blank name",
         [](std::string& b) { b[DefAt(1, kName)] = 0; },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field name (blank) for field # 1 in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetFieldDef(1)->Name(), "Repaired_Fld1"); }},
        {"first character",
         [](std::string& b) { PutText(b, DefAt(1, kName), "1st"); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field name (first character) for field 1st in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetFieldDef(1)->Name(), "_1st"); }},
        {"too long",
         [&](std::string& b) { PutText(b, DefAt(1, kName), seventyN); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field name (too long) for field " + seventyN + " in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetFieldDef(1)->Name(), std::string(60, 'N')); }},
        // Differs in case and a trailing blank: the first is renamed, the second kept.
        {"duplicate",
         [](std::string& b) { PutText(b, DefAt(2, kName), "NAME "); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field name (duplicate) for field Name in table header, error fixed"},
         [](TDataFile& f) {
             // Of two equal names the earlier field gets the new one, built by putting a prefix
             // before its old name.
             EXPECT_EQ(f.GetFieldDef(1)->Name(), "_1Name");
             EXPECT_EQ(f.GetFieldDef(2)->Name(), "NAME ");
         }},
        {"unknown type",
         [](std::string& b) { b[DefAt(2, kType)] = 0; },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field data type (Unknown) for field Days in table header, error cannot be fixed",
          "Invalid physical record length in table header, error fixed",
          "Physical records not aligned on even record size boundaries, error fixed"},
         [](TDataFile& f) {
             // A field of unknown type takes no room. The record then ends with Name at byte 37,
             // and sizes are rounded up to a multiple of 8, which gives 40 instead of 48.
             EXPECT_EQ(f.GetRecordSize(), 40);
             // The three records took 3 * 48 = 144 bytes. Read as 40-byte records that is still
             // three whole ones, so the count stands and only the 24 bytes left over are cut off.
             EXPECT_EQ(f.EngineFile().GetSize(), kLeaveDataStart + 3 * 40);
         },
         ZELTRA_HEADERCORRUPT},
        // The following field's offset and the record size follow the repaired length.
        {"string of 600",
         [](std::string& b) { PutLE<uint16_t>(b, DefAt(1, kDeclaredSize), 600); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field length for field Name in table header (600), error fixed",
          "Invalid field offset for field Days in table header, error fixed",
          "Invalid physical record length in table header, error fixed",
          "Physical records not aligned on even record size boundaries, error fixed",
          "Physical record count not correct, error fixed"},
         [](TDataFile& f) {
             // The length is cut to the longest a string may have, and the rest follows from it:
             // one more byte of storage makes 513, Days moves to 26 + 513 = 539, and its 5 bytes
             // end the record at 544.
             EXPECT_EQ(f.GetFieldDef(1)->DeclaredSize(), 512);
             EXPECT_EQ(f.GetFieldDef(1)->StorageSize(), 513);
             EXPECT_EQ(f.GetFieldDef(2)->Offset(), 539);
             EXPECT_EQ(f.GetRecordSize(), 544);
             // The 144 bytes of records do not hold even one record of 544, so the count becomes 0
             // and the file ends where the definitions do.
             EXPECT_EQ(f.GetUnitCount(), 0);
             EXPECT_EQ(f.EngineFile().GetSize(), kLeaveDataStart);
         }},
        {"string without length",
         [](std::string& b) { PutLE<uint16_t>(b, DefAt(1, kDeclaredSize), 0); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field length for field Name in table header (0), error cannot be fixed",
          "Invalid field offset for field Days in table header, error fixed",
          "Invalid physical record length in table header, error fixed",
          "Physical records not aligned on even record size boundaries, error fixed",
          "Physical record count not correct, error fixed"},
         // Verification leaves a string without length alone; only repair reports it.
         [](TDataFile& f) { EXPECT_EQ(f.GetRecordSize(), 32); }},
        {"integer with a length",
         [](std::string& b) { PutLE<uint16_t>(b, DefAt(2, kDeclaredSize), 4); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field length for field Days in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetFieldDef(2)->DeclaredSize(), 0); }},
        {"value texts",
         [](std::string& b) {
             // None of the three texts is a whole number, as an integer field needs; 1.5 fails
             // just like the words. Repair empties them and does not try to convert them.
             PutText(b, DefAt(2, kDefault), "abc");
             PutText(b, DefAt(2, kMinimum), "1.5");
             PutText(b, DefAt(2, kMaximum), "ten");
         },
         ZELTRA_HEADERCORRUPT,
         {"Invalid default value for field Days in table header, error fixed",
          "Invalid minimum value for field Days in table header, error fixed",
          "Invalid maximum value for field Days in table header, error fixed"},
         [](TDataFile& f) {
             const TFieldDefinition& days = *f.GetFieldDef(2);
             EXPECT_EQ(days.DefaultValue(), "");
             EXPECT_EQ(days.MinValue(), "");
             EXPECT_EQ(days.MaxValue(), "");
         }},
        {"decimals",
         [](std::string& b) { b[DefAt(2, kDecimals)] = 2; },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field decimals for field Days in table header, error fixed"},
         [](TDataFile& f) {
             EXPECT_EQ(f.GetFieldDef(2)->Decimals(), 0);
             // Only one byte was damaged, but the definition holds the decimals twice and repair
             // must leave both at 0.
             EXPECT_EQ(f.GetFieldDef(2)->DecimalsCopy(), 0);
         }},
        {"offset",
         [](std::string& b) { PutLE<uint16_t>(b, DefAt(2, kOffset), 40); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field offset for field Days in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetFieldDef(2)->Offset(), 37); }},
        {"field number",
         [](std::string& b) { PutLE<uint16_t>(b, DefAt(2, kNumber), 5); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid field number for field Days in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetFieldDef(2)->FieldNumber(), 2); }},
        {"record size",
         [](std::string& b) { PutLE<uint16_t>(b, 45, 56); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid physical record length in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetRecordSize(), 48); }},
        // Nothing is ever divided by it.
        {"record size 0",
         [](std::string& b) { PutLE<uint16_t>(b, 45, 0); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid physical record length in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetRecordSize(), 48); }},
        {"stray bytes",
         [](std::string& b) { b += "12345"; },
         ZELTRA_HEADERCORRUPT,
         {"Physical records not aligned on even record size boundaries, error fixed"},
         [](TDataFile& f) {
             // Only the five bytes after the last whole record go; the third row must still read
             // back in full.
             EXPECT_EQ(f.EngineFile().GetSize(), kLeaveDataStart + 3 * 48);
             EXPECT_EQ(f.GetUnitCount(), 3);
             EXPECT_EQ(ReadLeaveRow(f, 3), "3 Brown -2");
         }},
        {"record count",
         [](std::string& b) { PutLE<int32_t>(b, 29, 9); },
         ZELTRA_HEADERCORRUPT,
         {"Physical record count not correct, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetUnitCount(), 3); }},
        {"free head beyond",
         [](std::string& b) { PutLE<int32_t>(b, 25, 4); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid next free record pointer, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.Header().FreeRecordHead(), 0); }},
        {"free head below 0",
         [](std::string& b) { PutLE<int32_t>(b, 25, -1); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid next free record pointer, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.Header().FreeRecordHead(), 0); }},
        {"BLOB field count",
         [](std::string& b) { PutLE<uint16_t>(b, 49, 2); },
         ZELTRA_HEADERCORRUPT,
         {"Invalid BLOB field count in table header, error fixed"},
         [](TDataFile& f) { EXPECT_EQ(f.GetBlobFieldCount(), 0); }},
        // A sound header: nothing logged, yet the chain is left to the record pass.
        {"sound",
         [](std::string& b) { PutLE<int32_t>(b, 25, 2); },
         0,
         {},
         [](TDataFile& f) {
             // Head 2 is a valid record number, so it is not reported, but repair still empties
             // the chain and marks header and definitions as changed to have them written.
             EXPECT_EQ(f.Header().FreeRecordHead(), 0);
             EXPECT_EQ(f.GetVersion(), 6);
             EXPECT_TRUE(f.HeaderChanged());
             EXPECT_TRUE(f.FieldDefsChanged());
         }},
        // Repair does not judge the locale.
        {"locale not installed",
         [](std::string& b) { PutLE<uint32_t>(b, 189, 0x0419); },
         ZELTRA_CANNOTLOADLDDRV,
         {},
         nullptr,
         ZELTRA_CANNOTLOADLDDRV},
    };
    for (const TDamage& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string damaged = CreateDamaged(c.Damage);
        EXPECT_EQ(VerifyCode(), c.VerifyCode);
        {
            TTestTable table;
            TDataFile data(table);
            OpenDataFile(data, path_);
            TTestCursor cursor;
            // The result tells whether the header was sound: it is true exactly when no line is
            // logged, in both modes.
            EXPECT_EQ(data.RepairHeader(cursor, true), c.Lines.empty());
            EXPECT_EQ(cursor.Lines, VerifyingLines(c.Lines));
            // Verify-only must not even mark anything as changed, or a later write could alter the
            // file.
            EXPECT_FALSE(data.HeaderChanged() || data.FieldDefsChanged());
        }
        EXPECT_EQ(ReadText(path_), damaged);
        {
            TTestTable table;
            // Repair starts from a newly opened file, so its lines cannot depend on what the
            // verify-only pass did in memory.
            TDataFile data(table);
            OpenDataFile(data, path_);
            TTestCursor cursor;
            EXPECT_EQ(data.RepairHeader(cursor, false), c.Lines.empty());
            EXPECT_EQ(cursor.Lines, c.Lines);
            if (c.CheckRepaired) c.CheckRepaired(data);
            // Header and definitions are written by separate calls, and a repair may have changed
            // either, so both are needed before the file is verified again.
            data.WriteHeader(false);
            data.WriteFieldDefs();
        }
        EXPECT_EQ(VerifyCode(), c.VerifyCodeAfterRepair);
    }
}

TEST_F(DataFileRepair, RecordsOfALayoutTheDefinitionsDoNotExplainAreRefused) {
    struct Case {
        const char* What;
        std::function<void(std::string&)> Damage;
    };
    // The record header takes 26 bytes, Name bytes 26 to 36 and Days bytes 37 to 41 of 48. A size
    // of 16 is therefore below the header, an offset of 30 lies inside Name, and one of 45 would
    // let Days end at byte 50.
    const Case cases[] = {
        {"record size 0", [](std::string& b) { PutLE<uint16_t>(b, 45, 0); }},
        {"record smaller than its header", [](std::string& b) { PutLE<uint16_t>(b, 45, 16); }},
        {"overlapping fields", [](std::string& b) { PutLE<uint16_t>(b, DefAt(2, kOffset), 30); }},
        {"field past the record", [](std::string& b) { PutLE<uint16_t>(b, DefAt(2, kOffset), 45); }},
        // Consistent offsets and sizes, but a string longer than any string may be.
        {"string of 600",
         [](std::string& b) {
             // The four values agree with each other: 600 + 1 = 601 bytes of storage, 26 + 601 =
             // 627 for Days, and 627 + 5 = 632 for the record. That leaves the length, above the
             // limit of 512, as the only ground for refusal.
             PutLE<uint16_t>(b, DefAt(1, kDeclaredSize), 600);
             PutLE<uint16_t>(b, DefAt(1, kStorageSize), 601);
             PutLE<uint16_t>(b, DefAt(2, kOffset), 627);
             PutLE<uint16_t>(b, 45, 632);
         }},
        {"unknown type", [](std::string& b) { b[DefAt(1, kType)] = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        CreateDamaged(c.Damage);
        TTestTable table;
        TDataFile data(table);
        OpenDataFile(data, path_);
        TRecord* record = nullptr;
        // Reading, creating and hashing a record each have to refuse the layout by themselves,
        // since VerifyHeader was not called after opening.
        EXPECT_EQ(
            RaisedBy([&] { data.GetRecordBuffer(nullptr, 1, true, TReadDirection::Forward, record); }).Code,
            ZELTRA_HEADERCORRUPT);
        // The pointer stays null after the failure, so the caller has no buffer to release.
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(RaisedBy([&] { data.NewRecordBuffer(); }).Code, ZELTRA_HEADERCORRUPT);
        EXPECT_EQ(RaisedBy([&] { data.CalcRecordHash({}); }).Code, ZELTRA_HEADERCORRUPT);
    }

    // A storage size that disagrees with its type is refused too; verification
    // makes it follow the type again, after which the records read.
    CreateDamaged([](std::string& b) { PutLE<uint16_t>(b, DefAt(2, kStorageSize), 2); });
    TTestTable table;
    TDataFile data(table);
    OpenDataFile(data, path_);
    EXPECT_EQ(RaisedBy([&] { ReadLeaveRow(data, 1); }).Code, ZELTRA_HEADERCORRUPT);
    // Called outside RaisedBy, so it must correct the storage size without raising. The correction
    // is made in memory, and the same open data file can read its rows straight away.
    data.VerifyHeader();
    EXPECT_EQ(ReadLeaveRow(data, 1), "1 Smith 3");
}

TEST_F(DataFileRepair, RepairOfATableWithoutFieldsKeepsItsRecords) {
    {
        TTestTable table;
        TDataFile data(table);
        data.EngineFile().Name = path_;
        data.CreateFile();
        // An empty list of definitions: the records then follow the header directly, at byte 512.
        data.SetFieldDefs({});
        data.WriteHeader(true);
        data.ResetCache();
        for (int i = 0; i < 2; ++i) {
            TRecord* record = nullptr;
            data.TakeFreeRecord(nullptr, record);
            record->SetRecordID(data.NextRecordID());
            data.ReleaseRecordBuffer(record);
        }
        data.FlushBuffers(false);
        data.WriteHeader(false);
    }
    const std::string before = ReadText(path_);
    // A record without fields is just its 26 bytes of header rounded up to 32, so the file is 512
    // + 64 = 576 bytes.
    ASSERT_EQ(before.size(), 512u + 2 * 32);
    TTestTable table;
    TDataFile data(table);
    OpenDataFile(data, path_);
    TTestCursor cursor;
    EXPECT_TRUE(data.RepairHeader(cursor, false));
    // With no fields there is nothing to write. A definition written here would start at byte 512
    // and overwrite the first record, which the comparison of the whole file would show.
    data.WriteFieldDefs();
    EXPECT_EQ(ReadText(path_), before);
}

}  // namespace
}  // namespace zeltra
