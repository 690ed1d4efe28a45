// Verifying and repairing a table: a damaged Leave (a duplicate RecordID, a
// record whose data no longer matches its checksum, a key missing from the
// primary index, wrong counters in the header) gives exactly the expected
// log lines; verification leaves the files byte for byte as they were;
// repair keeps copies of them, mends the damage, and a second verification
// finds nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/staff_table.h"
#include "engine/storage/files/data_file.h"
#include "engine/storage/files/data_header.h"
#include "engine/storage/files/index_page_pin.h"
#include "engine/storage/files/record.h"
#include "engine/storage/tables/data_table.h"
#include "foundation/support/raised_error.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

class TableVerify : public ::testing::Test {
protected:
    void SetUp() override { cursortest::StartedEngine(); }

    std::string Bytes(const std::string& file) const {
        std::ifstream in(folder_ / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string Files() const { return Bytes("Leave.dat") + "|" + Bytes("Leave.idx"); }

    // Runs a verification or repair and returns its result with the lines it
    // logged, the started and completed lines cut to their fixed part.
    std::pair<bool, std::vector<std::string>> Run(bool verifyOnly, const char* table = "Leave") {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor(table, true);
        std::vector<std::string> lines;
        cursor->SetLogMessageCallback(
            {[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
        steps_.clear();
        cursor->SetSteppedProgressCallback(
            {[&](void*, const std::string& step, int32_t percent) { steps_.emplace_back(step, percent); },
             nullptr});
        const bool sound = cursor->RepairTable(verifyOnly, false, false, false, false, false);
        EXPECT_FALSE(cursor->Active());
        EXPECT_FALSE(cursor->Repairing);
        for (std::string& line : lines) {
            for (const char* fixed : {" started at ", " completed at "}) {
                const std::size_t at = line.find(fixed);
                if (at != std::string::npos) line.resize(at + std::string(fixed).size());
            }
        }
        return {sound, lines};
    }

    // The data file's header as a write of it stores it, and the data file
    // with the header's stamps of a write (its change counter, the time of
    // the last update and the changed flag) left out.
    TDataHeader StoredDataHeader() const {
        TDataHeader header;
        const std::string data = Bytes("Leave.dat");
        std::copy_n(data.begin(), TDataHeader::kSize, header.bytes.begin());
        return header;
    }
    void StoreDataHeader(const TDataHeader& header) const {
        std::fstream file(folder_ / "Leave.dat", std::ios::in | std::ios::out | std::ios::binary);
        file.write(reinterpret_cast<const char*>(header.bytes.data()), TDataHeader::kSize);
    }
    std::string DataUnstamped() const {
        TDataHeader header = StoredDataHeader();
        header.SetChangeCount(0);
        header.SetStoredLastUpdated(0);
        header.SetChangedFlag(false);
        return std::string(header.bytes.begin(), header.bytes.end()) +
               Bytes("Leave.dat").substr(TDataHeader::kSize);
    }

    // Leave with rows R1 to R<rows>, its header counting counted records.
    void MakeLeaveCounting(int32_t rows, uint32_t counted) {
        {
            std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
            TTableDesign design = cursortest::LeaveDesign();
            cursor->CreateTable(design, true);
            cursortest::PostLeaveRows(*cursor, rows, [](int32_t n) {
                return std::pair{"R" + std::to_string(n), n};
            });
        }
        TDataHeader header = StoredDataHeader();
        header.SetRecordCount(counted);
        StoreDataHeader(header);
    }

    // Leave with Smith, Jones and Brown, damaged in every way the pass reports.
    void MakeDamagedLeave() {
        cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}, {"Brown", 1}});
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
        cursor->OpenCursor();
        TDataTable& table = *cursor->Table();
        TDataFile& data = table.DataFile();
        const int64_t recordsAt = data.GetDataOffset();
        const int64_t size = data.GetRecordSize();
        const int64_t daysAt = cursor->FieldDefs()[1].Offset() + 1;
        std::vector<uint8_t> image;
        table.WriteLock();
        // Smith's primary key goes.
        ASSERT_TRUE(cursor->ReadRecordImage(1, image));
        TKeyBuffer key{};
        cursor->BuildKey(image.data(), key.data());
        cursor->DeleteKey(key.data());
        data.SetLastRecordID(1);
        data.SetRecordCount(7);
        table.WriteBuffers({});
        table.WriteUnlock();
        cursor->CloseCursor();

        std::fstream file(folder_ / "Leave.dat", std::ios::in | std::ios::out | std::ios::binary);
        // Jones takes Smith's RecordID.
        file.seekp(recordsAt + size + 5);
        file.put(1);
        // Brown's days change behind the checksum's back.
        file.seekp(recordsAt + 2 * size + daysAt);
        file.put(9);
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::vector<std::pair<std::string, int32_t>> steps_;
};

TEST_F(TableVerify, ASoundTableLogsOnlyItsStartAndEndWithEveryStep) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
    const auto [sound, lines] = Run(true);
    EXPECT_TRUE(sound);
    EXPECT_EQ(lines, (std::vector<std::string>{"Verification of table Leave started at ",
                                               "Verification of table Leave completed at "}));
    const std::vector<std::pair<std::string, int32_t>> steps = {
        {"Verifying headers", 0},
        {"Verifying headers", 100},
        {"Verifying record, index, and BLOB data", 50},
        {"Verifying record, index, and BLOB data", 100},
        {"Verifying index data", 100}};
    EXPECT_EQ(steps_, steps);
}

// Rows written through the cursor tests' support keep a non-unique index
// sound: its keys end in each record's own RecordID, so rows with equal Days
// still have keys of their own, and the tree walks in Days order.
TEST_F(TableVerify, RowsPostedWithASecondaryIndexVerifyAndWalkInItsOrder) {
    constexpr int32_t kRows = 150;
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
        TTableDesign design = cursortest::LeaveDesign();
        design.IndexCount = 1;
        design.Indexes[1] = cursortest::Index("ByDays", {2});
        cursor->CreateTable(design, true);
        cursortest::PostLeaveRows(*cursor, kRows, [](int32_t n) {
            return std::pair{"R" + std::to_string(1000 + n), n % 7};
        });
    }
    EXPECT_TRUE(Run(true).first);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    cursor->SwitchIndex(1);
    cursor->SetToBegin();
    std::vector<uint8_t> record(cursor->RecordSize());
    int32_t rows = 0;
    int32_t lastDays = -1;
    const int32_t daysAt = cursor->FieldDefs()[1].Offset() + 1;
    while (cursor->GetNextRecord(record.data()) == 0) {
        const int32_t days = rtl::LoadLE<int32_t>(&record[daysAt]);
        EXPECT_LE(lastDays, days);
        lastDays = days;
        ++rows;
    }
    EXPECT_EQ(rows, kRows);
}

TEST_F(TableVerify, VerificationReportsEveryDamageAndChangesNoByte) {
    MakeDamagedLeave();
    const std::string before = Files();
    const auto [sound, lines] = Run(true);
    EXPECT_FALSE(sound);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Verification of table Leave started at ",
                  "Record ID 1 for physical record # 2 is invalid",
                  "Checksum for physical record # 3 (logical record ID of 3) is invalid and the data is "
                  "most likely corrupted",
                  "Indexes do not match record data and are invalid",
                  "Invalid next available record ID of 2",
                  "Invalid total record count of 7",
                  "Verification of table Leave completed at ",
              }));
    EXPECT_TRUE(Files() == before);
}

TEST_F(TableVerify, RepairMendsWhatVerificationFoundAndKeepsTheFilesAsTheyWere) {
    MakeDamagedLeave();
    const std::string damagedData = Bytes("Leave.dat");
    const auto [sound, lines] = Run(false);
    EXPECT_FALSE(sound);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "Repair of table Leave started at ",
                  "Record ID 1 for physical record # 2 is invalid, error fixed",
                  "Checksum for physical record # 3 (logical record ID of 3) is invalid and the data is "
                  "most likely corrupted, error fixed",
                  "Indexes do not match record data and are invalid, starting to fix indexes",
                  "Invalid indexes fixed",
                  "Invalid next available record ID of 2, error fixed",
                  "Invalid total record count of 7, error fixed",
                  "Repair of table Leave completed at ",
              }));
    EXPECT_TRUE(Bytes("Leave.dbk") == damagedData);
    EXPECT_EQ(steps_.back(), (std::pair<std::string, int32_t>{"Repairing indexes", 100}));

    const auto [soundNow, linesNow] = Run(true);
    EXPECT_TRUE(soundNow);
    EXPECT_EQ(linesNow.size(), 2u);
    std::unique_ptr<TDataCursor> reader = database_.NewCursor("Leave");
    reader->OpenCursor();
    EXPECT_EQ(reader->GetRecordCount(), 3);
    EXPECT_EQ(reader->Table()->DataFile().GetLastRecordID(), 3u);
}

TEST_F(TableVerify, ARecordGivenANewRecordIDGetsItInTheKeysOfNonUniqueIndexes) {
    // As a writer killed after its records reached the disk but before the
    // header did leaves it: the next writer gives out the same RecordID
    // again, and the keys of both records carry it.
    cursortest::CreateStaff(database_);
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff");
        cursor->OpenCursor();
        cursortest::PostStaffRow(*cursor, {1, "Adams", "Sales"});
        cursortest::PostStaffRow(*cursor, {2, "Baker", "Stock"});
        cursor->Table()->DataFile().SetLastRecordID(1);
        cursortest::PostStaffRow(*cursor, {3, "Clark", "Wages"});
    }
    const auto [sound, lines] = Run(false, "Staff");
    EXPECT_FALSE(sound);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Record ID 2 for physical record # 3 is invalid, error fixed");
    EXPECT_EQ(lines[2], "Indexes do not match record data and are invalid, starting to fix indexes");
    const auto [soundNow, linesNow] = Run(true, "Staff");
    EXPECT_TRUE(soundNow) << linesNow[1];
}

TEST_F(TableVerify, AnIndexWhoseSearchFailsAsCorruptIsRebuilt) {
    // As a writer killed after its new index pages went to disk but before
    // the index header did leaves it: a page the tree points to lies beyond
    // the pages the header counts, and every search through it raises 8965.
    cursortest::CreateStaff(database_);
    int32_t child = 0;
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Staff", true);
        cursor->OpenCursor();
        for (int32_t seq = 1; seq <= 300; ++seq)
            cursortest::PostStaffRow(*cursor, {seq, "Name" + std::to_string(seq), "Dept"});
        TIndexFile& index = cursor->Table()->IndexFile();
        TPagePin root(index);
        cursor->GetIndexPage(index.GetIndexRoot(kPrimaryIndexSlot), root);
        ASSERT_FALSE(root->IsLeaf());
        child = root->GetEntryPointer(root->GetKeyCount());
    }
    {
        std::fstream file(folder_ / "Staff.idx", std::ios::in | std::ios::out | std::ios::binary);
        std::array<char, 4> nextPage{};
        rtl::StoreLE<int32_t>(reinterpret_cast<uint8_t*>(nextPage.data()), child);
        // The index header's next page number, at the start of the file.
        constexpr std::streamoff kNextPageAt = 29;
        file.seekp(kNextPageAt);
        file.write(nextPage.data(), nextPage.size());
    }
    const auto [sound, lines] = Run(false, "Staff");
    EXPECT_FALSE(sound);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Indexes do not match record data and are invalid, starting to fix indexes"),
              lines.end());
    const auto [soundNow, linesNow] = Run(true, "Staff");
    EXPECT_TRUE(soundNow) << linesNow[1];
}

TEST_F(TableVerify, AUniqueKeyClashDeletesTheLaterRecordAndReportsTheLoss) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
    int64_t nameAt = 0;
    {
        std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
        cursor->OpenCursor();
        const TDataFile& data = cursor->Table()->DataFile();
        nameAt = data.GetDataOffset() + data.GetRecordSize() + cursor->FieldDefs()[0].Offset() + 1;
    }
    {
        std::fstream file(folder_ / "Leave.dat", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(nameAt);
        file.write("Smith", 5);
    }
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    std::vector<std::string> lines;
    std::vector<std::string> lost;
    cursor->SetLogMessageCallback({[&](void*, const std::string& line) { lines.push_back(line); }, nullptr});
    cursor->SetDataLostCallback({[&](void*, TDataLoss kind, const std::string& text, bool&, bool&) {
                                     EXPECT_EQ(kind, TDataLoss::KeyViolation);
                                     lost.push_back(text);
                                 },
                                 nullptr});
    EXPECT_FALSE(cursor->RepairTable(false, false, false, false, false, false));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(
        lines[1],
        "Checksum for physical record # 2 (logical record ID of 2) is invalid and the data is most likely "
        "corrupted, error fixed");
    EXPECT_EQ(lines[2], "Indexes do not match record data and are invalid, starting to fix indexes");
    EXPECT_EQ(lines[3],
              "Error rebuilding index keys for physical record # 2 (logical record ID of 2), error fixed but "
              "physical record deleted");
    EXPECT_EQ(lines[4], "Invalid indexes fixed");
    EXPECT_EQ(lost.size(), 1u);
    EXPECT_TRUE(cursor->RepairTable(true, false, false, false, false, false));
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetRecordCount(), 1);
}

TEST_F(TableVerify, RepairNeedsAClosedExclusiveWritableCursor) {
    cursortest::CreateLeave(database_, {{"Smith", 3}});
    std::unique_ptr<TDataCursor> shared = database_.NewCursor("Leave");
    EXPECT_EQ(RaisedBy([&] { shared->RepairTable(true, false, false, false, false, false); }).Code,
              ZELTRA_NEEDEXCLACCESS);
    std::unique_ptr<TDataCursor> reading = database_.NewCursor("Leave", true);
    reading->ReadOnly = true;
    EXPECT_EQ(RaisedBy([&] { reading->RepairTable(false, false, false, false, false, false); }).Code,
              ZELTRA_OSEACCES);
    EXPECT_TRUE(reading->RepairTable(true, false, false, false, false, false));
    reading->OpenCursor();
    EXPECT_EQ(RaisedBy([&] { reading->RepairTable(true, false, false, false, false, false); }).Code,
              ZELTRA_TABLEOPEN);
}

// A header that names far more record slots than the file holds (its
// counter damaged) is one finding: verifying walks the records the file
// has, not the slots the header names.
TEST_F(TableVerify, AHeaderNamingFarMoreSlotsThanTheFileHoldsIsOneFinding) {
    cursortest::CreateLeave(database_, {{"Smith", 3}, {"Jones", 5}});
    constexpr int64_t kNextSlotOffset = 29;
    {
        std::fstream file(folder_ / "Leave.dat", std::ios::in | std::ios::out | std::ios::binary);
        std::array<uint8_t, 4> next{};
        rtl::StoreLE<int32_t>(next.data(), 100001);
        file.seekp(kNextSlotOffset);
        file.write(reinterpret_cast<const char*>(next.data()), next.size());
    }
    const auto [sound, lines] = Run(true);
    EXPECT_FALSE(sound);
    // Started, the finding, completed.
    EXPECT_EQ(lines.size(), 3u) << (lines.size() > 1 ? lines[1] : "");
    // Repair sets the counter from the file, and the table is sound again.
    Run(false);
    EXPECT_TRUE(Run(true).first);
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave");
    cursor->OpenCursor();
    EXPECT_EQ(cursor->GetRecordCount(), 2);
}

// A record count above the rows there are, as a write whose records and
// keys reached the disk and whose header never came leaves it: the
// verification reports it and leaves it, also when its open makes a lost
// index file anew from the records, which counts them; the repair sets it.
struct TStaleCountCase {
    const char* Name;
    bool IndexFileLost;
};

const TStaleCountCase kStaleCountCases[] = {
    {"IndexWhole", false},
    {"IndexFileLost", true},
};

class StaleRecordCount : public TableVerify, public ::testing::WithParamInterface<TStaleCountCase> {};

TEST_P(StaleRecordCount, IsReportedByAVerificationThatWritesNothingAndSetRightByARepair) {
    constexpr int32_t kRows = 11;
    constexpr uint32_t kCounted = 13;
    MakeLeaveCounting(kRows, kCounted);
    if (GetParam().IndexFileLost) std::filesystem::resize_file(folder_ / "Leave.idx", 0);
    const std::string files = Files();
    const std::string data = DataUnstamped();

    const auto [sound, lines] = Run(true);
    EXPECT_FALSE(sound);
    EXPECT_EQ(lines, (std::vector<std::string>{"Verification of table Leave started at ",
                                               "Invalid total record count of 13",
                                               "Verification of table Leave completed at "}));
    // A lost index file is made anew by every open, which stamps the data
    // file's header as every write of the index file does.
    if (GetParam().IndexFileLost) {
        EXPECT_TRUE(DataUnstamped() == data) << "the verification wrote the data file";
    } else {
        EXPECT_TRUE(Files() == files) << "the verification wrote";
    }

    const auto [repaired, repairLines] = Run(false);
    EXPECT_FALSE(repaired);
    EXPECT_EQ(repairLines, (std::vector<std::string>{"Repair of table Leave started at ",
                                                     "Invalid total record count of 13, error fixed",
                                                     "Repair of table Leave completed at "}));
    EXPECT_EQ(StoredDataHeader().RecordCount(), static_cast<uint32_t>(kRows));
    const auto [soundNow, linesNow] = Run(true);
    EXPECT_TRUE(soundNow) << linesNow.at(1);
}

INSTANTIATE_TEST_SUITE_P(EachIndexFile, StaleRecordCount, ::testing::ValuesIn(kStaleCountCases),
                         [](const ::testing::TestParamInfo<TStaleCountCase>& info) {
                             return std::string(info.param.Name);
                         });

// A data file cut short, its last records gone, beside a lost index file:
// the verification's open cannot make the index anew from records that are
// not there, and fails with nothing of that remake written to the data file.
TEST_F(TableVerify, AVerificationWhoseOpenFailsToRemakeALostIndexFileLeavesTheDataFileAsItWas) {
    MakeLeaveCounting(13, 13);
    // Its last two records.
    const uintmax_t size = std::filesystem::file_size(folder_ / "Leave.dat");
    std::filesystem::resize_file(folder_ / "Leave.dat", size - 2 * StoredDataHeader().RecordSize());
    std::filesystem::resize_file(folder_ / "Leave.idx", 0);
    const std::string data = Bytes("Leave.dat");
    std::unique_ptr<TDataCursor> cursor = database_.NewCursor("Leave", true);
    EXPECT_EQ(RaisedBy([&] { cursor->RepairTable(true, false, false, false, false, false); }).Code,
              ZELTRA_FILECORRUPT);
    EXPECT_TRUE(Bytes("Leave.dat") == data) << "the verification wrote the data file";
}

}  // namespace
}  // namespace zeltra
