// Verification and repair of an index file's header and descriptors: damaged
// descriptors written to disk, read back, refused by verification, reported
// line by line and fixed by repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/index_file.h"
#include "foundation/support/raised_error.h"
#include "storage/support/data_file_fixture.h"
#include "storage/support/index_table.h"
#include "storage/support/test_cursor.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::MakeIndexDesc;
using fixtures::TTestCursor;
using Lines = std::vector<std::string>;

// The header and descriptors of an index file as bytes on disk.
struct TDiskImage {
    TIndexFileHeader Header;
    std::array<TIndexDescriptor, kIndexSlotCount> Slots;
};

// Slot n starts at 512 + n * 768, so slot 2 is at 2048. The length is not checked: the file must
// hold the header and all the slots, as CreateSoundFile leaves it.
TDiskImage ReadImage(const std::string& path) {
    const std::string bytes = ostest::ReadText(path);
    TDiskImage image;
    std::copy_n(bytes.begin(), TIndexFileHeader::kSize, image.Header.bytes.begin());
    for (std::size_t slot = 0; slot < image.Slots.size(); ++slot) {
        std::copy_n(bytes.begin() + 512 + slot * TIndexDescriptor::kSize, TIndexDescriptor::kSize,
                    image.Slots[slot].bytes.begin());
    }
    return image;
}

// The slots follow the header with no gap, which matches ReadImage only because the header is 512
// bytes long. Pages are not carried over; a newly created file has none.
void WriteImage(const std::string& path, const TDiskImage& image) {
    std::string bytes(image.Header.bytes.begin(), image.Header.bytes.end());
    for (const TIndexDescriptor& desc : image.Slots) bytes.append(desc.bytes.begin(), desc.bytes.end());
    ostest::WriteText(path, bytes);
}

// One kind of damage and what should come of it. Damage edits the bytes for the disk, Expected
// holds the log lines of the repair in order, and Expect looks at the repaired object in memory.
// The two flags are positional in the table of cases, so setting the last one means spelling out
// the one before it.
struct TRepairCase {
    const char* What;
    std::function<void(TDiskImage&)> Damage;
    Lines Expected;
    std::function<void(const TIndexFile&)> Expect;
    // False where verification does not look (stored key lengths and counts).
    bool VerifyRefuses = true;
    // False where only the rebuild of the indexes makes the file sound.
    bool SoundAfterRepair = true;
};

// Declaration order matters: table_ must exist before fields_ fills it, and the number members
// read fields_. Field number 9, used below as a field that does not exist, has to stay free when
// fields are added to the table.
class IndexFileRepair : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }

    // Slots: 0 the default primary index, 1 ByDate (date, hours; not
    // unique), 2 ByName (name), 3 ByDay (date; not unique), 31 full-text on
    // name and notes.
    void CreateSoundFile() {
        TIndexFile file(table_);
        file.EngineFile().Name = path_;
        fixtures::CreateIndexFile(
            file,
            {MakeIndexDesc(table_, "ByDate", {date_, hours_}, false, keycompression::Full),
             MakeIndexDesc(table_, "ByName", {name_}), MakeIndexDesc(table_, "ByDay", {date_}, false)},
            fixtures::AbsenceTextIndex(fields_));
    }
    std::unique_ptr<TIndexFile> Open() {
        auto file = std::make_unique<TIndexFile>(table_);
        file->EngineFile().Name = path_;
        file->OpenFile();
        return file;
    }

    // Takes one case from damage on disk through verification, a dry run and the repair, then
    // writes the result back and checks it from a fresh object. The sound file is created anew at
    // the start, so no damage passes from case to case.
    void Run(const TRepairCase& c) {
        SCOPED_TRACE(c.What);
        CreateSoundFile();
        TDiskImage image = ReadImage(path_);
        c.Damage(image);
        WriteImage(path_, image);

        auto file = Open();
        EXPECT_EQ(RaisedBy([&] { file->VerifyHeader(); }).Code, c.VerifyRefuses ? ZELTRA_HEADERCORRUPT : 0);

        // Verifying only reports what it finds without what a repair would do
        // about it, and changes nothing. Fixing nothing, it goes on to find
        // what later checks make of the damage.
        TTestCursor found;
        EXPECT_FALSE(file->RepairHeader(found, true));
        ASSERT_FALSE(found.Lines.empty());
        // The reported line must be the start of the expected one, which goes on with text such as
        // ", error fixed". Only the first line is compared, as later ones can differ when nothing
        // has been mended in between.
        EXPECT_TRUE(c.Expected.front().starts_with(found.Lines.front())) << found.Lines.front();
        for (int32_t slot = 0; slot < kIndexSlotCount; ++slot)
            EXPECT_EQ(file->GetIndexDesc(slot), image.Slots[slot]);
        EXPECT_FALSE(file->IndexDescsChanged());

        TTestCursor repaired;
        // False again although the damage was fixed: the result tells whether the file was found
        // sound, not whether it is now.
        EXPECT_FALSE(file->RepairHeader(repaired, false));
        EXPECT_EQ(repaired.Lines, c.Expected);
        // Both marks are expected in every case, even where the damage was only to the header, as
        // with the root pages.
        EXPECT_TRUE(file->IndexDescsChanged());
        EXPECT_TRUE(file->HeaderChanged());
        c.Expect(*file);
        for (int32_t slot = 0; slot < kIndexSlotCount; ++slot)
            EXPECT_FALSE(file->GetIndexDesc(slot).RemovalMark());
        // What is left in these cases is a page pointer that the repair keeps, such as root 3 in a
        // file without pages, so the second verification is left out.
        if (!c.SoundAfterRepair) return;

        // Written first, because Open reads from disk. The new object is opened before the
        // assignment releases the old one.
        file->WriteHeader(false);
        file->WriteIndexDescs(false);
        file = Open();
        EXPECT_EQ(RaisedBy([&] { file->VerifyHeader(); }).Code, 0);
        TTestCursor again;
        EXPECT_TRUE(file->RepairHeader(again, false));
        EXPECT_TRUE(again.Lines.empty());
    }

    ostest::TempFolder folder_;
    const std::string path_ = folder_ / "Absences.idx";
    fixtures::TIndexTable table_;
    const fixtures::TAbsenceFields fields_ = fixtures::AddAbsenceFields(table_);
    const int16_t name_ = fields_.Name, date_ = fields_.Date, hours_ = fields_.Hours, notes_ = fields_.Notes;
    const int16_t comment_ = table_.AddField("Comment", fieldtype::String, 1999);
    const int16_t wide_ = table_.AddField("Wide", fieldtype::String, 1349);
};

std::string Name(const TIndexFile& file, int32_t slot) {
    return file.GetIndexDesc(slot).Name().str();
}

// Stops at the first empty position, so a gap hides what follows it: date, 0, hours would give
// only the date. The bound covers a list that is full and has no closing 0.
std::vector<int16_t> FieldNos(const TIndexDescriptor& desc) {
    std::vector<int16_t> fields;
    for (int32_t k = 1; k <= kMaxIndexKeyFields && desc.KeyFieldNo(k) != 0; ++k)
        fields.push_back(desc.KeyFieldNo(k));
    return fields;
}

TEST_F(IndexFileRepair, ASoundFilePassesBothAndRepairOnlyRenewsTheVersion) {
    CreateSoundFile();
    TDiskImage image = ReadImage(path_);
    image.Slots[kTextIndexSlot].SetName("SYS TEXT");  // letter case does not count
    WriteImage(path_, image);
    auto file = Open();
    EXPECT_EQ(RaisedBy([&] { file->VerifyHeader(); }).Code, 0);
    TTestCursor log;
    EXPECT_TRUE(file->RepairHeader(log, false));
    EXPECT_TRUE(log.Lines.empty());
    // The header is marked even though nothing was wrong, since the repair renews the version in
    // it. The other spelling of the name stays as it was.
    EXPECT_TRUE(file->HeaderChanged());
    EXPECT_EQ(Name(*file, kTextIndexSlot), "SYS TEXT");

    // A BLOB key field, which verification refuses, repair takes out of the
    // key as any other field no key may hold: what it leaves opens.
    image.Slots[2].SetKeyFieldNo(1, notes_);
    image.Slots[2].SetKeyLength(9);
    WriteImage(path_, image);
    file = Open();
    EXPECT_EQ(RaisedBy([&] { file->VerifyHeader(); }).Code, ZELTRA_HEADERCORRUPT);
    EXPECT_FALSE(file->RepairHeader(log, false));
    ASSERT_FALSE(log.Lines.empty());
    EXPECT_EQ(log.Lines.front().rfind("Invalid field number " + std::to_string(notes_) + " in index ", 0), 0u)
        << log.Lines.front();
    EXPECT_EQ(RaisedBy([&] { file->VerifyHeader(); }).Code, 0);
}

TEST_F(IndexFileRepair, DamagedDescriptorsAreReportedAndFixed) {
    // A length byte that claims more than the name field holds: the name runs
    // on into the key length (32) and a reserved byte.
    const std::string longName = std::string(60, 'L') + std::string("\x20\x00", 2) + "X";
    const std::vector<TRepairCase> cases = {
        {"a name that does not start as an identifier",
         [](TDiskImage& i) { i.Slots[1].SetName("1Day"); },
         {"Invalid index name for index 1Day, error fixed"},
         [](const TIndexFile& f) { EXPECT_EQ(Name(f, 1), "_1Day"); }},
        {"a name longer than 60 characters",
         [](TDiskImage& i) {
             TIndexDescriptor& desc = i.Slots[2];
             // Bytes 61 and 62 are left as they were, which is why the reported name has a 32 and
             // a 0 between the last L and the X.
             desc.bytes[0] = 63;
             std::fill_n(desc.bytes.begin() + 1, 60, 'L');
             desc.bytes[63] = 'X';
         },
         {"Invalid index name (too long) for index " + longName + ", error fixed"},
         [](const TIndexFile& f) {
             // The name is cut to 60 characters, and the key length right behind it must survive
             // the cut.
             EXPECT_EQ(Name(f, 2), std::string(60, 'L'));
             EXPECT_EQ(f.GetIndexDesc(2).KeyLength(), 32);
         }},
        {"a name that another index has, but for case and blanks",
         [](TDiskImage& i) { i.Slots[2].SetName("BYDATE "); },
         {"Duplicate index name for index ByDate, error fixed"},
         [](const TIndexFile& f) {
             // The earlier slot of the pair is the one renamed, by a leading underscore; the later
             // one keeps its name, blank included.
             EXPECT_EQ(Name(f, 1), "_ByDate");
             EXPECT_EQ(Name(f, 2), "BYDATE ");
         }},
        {"a primary index that is not unique",
         [](TDiskImage& i) { i.Slots[0].SetUnique(false); },
         {"Invalid primary index definition, error fixed"},
         [](const TIndexFile& f) { EXPECT_EQ(f.GetIndexDesc(0), DefaultPrimaryIndexDesc()); }},
        {"a primary index without fields",
         [](TDiskImage& i) {
             // Without a first field the whole descriptor goes back to the default, so the name
             // put here is lost with it.
             i.Slots[0].SetKeyFieldNo(1, 0);
             i.Slots[0].SetName("Lost");
         },
         {"Invalid primary index definition, error fixed"},
         [](const TIndexFile& f) { EXPECT_TRUE(f.HasDefaultPrimaryIndex()); }},
        {"a gap in the field list",
         [&](TDiskImage& i) {
             // The list becomes date, 0, hours. Closing the gap gives back date, hours, which fit
             // the stored count of 2 and key length of 18, so one line is all the repair logs.
             i.Slots[1].SetKeyFieldNo(2, 0);
             i.Slots[1].SetKeyFieldNo(3, hours_);
         },
         {"Invalid field number 0 in index ByDate, error fixed and field removed from index"},
         [&](const TIndexFile& f) {
             EXPECT_EQ(FieldNos(f.GetIndexDesc(1)), (std::vector<int16_t>{date_, hours_}));
         }},
        {"a field the table does not have, leaving no key",
         [](TDiskImage& i) { i.Slots[2].SetKeyFieldNo(1, 9); },
         {"Invalid field number 9 in index ByName, error fixed and field removed from index",
          "Invalid key size of 0 for index ByName, error fixed and index removed",
          "Invalid key field count of 1 for index ByName, error fixed"},
         [](const TIndexFile& f) {
             // One bad field sets off a chain: without field 9 no key is left, so the size is 0
             // and the index goes. Of three secondary indexes two stay, ByDay moves from slot 3 to
             // slot 2, and slot 3 is blank.
             EXPECT_EQ(f.GetSecondaryIndexCount(), 2);
             EXPECT_EQ(Name(f, 2), "ByDay");
             EXPECT_EQ(f.GetIndexDesc(3), TIndexDescriptor{});
         }},
        {"a key length without the RecordID suffix",
         [](TDiskImage& i) { i.Slots[3].SetKeyLength(5); },
         {"Invalid key size of 5 for index ByDay, error fixed"},
         [](const TIndexFile& f) { EXPECT_EQ(f.GetIndexDesc(3).KeyLength(), 9); },
         false},
        {"a key longer than a third of a page",
         [&](TDiskImage& i) {
             // Three keys of 2000 bytes take 6000, more than a page of 4096. An index like this is
             // removed rather than shortened.
             i.Slots[2].SetKeyFieldNo(1, comment_);
             i.Slots[2].SetKeyLength(2000);
         },
         {"Invalid key size of 2000 for index ByName, error fixed and index removed"},
         [](const TIndexFile& f) {
             EXPECT_EQ(f.GetSecondaryIndexCount(), 2);
             EXPECT_EQ(Name(f, 1), "ByDate");
             EXPECT_EQ(Name(f, 2), "ByDay");
         }},
        {"a key that fits three to a page only without its suffix and entry overhead",
         [&](TDiskImage& i) {
             // Three times 1354 is 4062, still under 4096, so comparing bare key lengths with the
             // page size would let this one pass. It sits in the last secondary slot in use, so no
             // other index has to move down.
             i.Slots[3].SetKeyFieldNo(1, wide_);
             i.Slots[3].SetKeyLength(1354);
         },
         {"Invalid key size of 1354 for index ByDay, error fixed and index removed"},
         [](const TIndexFile& f) { EXPECT_EQ(f.GetSecondaryIndexCount(), 2); }},
        {"a key field count that is not the fields listed",
         [](TDiskImage& i) { i.Slots[1].SetKeyFieldCount(5); },
         {"Invalid key field count of 5 for index ByDate, error fixed"},
         [](const TIndexFile& f) { EXPECT_EQ(f.GetIndexDesc(1).KeyFieldCount(), 2); },
         false},
        {"a full-text index defined otherwise",
         [](TDiskImage& i) {
             // Several properties are wrong, yet one line is logged: the definition is put right
             // as a whole, while the two fields listed stay.
             i.Slots[kTextIndexSlot].SetName("Text");
             i.Slots[kTextIndexSlot].SetKeyLength(60);
             i.Slots[kTextIndexSlot].SetCompression(keycompression::DupByte);
             i.Slots[kTextIndexSlot].SetNoKeyStatistics(false);
         },
         {"Invalid index definition for index Text, error fixed"},
         [](const TIndexFile& f) {
             const TIndexDescriptor& text = f.GetIndexDesc(kTextIndexSlot);
             EXPECT_EQ(text.Name().str(), "Sys Text");
             EXPECT_EQ(text.KeyLength(), 68);
             EXPECT_EQ(text.Compression(), keycompression::Full);
             EXPECT_TRUE(text.NoKeyStatistics());
             EXPECT_EQ(text.KeyFieldCount(), 2);
         }},
        {"a full-text field that is not stored",
         [](TDiskImage& i) { i.Slots[kTextIndexSlot].SetKeyFieldNo(1, kRecordIDFieldNo); },
         {"Invalid field number -1 in index Sys Text, error fixed and field removed from index",
          "Invalid key field count of 2 for index Sys Text, error fixed"},
         [&](const TIndexFile& f) {
             // The next field moves up into the place of the one removed. The index stays, with
             // notes as its only field and a count of 1 instead of 2.
             EXPECT_EQ(FieldNos(f.GetIndexDesc(kTextIndexSlot)), std::vector<int16_t>{notes_});
             EXPECT_EQ(f.GetIndexDesc(kTextIndexSlot).KeyFieldCount(), 1);
         }},
        {"root pages beyond the last page",
         [](TDiskImage& i) {
             // The file has no pages, so 3 and 99 lie past its end; a negative number is refused
             // as well. Roots and data roots are reported apart, under the name of the index in
             // that slot.
             i.Header.SetRoot(1, 3);
             i.Header.SetDataRoot(2, 99);
             i.Header.SetRoot(kTextIndexSlot, -1);
         },
         {"Invalid root page pointer for index ByDate, error fixed",
          "Invalid data root page pointer for index ByName, error fixed",
          "Invalid root page pointer for index Sys Text, error fixed"},
         [](const TIndexFile& f) { EXPECT_EQ(f.GetIndexRoot(1), 3); },
         true,
         false},
        {"a free-page head beyond the last page",
         [](TDiskImage& i) { i.Header.SetFreePageHead(5); },
         {"Invalid free index page pointer, error fixed"},
         [](const TIndexFile& f) { EXPECT_EQ(f.GetNextFreePage(), 5); },
         true,
         false},
    };
    for (const TRepairCase& c : cases) Run(c);
}

}  // namespace
}  // namespace zeltra
