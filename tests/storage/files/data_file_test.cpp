// The data file of a table: its layout on disk byte for byte, opening and its
// refusals, the definitions' limits, counters, the free-record chain,
// RecordHash, encryption and the record, table and semaphore locks. Other
// processes are helper programs driven through pipes.
#include "engine/storage/files/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "foundation/support/memory_unit_file.h"
#include "foundation/support/raised_error.h"
#include "platform/os/os_file_counters.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/endian.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::AppendLeaveRow;
using fixtures::CreateLeaveFile;
using fixtures::CreateLeaveWithRows;
using fixtures::FieldDef;
using fixtures::OpenDataFile;
using fixtures::PutLE;
using fixtures::ReadLeaveRow;
using fixtures::StartedEngine;
using fixtures::TTestTable;
using ostest::HelperProcess;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

constexpr std::size_t kHeader = 512;
// The header and each stored definition have a fixed size, so definition n starts at 512 + (n - 1)
// * 768 and the records of a two-field table start at 2,048.
constexpr std::size_t kDef = 768;
constexpr std::size_t kLeaveData = kHeader + 2 * kDef;  // the first record of Leave
// 25 bytes of record header, 1 + 11 for Name and 1 + 4 for Days make 42, which is rounded up to a
// multiple of 8. Record n therefore starts at 2,048 + (n - 1) * 48.
constexpr std::size_t kLeaveRecord = 48;
// 15 March 2023, 6:00, as a day count.
constexpr double kWriteTime = 45000.25;

// The offset of the first byte that differs; npos for none.
std::size_t FirstDifference(const std::string& a, const std::string& b) {
    // The four-iterator form stops at the end of the shorter string, so strings that differ only
    // in length give the length of the shorter one instead of reading past it.
    const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return inA == a.end() && inB == b.end() ? std::string::npos : static_cast<std::size_t>(inA - a.begin());
}

// A count that runs past the end is cut short, so slices of two files can be compared only once
// their sizes are known to agree. An offset past the end throws.
std::string Slice(const std::string& bytes, std::size_t offset, std::size_t count) {
    return bytes.substr(offset, count);
}

// Members are built in the order they are declared and destroyed in reverse: path_ needs folder_,
// and file_ is bound to table_, so it goes before both the table and the folder. The engine is
// only referred to, so a test that changes a setting on it has to put it back.
class DataFile : public ::testing::Test {
protected:
    TDataEngine& engine_ = StartedEngine();
    // With the clock held still, the times written to a file can be compared exactly, and two
    // files made in one test carry the same time.
    rtl::TScopedFixedClock clock_{kWriteTime};
    TempFolder folder_;
    std::string path_ = folder_ / "Leave.dat";
    TTestTable table_;
    TDataFile file_{table_};
};

TEST_F(DataFile, ATwoFieldTableAfterThreeAppendsIsLaidOutByteForByteAndReadByAnotherProcess) {
    CreateLeaveWithRows(
        file_, path_,
        {.UserMajorVersion = 2, .UserMinorVersion = 7, .IndexPageSize = 4096, .Description = "Time off"});

    // The whole image starts as zeros, so each byte that is not set below is also checked to be
    // zero in the file. Its size is 2,048 + 3 * 48 = 2,192 bytes.
    std::string expected(kLeaveData + 3 * kLeaveRecord, '\0');
    // Header: written twice, the second time after the appends changed it.
    PutLE<uint32_t>(expected, 0, 2);
    expected[8] = 6;
    // The signature is stored as its 16-byte MD5 digest at offsets 9 to 24, not as text.
    const TMD5Digest signature = MD5DigestOfText(kDefaultEngineSignature);
    std::copy(signature.begin(), signature.end(), expected.begin() + 9);
    PutLE<int32_t>(expected, 29, 4);   // next record slot
    PutLE<uint32_t>(expected, 33, 3);  // last RecordID
    PutLE<uint32_t>(expected, 41, 3);  // active records
    PutLE<uint16_t>(expected, 45, 48);
    PutLE<uint16_t>(expected, 47, 2);
    PutLE<uint32_t>(expected, 59, 4096);
    // The stored value is negative here: 45,000.25 - 693,594 = -648,593.75.
    PutLE<double>(expected, 63, kWriteTime - 693594.0);
    // Text is stored as a length byte followed by its characters, so the 8 characters take 9
    // bytes. The T is no hex digit and therefore ends the escape.
    expected.replace(71, 9, "\x08Time off");
    PutLE<uint16_t>(expected, 193, 2);
    PutLE<uint16_t>(expected, 195, 7);
    expected[197] = 1;
    // Definitions: number, name, type, declared size, storage size, offset.
    auto definition = [&](std::size_t at, uint16_t number, const std::string& name, uint8_t type,
                          uint16_t declared, uint16_t storage, uint16_t offset) {
        PutLE<uint16_t>(expected, at, number);
        expected.replace(at + 2, name.size() + 1, static_cast<char>(name.size()) + name);
        expected[at + 164] = static_cast<char>(type);
        PutLE<uint16_t>(expected, at + 166, declared);
        PutLE<uint16_t>(expected, at + 169, storage);
        PutLE<uint16_t>(expected, at + 172, offset);
    };
    definition(kHeader, 1, "Name", 1, 10, 11, 25);
    definition(kHeader + kDef, 2, "Days", 6, 0, 4, 37);
    // Records: status and link 0, RecordID, RecordHash, then null byte and value per field.
    auto record = [&](std::size_t n, const std::string& name, int32_t days) {
        const std::size_t at = kLeaveData + (n - 1) * kLeaveRecord;
        PutLE<uint32_t>(expected, at + 5, static_cast<uint32_t>(n));
        expected[at + 25] = 1;
        expected.replace(at + 26, name.size(), name);
        expected[at + 37] = 1;
        PutLE<int32_t>(expected, at + 38, days);
        // The hash covers the 23 bytes from offset 25 to the end of the record, padding included,
        // so it can be taken only after both fields are in place. It is stored at offset 9,
        // outside the range it covers.
        const TMD5Digest hash = MD5DigestOfBuffer(expected.data() + at + 25, kLeaveRecord - 25);
        std::copy(hash.begin(), hash.end(), expected.begin() + static_cast<std::ptrdiff_t>(at + 9));
    };
    record(1, "Smith", 3);
    record(2, "Jones", 10);
    record(3, "Brown", -2);
    const std::string actual = ReadText(path_);
    // Both checks are non-fatal, so a failing layout reports the size as well as the first wrong
    // offset.
    EXPECT_EQ(actual.size(), expected.size());
    EXPECT_EQ(FirstDifference(actual, expected), std::string::npos);

    HelperProcess reader(fixtures::HelperPath("data_file_reader"));
    ASSERT_EQ(reader.Ask("open " + path_), "ok");
    EXPECT_EQ(reader.Ask("slots"), "ok 3");
    EXPECT_EQ(reader.Ask("row 1"), "ok 1 Smith 3");
    EXPECT_EQ(reader.Ask("row 2"), "ok 2 Jones 10");
    EXPECT_EQ(reader.Ask("row 3"), "ok 3 Brown -2");
}

TEST_F(DataFile, ANewFileHoldsHeaderAndDefinitionsAndEmptyingRestartsItsCounters) {
    CreateLeaveFile(file_, path_);
    EXPECT_EQ(ReadText(path_).size(), kLeaveData);
    EXPECT_EQ(file_.GetChangeCount(), 1u);
    EXPECT_EQ(file_.GetNextFreeRecord(), 1);
    EXPECT_EQ(AppendLeaveRow(file_, "Smith", 3), 1);
    file_.FlushBuffers(false);
    // The flush writes the record and this call writes the header with its changed counters. The
    // file grows by one slot to 2,096 bytes.
    file_.WriteHeader(false);
    EXPECT_EQ(ReadText(path_).size(), kLeaveData + kLeaveRecord);

    // The cached record belongs to a slot that is about to disappear, so the buffers are dropped
    // before the file is cut back.
    file_.FreeAllBuffers();
    file_.EmptyFile();
    EXPECT_EQ(ReadText(path_).size(), kLeaveData);
    EXPECT_EQ(file_.GetChangeCount(), 0u);
    EXPECT_EQ(file_.GetUnitCount(), 0);
    EXPECT_EQ(file_.GetRecordCount(), 0u);
    EXPECT_EQ(file_.GetLastRecordID(), 0u);
    // Emptying leaves the header changed in memory with a change count of 0. This write stores it
    // and raises the count to 1.
    EXPECT_TRUE(file_.WriteHeader(false));
    EXPECT_EQ(file_.GetChangeCount(), 1u);
    EXPECT_FALSE(file_.WriteHeader(false));  // nothing changed since
    // The stored time counts days from 1 January 0001; readers get the usual day count back.
    EXPECT_LT(file_.Header().StoredLastUpdated(), 0);
    EXPECT_EQ(file_.GetLastUpdated(), kWriteTime);
}

// Each case changes a fresh copy of one intact file, opens it through a new TDataFile and expects
// both a particular error code and the table's name in the message.
TEST_F(DataFile, OpeningRefusesOtherFormatsSignaturesAndDamagedHeaders) {
    CreateLeaveWithRows(file_, path_);
    const std::string sound = ReadText(path_);
    struct Case {
        const char* What;
        std::function<void(std::string&)> Damage;
        uint16_t Code;
    };
    const Case cases[] = {
        {"older format", [](std::string& b) { b[8] = 5; }, ZELTRA_OLDVERSION},
        {"newer format", [](std::string& b) { b[8] = 7; }, ZELTRA_BADSIGNATURE},
        {"another signature", [](std::string& b) { b[9] ^= 1; }, ZELTRA_BADSIGNATURE},
        {"1025 fields", [](std::string& b) { PutLE<uint16_t>(b, 47, 1025); }, ZELTRA_HEADERCORRUPT},
        {"cut inside the header", [](std::string& b) { b.resize(300); }, ZELTRA_HEADERCORRUPT},
        {"cut inside the definitions", [](std::string& b) { b.resize(kHeader + kDef + 100); },
         ZELTRA_HEADERCORRUPT},
        {"more fields than the file holds", [](std::string& b) { PutLE<uint16_t>(b, 47, 40); },
         ZELTRA_HEADERCORRUPT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string damaged = sound;
        c.Damage(damaged);
        WriteText(path_, damaged);
        // A new object for each case keeps the state of a refused opening out of the next one.
        TDataFile data(table_);
        const TRaised raised = RaisedBy([&] { OpenDataFile(data, path_); });
        EXPECT_EQ(raised.Code, c.Code);
        EXPECT_NE(raised.Message.find("'Leave'"), std::string::npos) << raised.Message;
    }

    // A file of the default signature opens whatever signature the engine has now.
    WriteText(path_, sound);
    engine_.SetEngineSignature("Holvane signature");
    TDataFile data(table_);
    // RaisedBy gives code 0 when nothing was raised. The check is non-fatal, so the default
    // signature is restored below even if it fails.
    EXPECT_EQ(RaisedBy([&] { OpenDataFile(data, path_); }).Code, 0);
    engine_.SetEngineSignature(kDefaultEngineSignature);
}

TEST_F(DataFile, DefinitionsGiveTheRecordSizeWithinTheirLimits) {
    file_.EngineFile().Name = path_;
    file_.CreateFile();
    file_.SetFieldDefs(std::vector{FieldDef(1, "Days", fieldtype::Integer, 0, 25)});
    // 25 + 1 + 4 = 30, rounded up to 32.
    EXPECT_EQ(file_.GetRecordSize(), 32);

    // Makes definitions numbered from 1 that all have offset 0. The sizes expected below still
    // come out right, so the record size follows from the storage sizes and not from the offsets.
    auto many = [](int count, uint8_t type, uint16_t declared) {
        std::vector<TFieldDefinition> defs;
        for (int i = 1; i <= count; ++i)
            defs.push_back(FieldDef(static_cast<int16_t>(i), "F" + std::to_string(i), type, declared, 0));
        return defs;
    };
    file_.SetFieldDefs(many(128, fieldtype::Blob, 0));
    EXPECT_EQ(file_.GetBlobFieldCount(), 128);
    // 128 BLOB fields are still accepted. The record would be far from full with 129, so it is the
    // BLOB count that is refused.
    EXPECT_EQ(RaisedBy([&] { file_.SetFieldDefs(many(129, fieldtype::Blob, 0)); }).Code, ZELTRA_BLOBLIMIT);
    // 127 strings of 512 take 65,303 bytes; one more passes the largest record.
    file_.SetFieldDefs(many(127, fieldtype::String, 512));
    EXPECT_EQ(file_.GetRecordSize(), 65304);
    EXPECT_EQ(RaisedBy([&] { file_.SetFieldDefs(many(128, fieldtype::String, 512)); }).Code,
              ZELTRA_RECTOOBIG);

    // The most fields a file may have open again.
    std::vector<TFieldDefinition> defs = many(1024, fieldtype::Integer, 0);
    // Each integer takes a null byte and 4 bytes, so the offsets go up by 5, from 25 to 5,140. The
    // definitions are stored this time and have to describe a real layout.
    for (std::size_t i = 0; i < defs.size(); ++i) defs[i].SetOffset(static_cast<uint16_t>(25 + 5 * i));
    file_.SetFieldDefs(defs);
    // Header and definitions are two separate writes, and the opening below needs both: the field
    // count from the one and the fields from the other.
    file_.WriteHeader(true);
    file_.WriteFieldDefs();
    file_.CloseFile();
    OpenDataFile(file_, path_);
    EXPECT_EQ(file_.GetFieldCount(), 1024);
    EXPECT_EQ(file_.GetDataOffset(), 512 + 768 * 1024);
    // 25 + 1,024 * 5 = 5,145, rounded up to 5,152.
    EXPECT_EQ(file_.GetRecordSize(), 5152);
}

TEST_F(DataFile, LookupsFindBuiltInAndStoredDefinitionsAndCachedPositionsStayInMemory) {
    CreateLeaveFile(file_, path_);
    // Built-in fields have negative numbers and stored ones count from 1, which leaves 0 to mean
    // that no field has the name. Case is ignored.
    EXPECT_EQ(file_.FindFieldNoByName("recordid"), -1);
    EXPECT_EQ(file_.FindFieldNoByName("RECORDHASH"), -2);
    EXPECT_EQ(file_.FindFieldNoByName("days"), 2);
    EXPECT_EQ(file_.FindFieldNoByName("Hours"), 0);
    EXPECT_EQ(file_.FindFieldDefByName("Hours"), nullptr);
    const TFieldDefinition* recordID = file_.GetFieldDef(-1);
    EXPECT_EQ(recordID->Name(), "RecordID");
    EXPECT_EQ(recordID->StorageSize(), 4);
    // RecordID takes bytes 5 to 8 and RecordHash 9 to 24, so the first stored field can start at
    // 25.
    EXPECT_EQ(recordID->Offset(), 5);
    const TFieldDefinition* hash = file_.FindFieldDefByNumber(-2);
    EXPECT_EQ(hash->SubType(), fieldsubtype::RecordHash);
    EXPECT_EQ(hash->StorageSize(), 16);
    EXPECT_EQ(hash->Offset(), 9);
    EXPECT_EQ(file_.FindFieldDefByNumber(2)->Name(), "Days");
    EXPECT_EQ(file_.FindFieldDefByNumber(2)->CachedPosition(), 2);
    EXPECT_EQ(file_.GetFieldDef(3), nullptr);

    // The change is made to a copy and handed back through UpdateFieldDefInfo, which takes the
    // name but keeps the storage size of 4. A changed size would no longer fit the records already
    // laid out.
    TFieldDefinition renamed = *file_.GetFieldDef(2);
    renamed.SetName("Hours");
    renamed.SetStorageSize(99);  // the layout is not taken over
    file_.UpdateFieldDefInfo(2, renamed);
    EXPECT_EQ(file_.GetFieldDef(2)->StorageSize(), 4);
    EXPECT_TRUE(file_.WriteFieldDefs());
    const std::string onDisk = ReadText(path_);
    EXPECT_EQ(Slice(onDisk, kHeader + kDef + 2, 6), "\x05Hours");
    // The definition in memory has cached position 2, yet these two bytes are zero on disk.
    EXPECT_EQ(Slice(onDisk, kHeader + kDef + 589, 2), std::string(2, '\0'));
}

TEST_F(DataFile, CountersRunFromOneAndTheLargestSignedValueIsFollowedByOne) {
    CreateLeaveFile(file_, path_);
    EXPECT_EQ(file_.NextRecordID(), 1u);
    EXPECT_EQ(file_.NextRecordID(), 2u);
    EXPECT_EQ(file_.NextBlobStamp(), 1u);
    EXPECT_EQ(file_.NextBlobStamp(), 2u);
    file_.SetLastRecordID(INT32_MAX);
    // Adding one to the largest signed value would give a number that is negative when read as
    // signed, so the counter starts again at 1.
    EXPECT_EQ(file_.NextRecordID(), 1u);
    // A damaged counter beyond the largest signed value restarts the same way.
    file_.SetLastRecordID(UINT32_MAX);
    // A plain increment would wrap to 0 here, and 0 is not handed out.
    EXPECT_EQ(file_.NextRecordID(), 1u);
    // The header is written and the file closed before its bytes are patched from outside, so that
    // no open object holds an older header.
    file_.WriteHeader(false);
    file_.CloseFile();

    // The same two cases for the BLOB stamp, whose counter lies at offset 55: the largest signed
    // value and the first one beyond it. Here the value comes from the file instead of a setter.
    for (uint32_t stored : {uint32_t{INT32_MAX}, uint32_t{0x80000000}}) {
        std::string bytes = ReadText(path_);
        PutLE<uint32_t>(bytes, 55, stored);
        WriteText(path_, bytes);
        TDataFile data(table_);
        OpenDataFile(data, path_);
        EXPECT_EQ(data.NextBlobStamp(), 1u) << stored;
        EXPECT_EQ(data.NextBlobStamp(), 2u);
    }
}

TEST_F(DataFile, TheFreeRecordChainIsLastInFirstOutAndADamagedOneCostsNoRow) {
    CreateLeaveFile(file_, path_);
    for (const char* name : {"A", "B", "C", "D", "E"}) AppendLeaveRow(file_, name, 1);
    // Every freed slot becomes the new head and links to the previous one, so freeing 2, 5 and 3
    // gives the chain 3, 5, 2 and then 0 for its end.
    for (int32_t recordNo : {2, 5, 3}) {
        TRecord* record = nullptr;
        ASSERT_TRUE(file_.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record));
        file_.ChainFreeRecord(*record);
        file_.ReleaseRecordBuffer(record);
        // Chaining a slot does not change the number of active records, so the caller has to count
        // it down: 5 - 3 = 2.
        file_.DecRecordCount();
    }
    EXPECT_EQ(file_.Header().FreeRecordHead(), 3);
    EXPECT_EQ(file_.GetRecordCount(), 2u);
    file_.FlushBuffers(false);
    const std::string bytes = ReadText(path_);
    // Reads a slot's status byte, which is 1 for a free slot, and the 4-byte link after it. It
    // looks at the bytes read after the flush, not at the cache.
    auto link = [&](int32_t recordNo) {
        const std::size_t at = kLeaveData + static_cast<std::size_t>(recordNo - 1) * kLeaveRecord;
        return std::make_pair(static_cast<int>(bytes[at]), rtl::LoadLE<int32_t>(bytes.data() + at + 1));
    };
    EXPECT_EQ(link(3), std::make_pair(1, 5));
    EXPECT_EQ(link(5), std::make_pair(1, 2));
    EXPECT_EQ(link(2), std::make_pair(1, 0));
    EXPECT_EQ(ReadLeaveRow(file_, 5), "deleted");

    EXPECT_EQ(AppendLeaveRow(file_, "F", 1), 3);
    EXPECT_EQ(AppendLeaveRow(file_, "G", 1), 5);
    EXPECT_EQ(AppendLeaveRow(file_, "H", 1), 2);
    EXPECT_EQ(file_.Header().FreeRecordHead(), 0);
    EXPECT_EQ(AppendLeaveRow(file_, "I", 1), 6);
    // A reused slot gets a new RecordID. A to E had 1 to 5, F and G took 6 and 7, so H in slot 2
    // is 8.
    EXPECT_EQ(ReadLeaveRow(file_, 2), "8 H 1");

    // A head naming an active record or no slot at all: the row takes a new slot.
    file_.SetFreeRecordHead(1);
    EXPECT_EQ(AppendLeaveRow(file_, "J", 1), 7);
    EXPECT_EQ(ReadLeaveRow(file_, 1), "1 A 1");
    file_.SetFreeRecordHead(99);
    EXPECT_EQ(file_.GetNextFreeRecord(), 8);
    EXPECT_EQ(AppendLeaveRow(file_, "K", 1), 8);
    // The head that named no slot is also cleared, so later appends do not meet it again.
    EXPECT_EQ(file_.Header().FreeRecordHead(), 0);
}

// Frees all 40 slots, takes them all back and counts the file reads that needs. The order of
// freeing decides whether the chain can be read in one stretch.
TEST_F(DataFile, AChainLeftByDeletingRowsInFileOrderIsReadWithItsHeadAndAnyOtherASlotATime) {
    constexpr int32_t kRows = 40;
    struct TCase {
        bool FileOrder;  // rows deleted first to last: the chain runs down the file
        uint64_t MaxReads;
    };
    // Down the file: the head alone, then the slot below it with the rest of
    // the chain. Up the file: no slot is read that the next take does not ask for.
    for (const TCase c : {TCase{true, 2}, TCase{false, kRows}}) {
        TempFolder folder;
        TDataFile file(table_);
        const std::string path = folder / "Leave.dat";
        CreateLeaveFile(file, path);
        for (int32_t n = 1; n <= kRows; ++n) AppendLeaveRow(file, "R", n);
        for (int32_t n = 1; n <= kRows; ++n) {
            TRecord* record = nullptr;
            // Freeing 1 to 40 makes 40 the head with links to 39, 38 and so on. Freeing 40 to 1
            // makes 1 the head with links to 2, 3 and so on.
            const int32_t recordNo = c.FileOrder ? n : kRows + 1 - n;
            ASSERT_TRUE(file.GetRecordBuffer(nullptr, recordNo, false, TReadDirection::None, record));
            file.ChainFreeRecord(*record);
            file.ReleaseRecordBuffer(record);
            file.DecRecordCount();
        }
        // The links are written first and the buffers dropped afterwards, so the takes below have
        // to fetch the slots from the file and the reads can be counted.
        file.FlushBuffers(false);
        file.FreeAllBuffers();
        const uint64_t before = os::FileCounters().Reads;
        for (int32_t n = 1; n <= kRows; ++n)
            EXPECT_EQ(AppendLeaveRow(file, "N", n), c.FileOrder ? kRows + 1 - n : n) << c.FileOrder;
        // The counter keeps running, so only its growth since the takes began is compared. The
        // bound is an upper one: fewer reads also pass.
        EXPECT_LE(os::FileCounters().Reads - before, c.MaxReads) << c.FileOrder;
        EXPECT_EQ(file.Header().FreeRecordHead(), 0);
        // Slot 1 is the last one taken in the first case, giving RecordID 40 + 40 = 80, and the
        // first one taken in the second, giving 41.
        EXPECT_EQ(ReadLeaveRow(file, 1), c.FileOrder ? "80 N 40" : "41 N 1") << c.FileOrder;
    }
}

TEST_F(DataFile, NoSlotIsAddedBeyondTheMostRecordsATableMayHold) {
    CreateLeaveWithRows(file_, path_);
    std::string bytes = ReadText(path_);
    PutLE<int32_t>(bytes, 29, 200'000'001);  // as if 200,000,000 slots were in use
    WriteText(path_, bytes);
    // The stored value is the next slot, so the number of slots is one less. The file itself still
    // holds three records: the header's counter alone decides.
    OpenDataFile(file_, path_);
    TRecord* record = nullptr;
    EXPECT_EQ(RaisedBy([&] { file_.TakeFreeRecord(nullptr, record); }).Code, ZELTRA_TABLEFULL);
    // The refused take leaves the slot count as it was.
    EXPECT_EQ(file_.GetUnitCount(), 200'000'000);
}

TEST_F(DataFile, NoSlotIsAddedPastTheLargestFileWithFewerRecordsThanTheMost) {
    CreateLeaveWithRows(file_, path_);
    OpenDataFile(file_, path_);
    const int64_t maxFileSize = GetDataEngine().Limits().MaxFileSize;
    const int64_t recordSize = file_.Header().RecordSize();
    const int64_t offset = file_.GetDataOffset();
    // The slots whose end lies at the limit, and one more, which passes it.
    const auto fitting = static_cast<int32_t>((maxFileSize - offset) / recordSize);
    // Both limits raise the same error code. This makes sure that the file size is reached before
    // the record count, so the error below can only come from the size.
    ASSERT_LT(fitting + 1, GetDataEngine().Limits().MaxRecords);
    struct Case {
        int32_t Slots;
        bool Full;
    };
    for (const Case c : {Case{fitting, false}, Case{fitting + 1, true}}) {
        file_.CloseFile();
        std::string bytes = ReadText(path_);
        PutLE<int32_t>(bytes, 29, c.Slots + 1);
        WriteText(path_, bytes);
        OpenDataFile(file_, path_);
        // The limit is compared with the end of the slots already there, not with the end of the
        // slot to be added. With exactly the fitting number a slot is therefore still handed out,
        // and with one more the take is refused.
        ASSERT_EQ(file_.GetEndOffset() > maxFileSize, c.Full) << c.Slots;
        TRecord* record = nullptr;
        if (c.Full) {
            EXPECT_EQ(RaisedBy([&] { file_.TakeFreeRecord(nullptr, record); }).Code, ZELTRA_TABLEFULL);
            EXPECT_EQ(file_.GetUnitCount(), c.Slots);
        } else {
            ASSERT_TRUE(file_.TakeFreeRecord(nullptr, record));
            EXPECT_EQ(record->UnitNumber(), c.Slots + 1);
            file_.ReleaseRecordBuffer(record);
            // The taken slot is given back and the buffers dropped before the next pass closes the
            // file, reads it whole and patches it again.
            file_.FreeAllBuffers();
        }
    }
}

TEST_F(DataFile, RecordHashIsUnchangedWhenOnlyABlobReferenceChanges) {
    file_.EngineFile().Name = path_;
    file_.CreateFile();
    file_.SetFieldDefs(std::vector{FieldDef(1, "Name", fieldtype::String, 10, 25),
                                   FieldDef(2, "Notes", fieldtype::Blob, 0, 37),
                                   FieldDef(3, "Days", fieldtype::Integer, 0, 46)});
    // The BLOB field takes a null byte and an 8-byte reference, 37 to 45, so Days starts at 46 and
    // ends at 51, which is rounded up to 56.
    ASSERT_EQ(file_.GetRecordSize(), 56);
    std::unique_ptr<TRecord> record = file_.NewRecordBuffer();
    uint8_t* image = record->Data();
    image[25] = 1;
    image[26] = 'S';
    image[46] = 1;
    image[47] = 5;
    auto hash = [&] { return file_.CalcRecordHash({image, 56}); };
    const TMD5Digest before = hash();

    // The null byte changes along with the reference, so it too has to be left out of the hash.
    image[37] = 1;
    rtl::StoreLE<int32_t>(image + 38, 17);      // first block
    rtl::StoreLE<uint32_t>(image + 42, 40001);  // stamp
    image[3] = 9;                               // the record header is never hashed
    EXPECT_EQ(hash(), before);
    // A change to an ordinary field must still show, or a hash that ignored everything would pass.
    image[47] = 6;
    EXPECT_NE(hash(), before);
}

// Computes the expected hash the slow way: plain fields are copied into an image of zeros, and
// everything after the record header is hashed. Every layout has to agree with that, whatever path
// the function takes through it.
TEST(RecordImageHash, HashesTheBytesOfThePlainFieldsWithEverythingElseZero) {
    enum class Kind { Plain, Hidden, Calculated, Blob };
    struct Case {
        const char* layout;
        std::vector<Kind> kinds;
        bool reversed;          // fields listed against their offset order
        std::size_t spareTail;  // record bytes past the last field
        bool zeroTail = false;  // and those bytes zeros in the image
    };
    const Case cases[] = {
        {"plain fields filling the record", {Kind::Plain, Kind::Plain, Kind::Plain}, false, 0},
        {"plain fields and spare bytes after them", {Kind::Plain, Kind::Plain}, false, 7},
        {"plain fields and spare zeros after them", {Kind::Plain, Kind::Plain}, false, 7, true},
        {"plain fields listed out of offset order", {Kind::Plain, Kind::Plain, Kind::Plain}, true, 0},
        {"a hidden field last", {Kind::Plain, Kind::Plain, Kind::Hidden}, false, 0},
        {"a calculated field first", {Kind::Calculated, Kind::Plain}, false, 0},
        {"a BLOB between plain fields", {Kind::Plain, Kind::Blob, Kind::Plain}, false, 0},
    };
    const uint8_t types[] = {fieldtype::String, fieldtype::Integer, fieldtype::Date};
    for (const Case& c : cases) {
        std::vector<TFieldDefinition> fields;
        std::size_t end = TRecord::kHeaderSize;
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            const uint8_t type = c.kinds[i] == Kind::Blob ? fieldtype::Blob : types[i % 3];
            TFieldDefinition def = FieldDef(static_cast<int16_t>(i + 1), "F" + std::to_string(i), type,
                                            type == fieldtype::String ? 10 : 0, static_cast<uint16_t>(end));
            def.SetHidden(c.kinds[i] == Kind::Hidden);
            def.SetCalculated(c.kinds[i] == Kind::Calculated);
            // The next field starts after this one's null byte and value. A string of 10 moves it
            // on by 1 + 11 = 12.
            end += std::size_t{def.StorageSize()} + 1;
            fields.push_back(def);
        }
        const std::size_t size = end + c.spareTail;
        std::vector<uint8_t> image(size);
        // The factor is odd, so 256 neighbouring offsets get 256 different bytes and a byte taken
        // from the wrong place changes the hash. Offset 2, for example, holds 27.
        for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
        if (c.zeroTail) std::fill(image.begin() + static_cast<std::ptrdiff_t>(end), image.end(), uint8_t{0});
        std::vector<uint8_t> expected(size, 0);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (c.kinds[i] != Kind::Plain) continue;
            const std::size_t at = fields[i].Offset();
            // One byte more than the storage size, because the null byte of a plain field is
            // hashed as well.
            std::copy_n(image.begin() + at, fields[i].StorageSize() + 1, expected.begin() + at);
        }
        // Reversed only now, because the loop above pairs fields and kinds by index. The expected
        // image stays the same: the hash must not depend on the order of the list.
        if (c.reversed) std::reverse(fields.begin(), fields.end());
        // Filled with a value other than zero, so that any byte the function leaves uncleared in
        // its scratch space shows up in the hash.
        std::vector<uint8_t> scratch(size, 0xEE);

        const TMD5Digest hash = RecordImageHash(image, size, fields, true, scratch);
        EXPECT_EQ(hash,
                  MD5DigestOfBuffer(expected.data() + TRecord::kHeaderSize, size - TRecord::kHeaderSize))
            << c.layout;
        // With the flag off, hidden, calculated and BLOB fields and the spare bytes count too. The
        // scratch space still holds what the first call left there.
        EXPECT_EQ(RecordImageHash(image, size, fields, false, scratch),
                  MD5DigestOfBuffer(image.data() + TRecord::kHeaderSize, size - TRecord::kHeaderSize))
            << c.layout << ", every byte hashed";
    }
}

TEST_F(DataFile, AnEncryptedTableDiffersOnDiskReadsBackWithItsPasswordAndKeepsItsHeaderPlain) {
    CreateLeaveWithRows(file_, path_);
    const std::string encryptedPath = folder_ / "Secret.dat";
    {
        TTestTable table;
        TDataFile data(table);
        CreateLeaveWithRows(data, encryptedPath,
                            {.CheckValue = table.MakeCheckValue("s3cret"), .Encrypted = true});
    }
    const std::string plain = ReadText(path_);
    const std::string encrypted = ReadText(encryptedPath);
    ASSERT_EQ(encrypted.size(), plain.size());
    // The header is plain: only the encrypted flag and the check value differ.
    EXPECT_EQ(Slice(encrypted, 0, 172), Slice(plain, 0, 172));
    EXPECT_EQ(encrypted[172], 1);
    EXPECT_NE(Slice(encrypted, 173, 16), std::string(16, '\0'));
    EXPECT_EQ(Slice(encrypted, 189, kHeader - 189), Slice(plain, 189, kHeader - 189));
    EXPECT_NE(Slice(encrypted, kHeader, kDef), Slice(plain, kHeader, kDef));
    EXPECT_NE(Slice(encrypted, kHeader + kDef, kDef), Slice(plain, kHeader + kDef, kDef));
    for (std::size_t n = 0; n < 3; ++n)
        EXPECT_NE(Slice(encrypted, kLeaveData + n * kLeaveRecord, kLeaveRecord),
                  Slice(plain, kLeaveData + n * kLeaveRecord, kLeaveRecord));

    TTestTable withoutPassword;
    TDataFile refused(withoutPassword);
    EXPECT_EQ(RaisedBy([&] { OpenDataFile(refused, encryptedPath); }).Code, ZELTRA_NOTSUFFTABLERIGHTS);

    TTestTable withPassword;
    // The password has to be in the session before the file is opened, since opening already needs
    // it.
    withPassword.Session().AddPassword("s3cret");
    TDataFile data(withPassword);
    OpenDataFile(data, encryptedPath);
    EXPECT_EQ(data.FindFieldNoByName("Days"), 2);
    EXPECT_EQ(ReadLeaveRow(data, 2), "2 Jones 10");
    data.CloseFile();

    HelperProcess reader(fixtures::HelperPath("data_file_reader"));
    ASSERT_EQ(reader.Ask("password s3cret"), "ok");
    ASSERT_EQ(reader.Ask("open " + encryptedPath), "ok");
    EXPECT_EQ(reader.Ask("row 3"), "ok 3 Brown -2");
}

// A walk that visits records is handed a plain table's records where they
// were read, none decoded into a copy first, and an encrypted table's
// decrypted: each as the cache holds it.
TEST_F(DataFile, AVisitHandsPlainRecordsAsReadAndDecryptsAnEncryptedTablesRecords) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        TTestTable table;
        table.Session().AddPassword("s3cret");
        TDataFile data(table);
        const std::string path = folder_ / (encrypted ? "Secret.dat" : "Plain.dat");
        TDataHeaderInfo info;
        if (encrypted) info = {.CheckValue = table.MakeCheckValue("s3cret"), .Encrypted = true};
        CreateLeaveWithRows(data, path, info);
        data.CloseFile();
        OpenDataFile(data, path);
        fixtures::TFakeCursor cursor;
        cursor.ReadAhead = 10;
        std::vector<std::vector<uint8_t>> visited;
        EXPECT_EQ(data.VisitUnits(cursor, 1, /*maxCount=*/3,
                                  [&](int32_t unitNo, std::span<const uint8_t> content) {
                                      EXPECT_EQ(unitNo, std::ssize(visited) + 1);
                                      // The span only refers to the record's bytes, so they are
                                      // copied to be compared after the visit.
                                      visited.emplace_back(content.begin(), content.end());
                                      // Returning false lets the visit go on to the next record.
                                      return false;
                                  }),
                  3);
        EXPECT_EQ(data.VisitDecodes(), encrypted ? 3 : 0);
        ASSERT_EQ(visited.size(), 3u);
        for (int32_t n = 1; n <= 3; ++n) {
            TRecord* record = nullptr;
            ASSERT_TRUE(data.GetRecordBuffer(nullptr, n, false, TReadDirection::None, record));
            // The visited bytes must equal the whole record as the cache hands it out, header
            // included, for the decrypted table too.
            EXPECT_EQ(visited[static_cast<std::size_t>(n - 1)],
                      std::vector<uint8_t>(record->Data(), record->Data() + record->Size()));
            data.ReleaseRecordBuffer(record);
        }
        EXPECT_EQ(ReadLeaveRow(data, 2), "2 Jones 10");
        data.CloseFile();
    }
}

TEST_F(DataFile, LocksLieAtTheirPositionsAndExcludeEachOther) {
    CreateLeaveWithRows(file_, path_);
    OpenDataFile(file_, path_);
    TTestTable otherTable;
    TDataFile other(otherTable);
    OpenDataFile(other, path_);
    // The probe is another process and tests single bytes, so it shows where a lock lies and not
    // just that two objects exclude each other.
    HelperProcess probe(fixtures::HelperPath("os_file_holder"));
    ASSERT_EQ(probe.Ask("open 0 0 " + path_), "ok");

    // Without large files: record 1 is byte 4,294,967,294, semaphore 1 byte 4,094,967,294.
    EXPECT_TRUE(file_.LockRecord(1));
    EXPECT_FALSE(fixtures::ByteIsFree(probe, 4'294'967'294));
    EXPECT_TRUE(fixtures::ByteIsFree(probe, 4'294'967'293));
    EXPECT_FALSE(other.LockRecord(1));
    EXPECT_FALSE(other.LockTable());  // the table lock covers every record
    EXPECT_TRUE(file_.UnlockRecord(1));
    EXPECT_TRUE(other.LockTable());
    // The table lock reaches the last possible record too. 200,000,000 bytes ending at
    // 4,294,967,294 begin at 4,094,967,295, one above the byte of semaphore 1, which therefore
    // stays free.
    EXPECT_FALSE(file_.LockRecord(200'000'000));
    EXPECT_TRUE(fixtures::ByteIsFree(probe, 4'094'967'294));
    EXPECT_TRUE(other.UnlockTable());

    EXPECT_TRUE(file_.LockSemaphore(1));
    EXPECT_FALSE(fixtures::ByteIsFree(probe, 4'094'967'294));
    EXPECT_FALSE(other.LockSemaphore(1));
    EXPECT_TRUE(file_.UnlockSemaphore(1));
    // Semaphores are numbered from 1 to 1,024. A number outside that range gives false for both
    // calls instead of an error.
    for (int32_t outOfRange : {0, 1025}) {
        EXPECT_FALSE(file_.LockSemaphore(outOfRange));
        EXPECT_FALSE(file_.UnlockSemaphore(outOfRange));
    }
    for (int32_t outOfRange : {0, 200'000'001}) EXPECT_FALSE(file_.LockRecord(outOfRange));
}

TEST_F(DataFile, RefreshHeaderTellsAChangeByAnotherWriter) {
    CreateLeaveWithRows(file_, path_);
    OpenDataFile(file_, path_);
    TTestTable otherTable;
    TDataFile other(otherTable);
    OpenDataFile(other, path_);
    EXPECT_FALSE(file_.RefreshHeader());
    // The count changes only in the other object's memory until its header is written. No row is
    // added: the header alone carries the change.
    other.IncRecordCount();
    other.WriteHeader(false);
    EXPECT_TRUE(file_.RefreshHeader());
    EXPECT_EQ(file_.GetRecordCount(), 4u);
    // The refresh that found the change also took it over, so the same change is not reported
    // twice.
    EXPECT_FALSE(file_.RefreshHeader());
}

}  // namespace
}  // namespace zeltra
