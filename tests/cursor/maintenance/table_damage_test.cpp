// Verifying and repairing Absence damaged in every way the record pass
// reports (a duplicate RecordID, data changed behind its checksum, a BLOB
// reference out of the file, a BLOB chain that loops back, a missing key,
// wrong counters): the exact log lines; verification leaves the three files
// byte for byte as they were; repair keeps copies of them, mends the damage,
// and a second verification finds nothing. Also: deleted records and the
// free-record chain, Undelete, BLOB stamps, the full-text parameters, an
// error while the indexes are rebuilt, a data file cut inside a record, a
// table left with no active record, and rounds of random damage that one
// repair mends (records, pages, blocks) or that end in an engine error at
// worst (headers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cursor/support/editing_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/text/locale_string_list.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/index_file.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::TImage;

constexpr int32_t kBlockSize = 64;
constexpr int32_t kBlockRoom = kBlockSize - 18;
constexpr int32_t kNoteSize = 100;  // three blocks: 46, 46 and 8 bytes
const std::string kIndexesInvalid = "Indexes do not match record data and are invalid";
const std::string kIndexesRebuilt = kIndexesInvalid + ", starting to fix indexes";

class TableDamage : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    struct TRun {
        bool Sound = false;
        std::vector<std::string> Lines;
        std::vector<std::string> Lost;
    };
    struct TRunOptions {
        bool VerifyOnly = true;
        bool FixBlobStamps = false;
        bool ForceIndexRebuild = false;
        bool Undelete = false;
    };

    // The lines of a run between its started and completed lines.
    static std::vector<std::string> Between(std::vector<std::string> lines) {
        EXPECT_GE(lines.size(), 2u);
        if (lines.size() < 2) return lines;
        return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
    }

    // A verification or repair of Absence with the lines it logged (the
    // started and completed lines cut to their fixed part) and the texts
    // the data-lost callback was given.
    TRun Run(const TRunOptions& options) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
        TRun run;
        cursor->SetLogMessageCallback(
            {[&](void*, const std::string& line) { run.Lines.push_back(line); }, nullptr});
        cursor->SetDataLostCallback(
            {[&](void*, TDataLoss, const std::string& text, bool&, bool&) { run.Lost.push_back(text); },
             nullptr});
        run.Sound = cursor->RepairTable(options.VerifyOnly, options.FixBlobStamps, false, false,
                                        options.ForceIndexRebuild, options.Undelete);
        for (std::string& line : run.Lines) {
            for (const std::string fixed : {" started at ", " completed at "}) {
                const std::size_t at = line.find(fixed);
                if (at != std::string::npos) line.resize(at + fixed.size());
            }
        }
        return run;
    }

    // Appends a row with a note of kNoteSize bytes of Mark, or none.
    static void Append(TDataCursor& cursor, std::string_view name, int32_t days, char mark) {
        TImage image(cursor);
        cursor.InitRecord(image.data());
        image.SetText("Name", name);
        image.SetInt("Days", days);
        if (mark != 0) {
            const std::string note(kNoteSize, mark);
            cursor.OpenBlob(4, image.bytes(), {.Mode = TBlobMode::ReadWrite});
            cursor.PutBlob(4, image.bytes(), true, 0,
                           {reinterpret_cast<const uint8_t*>(note.data()), note.size()});
        }
        cursor.AppendRecord(image.data(), {});
    }

    // Where things lie in the files, read through an open cursor.
    struct TLayout {
        int64_t RecordsAt = 0;
        int64_t RecordSize = 0;
        int64_t DaysAt = 0;
        int64_t NotesAt = 0;
    };

    // Adams, Baker and Clark with notes of A, B and C, and Davis without one.
    TLayout MakeAbsence(TTableDesign design = cursortest::AbsenceDesign()) {
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Absence", true);
        design.Options.BlobBlockSize = kBlockSize;
        creator->CreateTable(design, false);
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        Append(*cursor, "Adams", 3, 'A');
        Append(*cursor, "Baker", 5, 'B');
        Append(*cursor, "Clark", 7, 'C');
        Append(*cursor, "Davis", 2, 0);
        const TDataFile& data = cursor->Table()->DataFile();
        return {data.GetDataOffset(), data.GetRecordSize(), cursor->FieldDefs()[1].Offset() + 1,
                cursor->FieldDefs()[3].Offset() + 1};
    }

    // MakeAbsence, then the damage: Baker takes Adams's RecordID, Davis's
    // days change behind the checksum, Adams's note names a block beyond
    // the file, Clark's second block links back to his first, Clark loses
    // his ByID key, the header counts 9 records and gave out ID 1 last.
    void MakeDamagedAbsence() {
        const TLayout at = MakeAbsence();
        {
            std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
            cursor->OpenCursor();
            TDataTable& table = *cursor->Table();
            std::vector<uint8_t> image;
            table.WriteLock();
            ASSERT_TRUE(cursor->ReadRecordImage(3, image));
            {
                TStorageCursor::TKeyLayoutScope scope(*cursor, 1);
                TKeyBuffer key{};
                cursor->BuildKey(image.data(), key.data());
                cursor->DeleteKey(key.data());
            }
            table.DataFile().SetRecordCount(9);
            table.DataFile().SetLastAutoIncValue(1);
            table.WriteBuffers({});
            table.WriteUnlock();
            cursor->CloseCursor();
        }
        std::fstream data(File(".dat"), std::ios::in | std::ios::out | std::ios::binary);
        const auto record = [&](int32_t n) { return at.RecordsAt + (n - 1) * at.RecordSize; };
        WriteInt(data, record(1) + at.NotesAt, 999);
        WriteInt(data, record(2) + 5, 1);
        data.seekp(record(4) + at.DaysAt);
        data.put(9);
        data.seekg(record(3) + at.NotesAt);
        const int32_t clarkFirst = ReadInt(data);
        std::fstream blob(File(".blb"), std::ios::in | std::ios::out | std::ios::binary);
        blob.seekg(BlockAt(clarkFirst) + 4);
        const int32_t clarkSecond = ReadInt(blob);
        WriteInt(blob, BlockAt(clarkSecond) + 4, clarkFirst);
    }

    // MakeAbsence and 30 more rows, two of three with a note; where the
    // records, pages and blocks of the three files start.
    std::map<std::string, int64_t> MakeLargerAbsence() {
        MakeAbsence();
        std::unique_ptr<TDataCursor> cursor = AppendRows(30);
        return {{".dat", cursor->Table()->DataFile().GetDataOffset()},
                {".idx", cursor->Table()->IndexFile().GetDataOffset()},
                {".blb", 512}};
    }

    // Rows N0 to N<count - 1> appended to Absence, two of three with a
    // note; the cursor that appended them, still open.
    std::unique_ptr<TDataCursor> AppendRows(int32_t count) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        for (int32_t i = 0; i < count; ++i)
            Append(*cursor, "N" + std::to_string(i), i % 30, i % 3 != 0 ? 'x' : 0);
        return cursor;
    }

    // Rounds of a few bytes changed at random after the given start of each
    // file, every round on the files as they are now.
    void DamageRounds(const std::map<std::string, int64_t>& from, const std::function<void(int32_t)>& check) {
        const auto pristine = cursortest::TableFiles(folder_.Path(), "Absence");
        uint32_t seed = 20261212;
        const auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int32_t round = 0; round < 120 && !HasFatalFailure(); ++round) {
            PutBack(pristine);
            for (const auto& [extension, start] : from) {
                std::fstream file(File(extension), std::ios::in | std::ios::out | std::ios::binary);
                const auto length =
                    static_cast<uint32_t>(static_cast<int64_t>(pristine.at(extension).size()) - start);
                for (uint32_t flips = 1 + next() % 8; flips > 0; --flips) {
                    file.seekp(start + next() % length);
                    file.put(static_cast<char>(next()));
                }
            }
            check(round);
        }
    }

    // The table's files as they were kept.
    void PutBack(const std::map<std::string, std::vector<uint8_t>>& files) const {
        for (const auto& [extension, bytes] : files) {
            std::ofstream out(File(extension), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
    }
    std::string File(const std::string& extension) const { return folder_.Path() + "/Absence" + extension; }
    static int64_t BlockAt(int32_t blockNo) { return 512 + int64_t{blockNo - 1} * kBlockSize; }
    static void WriteInt(std::fstream& file, int64_t at, int32_t value) {
        uint8_t bytes[4];
        rtl::StoreLE<int32_t>(bytes, value);
        file.seekp(at);
        file.write(reinterpret_cast<const char*>(bytes), 4);
    }
    static int32_t ReadInt(std::fstream& file) {
        uint8_t bytes[4];
        file.read(reinterpret_cast<char*>(bytes), 4);
        return rtl::LoadLE<int32_t>(bytes);
    }
    std::vector<uint8_t> Bytes(const std::string& extension) const {
        std::ifstream in(File(extension), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Every record's status byte set to deleted, the header left counting them.
    void MarkEveryRecordDeleted(const TLayout& at) const {
        const auto size = static_cast<int64_t>(std::filesystem::file_size(File(".dat")));
        std::fstream data(File(".dat"), std::ios::in | std::ios::out | std::ios::binary);
        for (int64_t record = at.RecordsAt; record + at.RecordSize <= size; record += at.RecordSize) {
            data.seekp(record);
            data.put(static_cast<char>(TRecord::kDeleted));
        }
    }

    // Every row deleted as a delete does; with an index slot, the keys of
    // their records then put back into that index, as if its writes for the
    // deletes had never come.
    void DeleteEveryRow(std::optional<int32_t> keysLeftIn = std::nullopt) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
        cursor->OpenCursor();
        std::vector<std::vector<uint8_t>> images(static_cast<std::size_t>(cursor->GetRecordSlotCount()));
        for (std::size_t n = 1; n <= images.size(); ++n)
            cursor->ReadRecordImage(static_cast<int32_t>(n), images[n - 1]);
        for (const std::string& name : NamesInPhysicalOrder(*cursor))
            cursor->DeleteRecord(cursortest::PositionOn(*cursor, name).data(), false);
        if (!keysLeftIn) return;
        const int32_t slot = *keysLeftIn;
        TDataTable& table = *cursor->Table();
        table.WriteLock();
        for (std::size_t n = 1; n <= images.size(); ++n) {
            std::vector<uint8_t>& image = images[n - 1];
            // Word keys find their record by the slot in the link word.
            rtl::StoreLE<int32_t>(&image[1], static_cast<int32_t>(n));
            if (slot == kTextIndexSlot) {
                cursor->RebuildTextIndexEntries(image);
                continue;
            }
            TStorageCursor::TKeyLayoutScope scope(*cursor, static_cast<uint8_t>(slot));
            TKeyBuffer key{};
            cursor->BuildKey(image.data(), key.data());
            cursor->InsertKey(key.data(), static_cast<int32_t>(n));
        }
        table.WriteBuffers({.ForceIndexHeader = true});
        table.WriteUnlock();
        cursor->CloseCursor();
    }

    // The names of the active records, slot by slot.
    static std::vector<std::string> NamesInPhysicalOrder(TDataCursor& reader) {
        std::vector<std::string> names;
        std::vector<uint8_t> image;
        const TFieldDefinition& name = reader.FindFieldDef("Name");
        for (int32_t n = 1; n <= reader.GetRecordSlotCount(); ++n) {
            if (reader.ReadRecordImage(n, image))
                names.emplace_back(reinterpret_cast<const char*>(&image[name.Offset() + 1u]));
        }
        return names;
    }

    // The note of the row, NULL as "(null)".
    std::string NoteOf(TDataCursor& cursor, std::string_view name) {
        TImage image = cursortest::PositionOn(cursor, name);
        if (image.IsNull("Notes")) return "(null)";
        std::string note(static_cast<std::size_t>(cursor.OpenBlob(4, image.bytes(), {})), '\0');
        cursor.GetBlob(4, image.bytes(), true, 0, {reinterpret_cast<uint8_t*>(note.data()), note.size()});
        cursor.FreeBlob(4, image.bytes(), true);
        return note;
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
};

TEST_F(TableDamage, VerificationReportsEveryDamageInItsOwnWordsAndChangesNoByte) {
    MakeDamagedAbsence();
    const auto before = cursortest::TableFiles(folder_.Path(), "Absence");
    const TRun run = Run({});
    EXPECT_FALSE(run.Sound);
    EXPECT_EQ(
        run.Lines,
        (std::vector<std::string>{
            "Verification of table Absence started at ",
            "Invalid BLOB offset into BLOB file for physical record # 1 (logical record ID of 1)",
            "Record ID 1 for physical record # 2 is invalid",
            "Recursive intra-block pointer in BLOB file for physical record # 3 (logical record ID of 3)",
            "BLOB size mismatch in BLOB file for physical record # 3 (logical record ID of 3)",
            "Checksum for physical record # 4 (logical record ID of 4) is invalid and the data is most "
            "likely corrupted",
            "Indexes do not match record data and are invalid",
            "Invalid next available auto-increment value of 1",
            "Invalid total record count of 9",
            "Verification of table Absence completed at ",
        }));
    EXPECT_TRUE(cursortest::TableFiles(folder_.Path(), "Absence") == before);
}

TEST_F(TableDamage, RepairKeepsTheThreeFilesMendsTheDamageAndASecondVerificationIsClean) {
    MakeDamagedAbsence();
    const auto damaged = cursortest::TableFiles(folder_.Path(), "Absence");
    const TRun run = Run({.VerifyOnly = false});
    EXPECT_FALSE(run.Sound);
    EXPECT_EQ(
        run.Lines,
        (std::vector<std::string>{
            "Repair of table Absence started at ",
            "Invalid BLOB offset into BLOB file for physical record # 1(logical record ID of 1), error fixed",
            "Record ID 1 for physical record # 2 is invalid, error fixed",
            "Recursive intra-block pointer in BLOB file for physical record # 3 (logical record ID of 3), "
            "error fixed",
            "BLOB size mismatch in BLOB file for physical record # 3 (logical record ID of 3), error fixed",
            "Checksum for physical record # 4 (logical record ID of 4) is invalid and the data is most "
            "likely corrupted, error fixed",
            "Indexes do not match record data and are invalid, starting to fix indexes",
            "Invalid indexes fixed",
            "Invalid next available auto-increment value of 1, error fixed",
            "Invalid total record count of 9, error fixed",
            "Repair of table Absence completed at ",
        }));
    EXPECT_TRUE(run.Lost.empty());
    EXPECT_TRUE(Bytes(".dbk") == damaged.at(".dat"));
    EXPECT_TRUE(Bytes(".ibk") == damaged.at(".idx"));
    EXPECT_TRUE(Bytes(".bbk") == damaged.at(".blb"));

    const TRun again = Run({});
    EXPECT_TRUE(again.Sound);
    EXPECT_EQ(again.Lines.size(), 2u);
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(reader->GetRecordCount(), 4);
    EXPECT_EQ(NoteOf(*reader, "Adams"), "(null)");
    EXPECT_EQ(NoteOf(*reader, "Baker"), std::string(kNoteSize, 'B'));
    // The chain is cut where it looped back: the two blocks it still reaches.
    EXPECT_EQ(NoteOf(*reader, "Clark"), std::string(2 * kBlockRoom, 'C'));
    EXPECT_EQ(cursortest::PositionOn(*reader, "Baker").RecordID(), 5u);
    EXPECT_EQ(cursortest::PositionOn(*reader, "Davis").Int("Days"), 9);
    EXPECT_EQ(reader->Table()->DataFile().GetLastAutoIncValue(), 4u);
}

TEST_F(TableDamage, RepairPutsDeletedRecordsBackOnTheFreeChainAndUndeleteMakesThemActive) {
    MakeAbsence();
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        for (const char* name : {"Baker", "Davis"}) {
            TImage image = cursortest::PositionOn(*cursor, name);
            cursor->DeleteRecord(image.data(), false);
        }
    }
    // A sound table with deleted records: nothing to report, and the
    // header check's emptied free chain is built again from the slots.
    const TRun repair = Run({.VerifyOnly = false});
    EXPECT_TRUE(repair.Sound) << ::testing::PrintToString(repair.Lines);
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
        cursor->OpenCursor();
        EXPECT_EQ(cursor->Table()->DataFile().GetNextFreeRecord(), 4);
        TDataFile& data = cursor->Table()->DataFile();
        cursortest::AppendAbsence(*cursor, "Evans", 1);
        cursortest::AppendAbsence(*cursor, "Frost", 1);
        EXPECT_EQ(data.GetUnitCount(), 4);
        cursor->CloseCursor();
        cursor->OpenCursor();
        cursor->DeleteRecord(cursortest::PositionOn(*cursor, "Evans").data(), false);
        cursor->DeleteRecord(cursortest::PositionOn(*cursor, "Frost").data(), false);
    }

    // Verifying with Undelete counts the deleted records as active and writes nothing.
    const auto deleted = cursortest::TableFiles(folder_.Path(), "Absence");
    EXPECT_EQ(Run({.Undelete = true}).Lines,
              (std::vector<std::string>{"Verification of table Absence started at ",
                                        "Indexes do not match record data and are invalid",
                                        "Record count adjusted to reflect undeleted records",
                                        "Verification of table Absence completed at "}));
    EXPECT_TRUE(cursortest::TableFiles(folder_.Path(), "Absence") == deleted);

    const TRun undelete = Run({.VerifyOnly = false, .Undelete = true});
    EXPECT_FALSE(undelete.Sound);
    EXPECT_EQ(undelete.Lines, (std::vector<std::string>{"Repair of table Absence started at ",
                                                        "Record count adjusted to reflect undeleted records",
                                                        "Repair of table Absence completed at "}));
    EXPECT_TRUE(Run({}).Sound);
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(reader->GetRecordCount(), 4);
    EXPECT_EQ(cursortest::PositionOn(*reader, "Evans").Int("Days"), 1);
    EXPECT_EQ(cursortest::PositionOn(*reader, "Frost").Int("Days"), 1);
}

TEST_F(TableDamage, AChainOfAnotherStampIsNotTheRecordsValueUnlessStampsAreFixed) {
    MakeAbsence();
    std::fstream blob(File(".blb"), std::ios::in | std::ios::out | std::ios::binary);
    // Baker's chain starts at block 4, after Adams's three blocks.
    WriteInt(blob, BlockAt(4) + 10, 777);
    blob.close();
    const std::string finding =
        "Invalid BLOB offset in BLOB file for physical record # 2 (logical record ID of 2)";
    EXPECT_EQ(Run({}).Lines.at(1), finding);
    EXPECT_EQ(Run({.FixBlobStamps = true}).Lines.size(), 2u);

    const TRun fixed = Run({.VerifyOnly = false, .FixBlobStamps = true});
    EXPECT_TRUE(fixed.Sound) << ::testing::PrintToString(fixed.Lines);
    EXPECT_TRUE(Run({}).Sound);
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(NoteOf(*reader, "Baker"), std::string(kNoteSize, 'B'));
    reader->CloseCursor();

    blob.open(File(".blb"), std::ios::in | std::ios::out | std::ios::binary);
    WriteInt(blob, BlockAt(4) + 10, 777);
    blob.close();
    const TRun cleared = Run({.VerifyOnly = false});
    EXPECT_EQ(cleared.Lines.at(1), finding + ", error fixed");
    EXPECT_TRUE(Run({}).Sound);
    reader->OpenCursor();
    EXPECT_EQ(NoteOf(*reader, "Baker"), "(null)");
}

TEST_F(TableDamage, ADataLengthBeyondTheBlockIsFoundEvenWhenTheSizesAgree) {
    MakeAbsence();
    {
        // Adams's last block (3) claims 54 bytes of its 46, and the first block a size to match.
        std::fstream blob(File(".blb"), std::ios::in | std::ios::out | std::ios::binary);
        blob.seekp(BlockAt(3) + 8);
        blob.put(54);
        WriteInt(blob, BlockAt(1) + 14, 2 * kBlockRoom + 54);
    }
    const std::string ending = " in BLOB file for physical record # 1 (logical record ID of 1)";
    EXPECT_EQ(Run({}).Lines,
              (std::vector<std::string>{"Verification of table Absence started at ",
                                        "Invalid block size" + ending, "BLOB size mismatch" + ending,
                                        "Verification of table Absence completed at "}));
    EXPECT_FALSE(Run({.VerifyOnly = false}).Sound);
    EXPECT_TRUE(Run({}).Sound);
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(NoteOf(*reader, "Adams").substr(0, kNoteSize), std::string(kNoteSize, 'A'));
    EXPECT_EQ(NoteOf(*reader, "Adams").size(), 3u * kBlockRoom);
}

TEST_F(TableDamage, RebuiltIndexesKeepTheStopWordsAndUnreadableParametersBecomeTheDefaults) {
    TTableDesign design = cursortest::AbsenceDesign();
    design.Indexes[kTextIndexSlot] = cursortest::Index("", {1});
    design.Options.TextIndexStopWords = std::vector<std::string>{"and", "or", "the"};
    MakeAbsence(design);
    const auto stopWords = [&] {
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
        reader->OpenCursor();
        return reader->GetTextIndexStopWords().Count();
    };
    EXPECT_EQ(Run({.VerifyOnly = false, .ForceIndexRebuild = true}).Lines.size(), 2u);
    EXPECT_EQ(stopWords(), 3);
    {
        // The rebuilt word keys lead to their own records.
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
        reader->OpenCursor();
        TRecordsBitmap found;
        found.SetSize(reader->GetRecordSlotCount());
        ASSERT_TRUE(reader->ScanTextWords(1, "clark", found));
        for (int32_t recordNo = 1; recordNo <= found.Size(); ++recordNo)
            EXPECT_EQ(found.IsSet(recordNo), recordNo == 3) << recordNo;
    }

    {
        // The parameters' chain starts at the primary index's root, a page of another kind.
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
        cursor->OpenCursor();
        TDataTable& table = *cursor->Table();
        table.WriteLock();
        cursor->SetTextParamsRoot(table.IndexFile().GetIndexRoot(kPrimaryIndexSlot));
        table.WriteBuffers({.ForceIndexHeader = true});
        table.WriteUnlock();
        cursor->CloseCursor();
    }
    const TRun verify = Run({});
    EXPECT_FALSE(verify.Sound);
    EXPECT_EQ(verify.Lines, (std::vector<std::string>{"Verification of table Absence started at ",
                                                      "Invalid or corrupt text indexing parameters in index",
                                                      "Indexes do not match record data and are invalid",
                                                      "Verification of table Absence completed at "}));
    const TRun repair = Run({.VerifyOnly = false});
    EXPECT_EQ(repair.Lines.at(1), "Invalid or corrupt text indexing parameters in index, error fixed");
    EXPECT_TRUE(Run({}).Sound);
    TLocaleStringList defaults;
    TCharSet spaceChars{};
    TCharSet includeChars{};
    GetDataEngine().GetTextIndexDefaults(defaults, spaceChars, includeChars);
    EXPECT_EQ(stopWords(), defaults.Count());
}

TEST_F(TableDamage, AnErrorWhileRebuildingOneRecordsKeysIsLoggedAndTheRepairGoesOn) {
    // Compressed notes whose words are indexed: Baker's chain is sound, its
    // bytes are not, so only opening the value for its words fails.
    TTableDesign design = cursortest::AbsenceDesign();
    design.Fields[3].SetCompressionLevel(6);
    design.Indexes[kTextIndexSlot] = cursortest::Index("", {1, 4});
    const TLayout at = MakeAbsence(design);
    {
        std::fstream data(File(".dat"), std::ios::in | std::ios::binary);
        data.seekg(at.RecordsAt + at.RecordSize + at.NotesAt);
        const int32_t bakerFirst = ReadInt(data);
        std::fstream blob(File(".blb"), std::ios::in | std::ios::out | std::ios::binary);
        blob.seekp(BlockAt(bakerFirst) + 18);
        blob.write("\xff\xff\xff\xff", 4);
    }
    const TRun run = Run({.VerifyOnly = false, .ForceIndexRebuild = true});
    EXPECT_FALSE(run.Sound);
    ASSERT_EQ(run.Lines.size(), 3u);
    const std::string expected =
        "' during rebuild of index keys for physical record # 2 (logical record ID of 2), "
        "continuing with repair";
    EXPECT_EQ(run.Lines[1].rfind("Unexpected error 'ZELTRA Engine Error # 15002", 0), 0u) << run.Lines[1];
    EXPECT_EQ(run.Lines[1].substr(run.Lines[1].size() - expected.size()), expected);
    // The record keeps its keys in the other indexes.
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(cursortest::PositionOn(*reader, "Baker").Int("Days"), 5);
    EXPECT_EQ(cursortest::PositionOn(*reader, "Clark").Int("Days"), 7);
}

TEST_F(TableDamage, BytesChangedAnywhereInRecordsPagesAndBlocksAreMendedByOneRepair) {
    const std::map<std::string, int64_t> from = MakeLargerAbsence();
    DamageRounds(from, [&](int32_t round) {
        const auto damaged = cursortest::TableFiles(folder_.Path(), "Absence");
        Run({});
        ASSERT_TRUE(cursortest::TableFiles(folder_.Path(), "Absence") == damaged) << "round " << round;
        Run({.VerifyOnly = false});
        const TRun again = Run({});
        ASSERT_TRUE(again.Sound) << "round " << round << ::testing::PrintToString(again.Lines);
    });
}

TEST_F(TableDamage, ARecordDeletedForAKeyClashIsReportedLostAndLeavesItsNoteChainSound) {
    const TLayout at = MakeAbsence();
    {
        // Baker is renamed Adams behind the unique index's back.
        std::fstream data(File(".dat"), std::ios::in | std::ios::out | std::ios::binary);
        data.seekp(at.RecordsAt + at.RecordSize + 25 + 1);
        data.write("Adams", 5);
    }
    const TRun run = Run({.VerifyOnly = false});
    EXPECT_EQ(run.Lost.size(), 1u);
    EXPECT_NE(
        std::find(run.Lines.begin(), run.Lines.end(),
                  "Error rebuilding index keys for physical record # 2 (logical record ID of 2), error fixed "
                  "but physical record deleted"),
        run.Lines.end());
    const TRun again = Run({});
    EXPECT_TRUE(again.Sound) << ::testing::PrintToString(again.Lines);
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
    reader->OpenCursor();
    EXPECT_EQ(reader->GetRecordCount(), 3);
    EXPECT_EQ(NoteOf(*reader, "Adams"), std::string(kNoteSize, 'A'));
}

TEST_F(TableDamage, AFieldTheHeaderRepairWidensIsReadWithinTheRecord) {
    MakeAbsence();
    {
        // Name's declared size grows from 20 to 100: the repair moves the
        // fields after it and lengthens the record past the cursor's.
        std::fstream data(File(".dat"), std::ios::in | std::ios::out | std::ios::binary);
        data.seekp(512 + 166);
        data.put(100);
    }
    const TRun run = Run({.VerifyOnly = false});
    EXPECT_EQ(run.Lines.at(1), "Invalid field offset for field Days in table header, error fixed");
}

TEST_F(TableDamage, BytesChangedInTheHeadersEndARunWithAnEngineErrorAtWorst) {
    MakeLargerAbsence();
    DamageRounds({{".dat", 0}, {".idx", 0}, {".blb", 0}}, [&](int32_t round) {
        for (const bool verifyOnly : {true, false}) {
            try {
                Run({.VerifyOnly = verifyOnly});
            } catch (const EZELTRAEngineError&) {
            } catch (const std::exception& e) {
                ADD_FAILURE() << "round " << round << ": " << e.what();
            }
        }
    });
}

TEST_F(TableDamage, ARepairThatFailsPartWayGivesTheTableBackAndTheNextRepairMendsIt) {
    MakeDamagedAbsence();
    const auto damaged = cursortest::TableFiles(folder_.Path(), "Absence");
    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    // From the step on, the disk takes no write: closing cannot write the buffers either.
    const faults::TFault gone{
        .Name = "writes fail from here on", .Ops = faults::Op(faults::TFileOp::Write), .FailsAfter = true};
    int32_t failed = 0;
    for (uint32_t step = 1; step < 400 && !HasFailure(); ++step) {
        PutBack(damaged);
        faults.Arm(gone, step);
        const TRaised raised = RaisedBy([&] { Run({.VerifyOnly = false}); });
        const bool fired = faults.Fired();
        faults.Disarm();
        if (!fired) break;
        ++failed;
        EXPECT_NE(raised.Code, 0) << "step " << step;
        EXPECT_TRUE(database_.Database().Tables().empty()) << "step " << step;
        Run({.VerifyOnly = false});
        const TRun again = Run({});
        EXPECT_TRUE(again.Sound) << "step " << step << ::testing::PrintToString(again.Lines);
    }
    EXPECT_GT(failed, 3);
}

// A data file cut anywhere inside its third record (Clark), the fourth
// (Davis) gone with it: verification finds keys leading past the data also
// in indexes that keep no key counts in their branches; repair drops the keys
// of both records and says so, a verification afterwards is clean, and every
// index walks the very rows a walk of the data finds, their notes readable.
TEST_F(TableDamage, ADataFileCutInsideARecordLeavesNoKeyOfTheRecordsItLost) {
    struct TCase {
        const char* Label;
        bool KeyStatistics;
        int64_t Stride;
    };
    for (const TCase& c : {TCase{"indexes without key counts", false, 1}, TCase{"counted keys", true, 40}}) {
        SCOPED_TRACE(c.Label);
        TTableDesign design = cursortest::AbsenceDesign();
        for (const int32_t slot : {kPrimaryIndexSlot, 1})
            design.Indexes[slot].SetNoKeyStatistics(!c.KeyStatistics);
        const TLayout at = MakeAbsence(design);
        const auto pristine = cursortest::TableFiles(folder_.Path(), "Absence");
        const int64_t clarkAt = at.RecordsAt + 2 * at.RecordSize;
        for (int64_t cut = clarkAt; cut < clarkAt + at.RecordSize && !HasFailure(); cut += c.Stride) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            PutBack(pristine);
            std::filesystem::resize_file(File(".dat"), static_cast<uintmax_t>(cut));
            const auto reports = [](const TRun& run, const std::string& line) {
                return std::find(run.Lines.begin(), run.Lines.end(), line) != run.Lines.end();
            };
            const TRun verified = Run({});
            EXPECT_TRUE(reports(verified, kIndexesInvalid)) << ::testing::PrintToString(verified.Lines);
            const TRun repaired = Run({.VerifyOnly = false});
            EXPECT_TRUE(reports(repaired, kIndexesRebuilt)) << ::testing::PrintToString(repaired.Lines);
            const TRun again = Run({});
            EXPECT_TRUE(again.Sound) << ::testing::PrintToString(again.Lines);

            std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
            reader->OpenCursor();
            EXPECT_EQ(NamesInPhysicalOrder(*reader), (std::vector<std::string>{"Adams", "Baker"}));
            EXPECT_EQ(reader->GetRecordCount(), 2);
            // Both indexes order these two alike.
            for (const uint8_t slot : {uint8_t{kPrimaryIndexSlot}, uint8_t{1}}) {
                reader->SelectIndex(slot);
                EXPECT_EQ(cursortest::RowTexts(*reader, {"Name", "Notes"}),
                          (std::vector<std::string>{"Adams|" + std::string(kNoteSize, 'A'),
                                                    "Baker|" + std::string(kNoteSize, 'B')}))
                    << "index " << int{slot};
            }
        }
        database_.NewCursor("Absence", true)->DeleteTable();
    }
}

// Absence with an index of every kind: the unique Name, the unique
// auto-increment ByID, ByDays, ByDaysName over Days and Name descending,
// and the full-text index on Name; pages so small that the rows of
// kRowsInBranches fill branch pages in each.
constexpr int32_t kRowsInBranches = 120;
TTableDesign EveryKindOfIndex(bool keyStatistics) {
    TTableDesign design = cursortest::AbsenceDesign();
    design.Options.IndexPageSize = kMinIndexPageSize;
    design.IndexCount = 3;
    design.Indexes[2] = cursortest::Index("ByDays", {2});
    design.Indexes[3] = cursortest::Index("ByDaysName", {2, 1});
    design.Indexes[3].SetDescending(true);
    design.Indexes[kTextIndexSlot] = cursortest::Index("", {1});
    for (const int32_t slot : {kPrimaryIndexSlot, 1, 2, 3, kTextIndexSlot})
        design.Indexes[static_cast<std::size_t>(slot)].SetNoKeyStatistics(!keyStatistics);
    return design;
}

// A table left with no active record: its data file cut where its records
// start or inside the first, every record marked deleted in its status
// byte, or every row deleted with the keys of their records left in one
// index (the record count 0). Verification finds the keys, repair rebuilds
// every index empty and says so, a verification afterwards is clean, the
// table opens with no row in any order, and a row may take a lost row's
// name again.
TEST_F(TableDamage, ATableWithNoActiveRecordLeftKeepsNoKeyOfTheRecordsItLost) {
    struct TCase {
        const char* Label;
        std::function<void(const TLayout&)> Damage;
        std::vector<std::string> Verified;
        std::vector<std::string> Repaired;
    };
    const auto cutData = [&](int64_t size) {
        std::filesystem::resize_file(File(".dat"), static_cast<uintmax_t>(size));
    };
    const auto keysLeftIn = [this](int32_t slot) {
        return [this, slot](const TLayout&) { DeleteEveryRow(slot); };
    };
    const std::string fixed = ", error fixed";
    // MakeAbsence's four rows and the ones after them.
    const std::string count = "Invalid total record count of " + std::to_string(4 + kRowsInBranches);
    const std::string slotCount = "Physical record count not correct";
    const std::string aligned = "Physical records not aligned on even record size boundaries";
    const std::string indexesFixed = "Invalid indexes fixed";
    const std::vector<std::string> keysFound = {kIndexesInvalid};
    const std::vector<std::string> keysRebuilt = {kIndexesRebuilt, indexesFixed};
    const TCase cases[] = {
        {"data file cut where the records start",
         [&](const TLayout& at) { cutData(at.RecordsAt); },
         {slotCount, kIndexesInvalid, count},
         {slotCount + fixed, kIndexesRebuilt, indexesFixed, count + fixed}},
        {"data file cut one byte into the first record",
         [&](const TLayout& at) { cutData(at.RecordsAt + 1); },
         {aligned, slotCount, kIndexesInvalid, count},
         {aligned + fixed, slotCount + fixed, kIndexesRebuilt, indexesFixed, count + fixed}},
        {"data file cut one byte short of the first record's end",
         [&](const TLayout& at) { cutData(at.RecordsAt + at.RecordSize - 1); },
         {aligned, slotCount, kIndexesInvalid, count},
         {aligned + fixed, slotCount + fixed, kIndexesRebuilt, indexesFixed, count + fixed}},
        {"every record marked deleted in its status byte",
         [&](const TLayout& at) { MarkEveryRecordDeleted(at); },
         {kIndexesInvalid, count},
         {kIndexesRebuilt, indexesFixed, count + fixed}},
        {"keys left in the unique primary index", keysLeftIn(kPrimaryIndexSlot), keysFound, keysRebuilt},
        {"keys left in the auto-increment index", keysLeftIn(1), keysFound, keysRebuilt},
        {"keys left in the non-unique index", keysLeftIn(2), keysFound, keysRebuilt},
        {"keys left in the two-field descending index", keysLeftIn(3), keysFound, keysRebuilt},
        {"keys left in the full-text index", keysLeftIn(kTextIndexSlot), keysFound, keysRebuilt},
    };
    // Every index walks the rows the data holds, and the full-text index
    // finds the name Adams in as many.
    const auto everyOrderShows = [&](const std::vector<std::string>& names) {
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
        reader->OpenCursor();
        EXPECT_EQ(NamesInPhysicalOrder(*reader), names);
        EXPECT_EQ(reader->GetRecordCount(), static_cast<int32_t>(names.size()));
        for (const uint8_t slot : {uint8_t{kPrimaryIndexSlot}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
            reader->SelectIndex(slot);
            EXPECT_EQ(cursortest::RowTexts(*reader, {"Name"}), names) << "index " << int{slot};
        }
        TRecordsBitmap found;
        found.SetSize(reader->GetRecordSlotCount());
        reader->ScanTextWords(1, "adams", found);
        EXPECT_EQ(found.CountSet(), static_cast<int32_t>(names.size()));
    };
    for (const bool keyStatistics : {true, false}) {
        SCOPED_TRACE(keyStatistics ? "key counts in branches" : "no key counts in branches");
        const TLayout at = MakeAbsence(EveryKindOfIndex(keyStatistics));
        AppendRows(kRowsInBranches);
        const auto pristine = cursortest::TableFiles(folder_.Path(), "Absence");
        // Rows deleted as deletes do leave no key: nothing to find there.
        DeleteEveryRow();
        const TRun emptied = Run({});
        EXPECT_TRUE(emptied.Sound) << ::testing::PrintToString(emptied.Lines);
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Label);
            PutBack(pristine);
            c.Damage(at);
            const TRun verified = Run({});
            EXPECT_FALSE(verified.Sound);
            EXPECT_EQ(Between(verified.Lines), c.Verified);
            const TRun repaired = Run({.VerifyOnly = false});
            EXPECT_EQ(Between(repaired.Lines), c.Repaired);
            EXPECT_TRUE(repaired.Lost.empty());
            const TRun again = Run({});
            EXPECT_TRUE(again.Sound) << ::testing::PrintToString(again.Lines);
            const TRaised raised = RaisedBy([&] {
                everyOrderShows({});
                {
                    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
                    cursor->OpenCursor();
                    cursortest::AppendAbsence(*cursor, "Adams", 3);
                }
                everyOrderShows({"Adams"});
            });
            EXPECT_EQ(raised.Code, 0) << raised.Message;
            EXPECT_TRUE(Run({}).Sound);
        }
        database_.NewCursor("Absence", true)->DeleteTable();
    }
}

// ---- One damage at a time: what verification says, and a table whole after one repair ----------------

// A damage of Absence as MakeAbsence leaves it, with the lines (between the
// started and completed lines) that a verification and then a repair log.
struct TDamageCase {
    const char* What;
    std::function<void(TableDamage& test)> Damage;
    std::vector<std::string> Verified;
    std::vector<std::string> Repaired;
};

class TableDamageCases : public TableDamage, public ::testing::WithParamInterface<TDamageCase> {
public:
    // Changes the table through its open files, under its write lock.
    void ChangeTable(const std::function<void(TDataTable&)>& change) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence", true);
        cursor->OpenCursor();
        TDataTable& table = *cursor->Table();
        table.WriteLock();
        change(table);
        table.WriteBuffers({.ForceIndexHeader = true});
        table.WriteUnlock();
        cursor->CloseCursor();
    }
    void ChangeIndex(int32_t slot, const std::function<void(TIndexDescriptor&)>& change) {
        ChangeTable([&](TDataTable& table) {
            TIndexDescriptor desc = table.IndexFile().GetIndexDesc(slot);
            change(desc);
            table.IndexFile().SetIndexDesc(slot, desc);
        });
    }
    // Bytes of a file written at an offset.
    void Poke(const std::string& extension, int64_t at, std::initializer_list<uint8_t> bytes) {
        std::fstream file(File(extension), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(at);
        for (const uint8_t byte : bytes) file.put(static_cast<char>(byte));
    }
    int32_t Root(int32_t slot) {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Absence");
        cursor->OpenCursor();
        return cursor->Table()->IndexFile().GetIndexRoot(slot);
    }
    TLayout At() { return layout_; }

    TLayout layout_;
};

// Record layout of Absence: status at 0; index pages of 4096 bytes after the
// descriptors; a block's BLOB size at 14.
constexpr int64_t kPageSize = 4096;
constexpr int64_t kNextPageAt = 7;
int64_t PageAt(int32_t pageNo) {
    return TIndexFile::kPagesOffset + (pageNo - 1) * kPageSize;
}

TEST_P(TableDamageCases, VerificationNamesTheDamageAndOneRepairLeavesEveryRowReadable) {
    const TDamageCase& damage = GetParam();
    layout_ = MakeAbsence();
    damage.Damage(*this);
    const auto damaged = cursortest::TableFiles(folder_.Path(), "Absence");
    const TRun verified = Run({});
    EXPECT_EQ(Between(verified.Lines), damage.Verified);
    EXPECT_EQ(verified.Sound, damage.Verified.empty());
    EXPECT_TRUE(cursortest::TableFiles(folder_.Path(), "Absence") == damaged);

    const TRun repaired = Run({.VerifyOnly = false});
    EXPECT_EQ(Between(repaired.Lines), damage.Repaired);
    EXPECT_TRUE(repaired.Lost.empty());
    const TRun again = Run({});
    EXPECT_TRUE(again.Sound) << ::testing::PrintToString(again.Lines);

    {
        std::unique_ptr<TDataCursor> reader = database_.NewCursor("Absence");
        reader->OpenCursor();
        EXPECT_EQ(cursortest::RowTexts(*reader, {"Name", "Days"}),
                  (std::vector<std::string>{"Adams|3", "Baker|5", "Clark|7", "Davis|2"}));
        EXPECT_EQ(NoteOf(*reader, "Adams"), std::string(kNoteSize, 'A'));
        EXPECT_EQ(NoteOf(*reader, "Baker"), std::string(kNoteSize, 'B'));
        EXPECT_EQ(NoteOf(*reader, "Clark"), std::string(kNoteSize, 'C'));
        EXPECT_EQ(NoteOf(*reader, "Davis"), "(null)");
        // Every index walks all four rows.
        for (const uint8_t slot : {uint8_t{kPrimaryIndexSlot}, uint8_t{1}}) {
            reader->SelectIndex(slot);
            EXPECT_EQ(cursortest::RowTexts(*reader, {"Name"}).size(), 4u) << int{slot};
        }
    }
    EXPECT_TRUE(database_.Database().Tables().empty());
}

const TDamageCase kDamageCases[] = {
    {"a record status other than 0 and 1",
     [](TableDamage& t) {
         auto& test = static_cast<TableDamageCases&>(t);
         test.Poke(".dat", test.At().RecordsAt + test.At().RecordSize, {7});
     },
     {},
     {}},
    {"a BLOB size of 2^31 or more",
     [](TableDamage& t) {
         auto& test = static_cast<TableDamageCases&>(t);
         // Adams's note starts at block 1: its size is 100 + 2^31.
         test.Poke(".blb", 512 + 14, {100, 0, 0, 0x80});
     },
     {"BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1)"},
     {"BLOB size mismatch in BLOB file for physical record # 1 (logical record ID of 1), error fixed"}},
    {"an index page linked to a page that is not its neighbour",
     [](TableDamage& t) {
         auto& test = static_cast<TableDamageCases&>(t);
         test.Poke(".idx", PageAt(test.Root(1)) + kNextPageAt, {0x7F, 0, 0, 0});
     },
     {kIndexesInvalid},
     {kIndexesRebuilt, "Invalid indexes fixed"}},
    {"a key compression no page is written with",
     [](TableDamage& t) {
         static_cast<TableDamageCases&>(t).ChangeIndex(
             1, [](TIndexDescriptor& desc) { desc.SetCompression(7); });
     },
     {"Invalid index definition for index ByID", kIndexesInvalid},
     {"Invalid index definition for index ByID, error fixed", kIndexesRebuilt, "Invalid indexes fixed"}},
    {"a BLOB field among the key fields",
     [](TableDamage& t) {
         static_cast<TableDamageCases&>(t).ChangeIndex(
             1, [](TIndexDescriptor& desc) { desc.SetKeyFieldNo(2, 4); });
     },
     // Verifying walks the key as it stands, the BLOB field in it.
     {"Invalid field number 4 in index ByID", "Invalid key size of 5 for index ByID",
      "Invalid key field count of 1 for index ByID", kIndexesInvalid},
     {"Invalid field number 4 in index ByID, error fixed and field removed from index", kIndexesRebuilt,
      "Invalid indexes fixed"}},
    {"a root page pointer out of the file",
     [](TableDamage& t) {
         static_cast<TableDamageCases&>(t).ChangeTable(
             [](TDataTable& table) { table.IndexFile().SetIndexRoot(1, 999); });
     },
     {"Invalid root page pointer for index ByID", kIndexesInvalid},
     {"Invalid root page pointer for index ByID, error fixed", kIndexesRebuilt, "Invalid indexes fixed"}},
    // The record pass, which walks no index by its data root, finds nothing here.
    {"a data root page pointer out of the file",
     [](TableDamage& t) {
         static_cast<TableDamageCases&>(t).ChangeTable(
             [](TDataTable& table) { table.IndexFile().SetIndexDataRoot(1, 999); });
     },
     {"Invalid data root page pointer for index ByID", kIndexesInvalid},
     {"Invalid data root page pointer for index ByID, error fixed", kIndexesRebuilt,
      "Invalid indexes fixed"}},
    {"a record size of 0",
     [](TableDamage& t) {
         static_cast<TableDamageCases&>(t).Poke(".dat", 45, {0, 0});
     },
     {"Invalid physical record length in table header"},
     {"Invalid physical record length in table header, error fixed"}},
};

INSTANTIATE_TEST_SUITE_P(EachDamage, TableDamageCases, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<TDamageCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.What))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace zeltra
