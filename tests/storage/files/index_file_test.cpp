// The index file: its header and 32 descriptor slots on disk, the rules for
// defining, adding and removing indexes, opening checks, encryption, and the
// pages it caches.
#include "engine/storage/files/index_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/values/field_type_codes.h"
#include "engine/storage/files/index_page.h"
#include "engine/storage/tables/data_session.h"
#include "foundation/support/raised_error.h"
#include "storage/support/index_table.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::MakeIndexDesc;

// 512 bytes of header and 32 descriptors of 768 make 25,088; the first page starts right behind
// them.
constexpr std::size_t kNewFileSize = 25'088;

Bytes FileBytes(const std::string& path) {
    const std::string text = ostest::ReadText(path);
    return Bytes(text.begin(), text.end());
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    ostest::WriteText(path, std::string(bytes.begin(), bytes.end()));
}

class IndexFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
    }

    std::unique_ptr<TIndexFile> NewFile(fixtures::TIndexTable& table) const {
        auto file = std::make_unique<TIndexFile>(table);
        file->EngineFile().Name = path_;
        return file;
    }
    // Writes a new file over whatever is at path_ and hands it back open. A test has to close that
    // object before it calls Reopen, because of the exclusive hold on a new file.
    std::unique_ptr<TIndexFile> Create(fixtures::TIndexTable& table,
                                       const std::vector<TIndexDescriptor>& secondaries = {}) {
        auto file = NewFile(table);
        fixtures::CreateIndexFile(*file, secondaries, TextIndex());
        return file;
    }
    std::unique_ptr<TIndexFile> Reopen(fixtures::TIndexTable& table) const {
        auto file = NewFile(table);
        file->OpenFile();
        return file;
    }
    TIndexDescriptor TextIndex() const { return fixtures::AbsenceTextIndex(fields_); }
    // Keys of this index are 18 bytes: 5 for the date, 9 for the hours and 4 that keep equal
    // values apart, as it is not unique.
    TIndexDescriptor ByDate(const std::string& name) const {
        return MakeIndexDesc(table_, name, {date_, hours_}, false, keycompression::Full);
    }

    ostest::TempFolder folder_;
    const std::string path_ = folder_ / "Absences.idx";
    fixtures::TIndexTable table_;
    const fixtures::TAbsenceFields fields_ = fixtures::AddAbsenceFields(table_);
    const int16_t name_ = fields_.Name, date_ = fields_.Date, hours_ = fields_.Hours, notes_ = fields_.Notes;
};

TEST_F(IndexFile, ANewFileIsItsHeaderAndThirtyTwoDescriptors) {
    auto file = Create(table_);
    EXPECT_EQ(FileBytes(path_).size(), kNewFileSize);
    // There are no pages yet. Page numbers start at 1, so that is the next one to hand out.
    // Creation itself has already counted one header write.
    EXPECT_EQ(file->GetUnitCount(), 0);
    EXPECT_EQ(file->GetNextFreePage(), 1);
    EXPECT_EQ(file->GetChangeCount(), 1u);
    file->CloseFile();

    auto reopened = Reopen(table_);
    const TIndexDescriptor& primary = reopened->GetIndexDesc(kPrimaryIndexSlot);
    EXPECT_TRUE(reopened->HasDefaultPrimaryIndex());
    EXPECT_TRUE(primary.Name().empty());
    EXPECT_EQ(primary.KeyLength(), 5);
    EXPECT_EQ(primary.KeyFieldCount(), 1);
    EXPECT_EQ(primary.KeyFieldNo(1), kRecordIDFieldNo);
    EXPECT_TRUE(primary.Unique());
    EXPECT_EQ(reopened->GetIndexDesc(kTextIndexSlot), TextIndex());
    // The primary index has an empty name, so the empty name is in use.
    EXPECT_TRUE(reopened->IndexNameExists(""));
    EXPECT_FALSE(reopened->IndexNameExists("Sys Text"));  // only the primary and secondary indexes count
    EXPECT_EQ(reopened->CopyHeader().Version(), kCurrentTableVersion);
}

TEST_F(IndexFile, DefiningIndexesKeepsToTheLimits) {
    auto file = Create(table_, {ByDate("ByDate")});
    TIndexDescriptor tooManyFields = ByDate("Wide");
    // Only the count is raised; the list still names two fields. The count alone must be enough
    // for the refusal.
    tooManyFields.SetKeyFieldCount(129);
    TIndexDescriptor onMemo = MakeIndexDesc(table_, "ByNotes", {notes_});
    struct TCase {
        const char* What;
        std::function<void()> Action;
        uint16_t Code;
        const char* IndexName;
        const char* FieldName;
    };
    const std::vector<TCase> cases = {
        {"a name in use, case and blanks aside", [&] { file->AddSecondaryIndexDesc(ByDate("BYDATE ")); },
         ZELTRA_INDEXEXISTS, "BYDATE ", ""},
        {"a name that starts with a blank", [&] { file->AddSecondaryIndexDesc(ByDate(" Other")); },
         ZELTRA_INVALIDINDEXNAME, " Other", ""},
        {"no name", [&] { file->AddSecondaryIndexDesc(ByDate("")); }, ZELTRA_INDEXNAMEREQUIRED, "", ""},
        {"a name that is no identifier", [&] { file->AddSecondaryIndexDesc(ByDate("2nd")); },
         ZELTRA_INVALIDINDEXNAME, "2nd", ""},
        {"more than 128 fields", [&] { file->AddSecondaryIndexDesc(tooManyFields); }, ZELTRA_INDEXLIMIT,
         "Wide", ""},
        {"a BLOB field", [&] { file->AddSecondaryIndexDesc(onMemo); }, ZELTRA_SEARCHCOLREQD, "ByNotes",
         "Notes"},
        {"a primary BLOB field", [&] { file->SetPrimaryIndexDesc(onMemo); }, ZELTRA_SEARCHCOLREQD, "ByNotes",
         "Notes"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Caught here rather than through RaisedBy because the names carried by the error are
        // compared too. An exception of another type would go on to the test framework.
        try {
            c.Action();
            ADD_FAILURE() << "nothing raised";
        } catch (const EZELTRAEngineError& e) {
            EXPECT_EQ(e.ErrorCode, c.Code);
            EXPECT_EQ(e.TableName, "Absences");
            EXPECT_EQ(e.DatabaseName, "Holvane");
            EXPECT_EQ(e.IndexName, c.IndexName);
            EXPECT_EQ(e.FieldName, c.FieldName);
        }
    }
    // A refused definition must leave no trace: the index made at the start is still the only one.
    EXPECT_EQ(file->GetSecondaryIndexCount(), 1);

    // The primary index has slot 0 and the full-text index slot 31, which leaves 1 to 30. ByDate
    // holds slot 1, so n runs from 2 to 30 and the next one, Idx31, is one too many.
    for (int32_t n = 2; n <= kMaxSecondaryIndexes; ++n)
        file->AddSecondaryIndexDesc(ByDate("Idx" + std::to_string(n)));
    EXPECT_EQ(RaisedBy([&] { file->AddSecondaryIndexDesc(ByDate("Idx31")); }).Code, ZELTRA_INDEXLIMIT);
    EXPECT_EQ(file->GetSecondaryIndexCount(), kMaxSecondaryIndexes);
}

TEST_F(IndexFile, APrimaryIndexIsDefinedOnceUntilItIsDeleted) {
    auto file = Create(table_);
    // Both the name and the missing uniqueness are overridden: a primary index has no name and is
    // unique.
    const TIndexDescriptor byName = MakeIndexDesc(table_, "ignored", {name_}, false);
    // A root other than 0 shows that defining the index clears it; the 9 set further down does the
    // same for the deletion.
    file->SetIndexRoot(kPrimaryIndexSlot, 4);
    file->SetPrimaryIndexDesc(byName);
    const TIndexDescriptor& primary = file->GetIndexDesc(kPrimaryIndexSlot);
    EXPECT_TRUE(primary.Name().empty());
    EXPECT_TRUE(primary.Unique());
    EXPECT_EQ(primary.KeyFieldNo(1), name_);
    EXPECT_EQ(file->GetIndexRoot(kPrimaryIndexSlot), 0);
    EXPECT_EQ(RaisedBy([&] { file->SetPrimaryIndexDesc(byName); }).Code, ZELTRA_PRIMARYKEYREDEFINE);

    file->SetIndexRoot(kPrimaryIndexSlot, 9);
    // The primary slot goes back to the default even with false, whereas a secondary index keeps
    // its descriptor then.
    file->DeleteIndexDesc(kPrimaryIndexSlot, false);
    EXPECT_EQ(file->GetIndexDesc(kPrimaryIndexSlot), DefaultPrimaryIndexDesc());
    EXPECT_EQ(file->GetIndexRoot(kPrimaryIndexSlot), 0);
    file->SetPrimaryIndexDesc(byName);
    EXPECT_FALSE(file->HasDefaultPrimaryIndex());
}

TEST_F(IndexFile, RemovingASecondaryIndexMovesTheLaterOnesDown) {
    auto file = Create(table_, {ByDate("A"), ByDate("B"), ByDate("C"), ByDate("D")});
    // Roots become 11 to 14 and data roots 21 to 24, so the number tells which index it came with.
    for (int32_t slot = 1; slot <= 4; ++slot) {
        file->SetIndexRoot(slot, 10 + slot);
        file->SetIndexDataRoot(slot, 20 + slot);
    }
    // Taking out B moves C and D down together with their roots: 11, 13, 14, and 10 more for the
    // data roots. Slot 4, left over, is blank.
    file->DeleteIndexDesc(2, true);
    EXPECT_EQ(file->GetSecondaryIndexCount(), 3);
    const std::vector<std::string> names = {"A", "C", "D"};
    const std::vector<int32_t> roots = {11, 13, 14};
    for (int32_t slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(file->GetIndexDesc(slot).Name().str(), names[slot - 1]);
        EXPECT_EQ(file->GetIndexRoot(slot), roots[slot - 1]);
        EXPECT_EQ(file->GetIndexDataRoot(slot), roots[slot - 1] + 10);
    }
    EXPECT_EQ(file->GetIndexDesc(4), TIndexDescriptor{});
    EXPECT_EQ(file->GetIndexRoot(4), 0);

    // Without removal the index only becomes empty.
    file->DeleteIndexDesc(3, false);
    EXPECT_EQ(file->GetIndexDesc(3).Name().str(), "D");
    EXPECT_EQ(file->GetIndexRoot(3), 0);
    // Only the root is cleared; the data root D brought along, 20 + 4, is still there.
    EXPECT_EQ(file->GetIndexDataRoot(3), 24);
}

TEST_F(IndexFile, AnotherProcessReadsTheDescriptorsAndRootsAsWritten) {
    auto file = Create(table_, {ByDate("First"), MakeIndexDesc(table_, "Second", {name_}), ByDate("Third")});
    for (int32_t slot = 1; slot <= 3; ++slot) file->SetIndexRoot(slot, slot);
    file->SetIndexDataRoot(kTextIndexSlot, 7);
    // The three indexes are written before the second is removed, so slot 3 has real content on
    // disk that the next write must blank.
    file->WriteHeader(false);
    file->WriteIndexDescs(false);
    file->DeleteIndexDesc(2, true);
    file->WriteHeader(false);
    file->WriteIndexDescs(false);
    file->CloseFile();

    // The slot that fell out of use reads as zero bytes on disk, as if never used.
    const Bytes bytes = FileBytes(path_);
    // Slots 0 to 2 are in use, so the zeros run from 512 + 3 * 768 = 2816 up to slot 31 at 24,320.
    const std::size_t unusedStart = TIndexFile::kDescriptorsOffset + 3 * TIndexDescriptor::kSize;
    const std::size_t textStart = TIndexFile::kDescriptorsOffset + kTextIndexSlot * TIndexDescriptor::kSize;
    EXPECT_TRUE(std::all_of(bytes.begin() + unusedStart, bytes.begin() + textStart,
                            [](uint8_t b) { return b == 0; }));

    ostest::HelperProcess reader(std::string(HOLVANE_TEST_HELPER_DIR) + "/index_file_reader");
    ASSERT_EQ(reader.Ask("open 4096 " + path_), "ok");
    EXPECT_EQ(reader.Ask("count"), "ok 2");
    // The reply gives key length, uniqueness and the field numbers, then the name after the bar,
    // which is empty for the primary index.
    EXPECT_EQ(reader.Ask("desc 0"), "ok 5 1 -1,|");
    EXPECT_EQ(reader.Ask("desc 1"), "ok 18 0 2,3,|First");
    EXPECT_EQ(reader.Ask("desc 2"), "ok 18 0 2,3,|Third");
    EXPECT_EQ(reader.Ask("desc 3"), "ok 0 0 |");
    EXPECT_EQ(reader.Ask("desc 31"), "ok 68 0 1,4,|Sys Text");
    EXPECT_EQ(reader.Ask("root 1"), "ok 1 0");
    // Third kept its root 3 when it moved to slot 2. The reply gives the root first and the data
    // root second, as the 7 of slot 31 shows.
    EXPECT_EQ(reader.Ask("root 2"), "ok 3 0");
    EXPECT_EQ(reader.Ask("root 3"), "ok 0 0");
    EXPECT_EQ(reader.Ask("root 31"), "ok 0 7");
    EXPECT_EQ(reader.Ask("free"), "ok 1 0");
}

TEST_F(IndexFile, AnEncryptedFileShowsNeitherHeaderNorDescriptorsInClear) {
    TDataSession& session = *GetDataEngine().CreateSession();
    TDataPassword password(session);
    password.SetPassword("Holiday2024");
    fixtures::TIndexTable encrypted = table_;
    encrypted.Password = &password;

    Create(table_, {ByDate("ByDate")})->CloseFile();
    const Bytes plain = FileBytes(path_);
    Create(encrypted, {ByDate("ByDate")})->CloseFile();
    const Bytes secret = FileBytes(path_);

    ASSERT_EQ(secret.size(), plain.size());
    EXPECT_EQ(plain[8], kCurrentTableVersion);
    // Byte 8 is the version and the 16 behind it the signature digest. The range compared next is
    // the first descriptor slot.
    EXPECT_FALSE(std::equal(plain.begin() + 8, plain.begin() + 25, secret.begin() + 8));
    EXPECT_FALSE(std::equal(plain.begin() + 512, plain.begin() + 1280, secret.begin() + 512));

    auto reopened = Reopen(encrypted);
    EXPECT_EQ(reopened->GetIndexDesc(1), ByDate("ByDate"));
    EXPECT_EQ(reopened->GetIndexDesc(kTextIndexSlot), TextIndex());
    reopened->CloseFile();

    // Read with another password, the version and digest are noise.
    TDataPassword other(session);
    other.SetPassword("holiday2024");
    encrypted.Password = &other;
    // A version byte turned to noise may fall below the current version, which reads as too old;
    // otherwise the signature check refuses the file. Which of the two it is depends on the noise.
    const uint16_t code = RaisedBy([&] { Reopen(encrypted); }).Code;
    EXPECT_TRUE(code == ZELTRA_OLDVERSION || code == ZELTRA_BADSIGNATURE) << code;
    GetDataEngine().FreeSession(&session);
}

TEST_F(IndexFile, OpeningRefusesFilesItCannotTrust) {
    Create(table_, {ByDate("ByDate")})->CloseFile();
    const Bytes sound = FileBytes(path_);
    struct TCase {
        const char* What;
        std::function<void(Bytes&, fixtures::TIndexTable&)> Damage;
        uint16_t Code;
    };
    // Byte 8 is 6 in a sound file: 5 is older, 7 newer. Byte 9 starts the digest, and byte 33
    // holds the number of secondary indexes, of which 30 are allowed. A cut at 20,000 falls in
    // slot 25, one at 100 in the header.
    const std::vector<TCase> cases = {
        {"an older format", [](Bytes& b, auto&) { b[8] = 5; }, ZELTRA_OLDVERSION},
        {"a newer format", [](Bytes& b, auto&) { b[8] = 7; }, ZELTRA_BADSIGNATURE},
        {"another engine's signature", [](Bytes& b, auto&) { b[9] ^= 1; }, ZELTRA_BADSIGNATURE},
        {"31 secondary indexes", [](Bytes& b, auto&) { b[33] = 31; }, ZELTRA_HEADERCORRUPT},
        {"a page size no table has", [](Bytes&, auto& t) { t.PageSize = 512; }, ZELTRA_HEADERCORRUPT},
        {"a file cut inside its descriptors", [](Bytes& b, auto&) { b.resize(20'000); }, ZELTRA_READERR},
        {"a file cut inside its header", [](Bytes& b, auto&) { b.resize(100); }, ZELTRA_READERR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes damaged = sound;
        fixtures::TIndexTable table = table_;
        c.Damage(damaged, table);
        WriteFileBytes(path_, damaged);
        EXPECT_EQ(RaisedBy([&] { Reopen(table); }).Code, c.Code);
    }

    // A file made under the default signature opens under any other.
    GetDataEngine().SetEngineSignature("Holvane signature");
    WriteFileBytes(path_, sound);
    EXPECT_EQ(RaisedBy([&] { Reopen(table_); }).Code, 0);
    // A file made now carries the signature in force, so it is refused once the default is back.
    Create(table_)->CloseFile();
    // The engine is shared by the tests of this program and SetUp does not reset the signature, so
    // it has to be put back.
    GetDataEngine().SetEngineSignature(kDefaultEngineSignature);
    EXPECT_EQ(RaisedBy([&] { Reopen(table_); }).Code, ZELTRA_BADSIGNATURE);
}

TEST_F(IndexFile, TheChangeCounterTellsAnotherReaderThatTheHeaderWasWritten) {
    Create(table_)->CloseFile();  // a new file is held exclusively until closed
    auto writer = Reopen(table_);
    auto reader = Reopen(table_);
    EXPECT_FALSE(writer->WriteHeader(false));
    writer->SetIndexRoot(3, 0);  // unchanged: nothing to write
    EXPECT_FALSE(writer->WriteHeader(false));
    EXPECT_FALSE(reader->RefreshHeader());

    // The head is 0 already; setting the same value does not count as a change.
    writer->SetFreePageHead(0);
    EXPECT_FALSE(writer->HeaderChanged());
    writer->SetIndexRoot(3, 1);
    EXPECT_TRUE(writer->HeaderChanged());
    EXPECT_TRUE(writer->WriteHeader(false));
    EXPECT_EQ(writer->GetChangeCount(), 2u);
    EXPECT_FALSE(writer->HeaderChanged());
    EXPECT_TRUE(table_.ChangedFlag);
    // The reader holds count 1 and finds 2 on disk, so it takes over the header and with it the
    // new root.
    EXPECT_TRUE(reader->RefreshHeader());
    EXPECT_EQ(reader->GetIndexRoot(3), 1);

    // Marking raises the count by itself, from 2 to 3, and the write that follows raises it again
    // to 4.
    writer->MarkHeaderChanged();
    EXPECT_EQ(writer->GetChangeCount(), 3u);
    writer->WriteHeader(false);
    EXPECT_EQ(writer->GetChangeCount(), 4u);
}

TEST_F(IndexFile, PagesGoThroughTheCacheAndReadBackAfterReopening) {
    fixtures::TIndexTable tables[2] = {table_, table_};
    TDataSession& session = *GetDataEngine().CreateSession();
    TDataPassword password(session);
    password.SetPassword("secret");
    tables[1].Password = &password;
    Bytes pageOnDisk[2];
    for (int32_t variant = 0; variant < 2; ++variant) {
        auto file = Create(tables[variant], {ByDate("ByDate")});
        EXPECT_FALSE(file->IsValidPage(1));
        TBuffer* buffer = nullptr;
        // Page 1 does not exist yet; asking for it adds it to the file.
        ASSERT_TRUE(file->GetBuffer(nullptr, 1, 1, false, TReadDirection::None, buffer));
        auto& page = static_cast<TPage&>(*buffer);
        page.SetPageType(pagetype::RootLeaf);
        Bytes key{0x01, 0x80, 0x01, 0x02, 0x03, 0x01, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 7};
        for (int32_t n = 1; n <= 3; ++n) {
            // Date and hours are equal in the three keys. Only the last of the 4 closing bytes
            // differs, which is enough to order them in an index that is not unique.
            key.back() = static_cast<uint8_t>(n);
            int32_t position = n - 1;
            page.InsertEntry(key.data(), position, n, 0);
        }
        file->SetIndexRoot(1, 1);
        file->ReleaseBuffer(buffer);
        EXPECT_TRUE(file->IsValidPage(1));
        EXPECT_TRUE(file->FlushBuffers(false));
        file->WriteHeader(false);
        file->CloseFile();
        const Bytes bytes = FileBytes(path_);
        ASSERT_EQ(bytes.size(), kNewFileSize + 4096);
        pageOnDisk[variant].assign(bytes.begin() + kNewFileSize, bytes.end());

        auto reopened = Reopen(tables[variant]);
        // The page is found through the root read from disk, so the header written above is tested
        // along with the page.
        ASSERT_TRUE(
            reopened->GetBuffer(nullptr, 1, reopened->GetIndexRoot(1), false, TReadDirection::None, buffer));
        const auto& read = static_cast<const TPage&>(*buffer);
        ASSERT_EQ(read.GetKeyCount(), 3);
        EXPECT_EQ(read.GetEntryPointer(3), 3);
        // key still ends in 3 from the last turn of the loop, so it is the key of entry 3.
        EXPECT_EQ(Bytes(read.GetEntryKey(3), read.GetEntryKey(3) + key.size()), key);
        reopened->ReleaseBuffer(buffer);
    }
    EXPECT_NE(pageOnDisk[0], pageOnDisk[1]);
    GetDataEngine().FreeSession(&session);
}

TEST_F(IndexFile, ADamagedPageOnDiskIsRefusedAndNotCached) {
    auto file = Create(table_, {ByDate("ByDate")});
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 1, 1, false, TReadDirection::None, buffer));
    auto& page = static_cast<TPage&>(*buffer);
    page.SetPageType(pagetype::RootLeaf);
    int32_t position = 0;
    page.InsertEntry(Bytes(18, 1).data(), position, 0, 0);
    file->ReleaseBuffer(buffer);
    file->FlushBuffers(false);
    file->WriteHeader(false);
    file->CloseFile();

    Bytes bytes = FileBytes(path_);
    bytes[kNewFileSize + 13] = 19;  // the first key's duplicate count is ignored; its trailing count is not
    // 19 is one more than the 18 bytes of the key, a count no entry of this index can have.
    bytes[kNewFileSize + 14] = 19;
    WriteFileBytes(path_, bytes);
    auto reopened = Reopen(table_);
    EXPECT_EQ(RaisedBy([&] { reopened->GetBuffer(nullptr, 1, 1, false, TReadDirection::None, buffer); }).Code,
              ZELTRA_INDEXCORRUPT);
    // The failed read must leave nothing in the cache, or the next request could get the damaged
    // page without a check.
    EXPECT_FALSE(reopened->IsCached(1));
    EXPECT_EQ(RaisedBy([&] { reopened->GetBuffer(nullptr, 1, 0, false, TReadDirection::None, buffer); }).Code,
              ZELTRA_INDEXCORRUPT);
}

TEST_F(IndexFile, EmptyingKeepsTheDescriptorsAndForgetsThePages) {
    auto file = Create(table_, {ByDate("ByDate")});
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 1, 1, false, TReadDirection::None, buffer));
    file->ReleaseBuffer(buffer);
    file->FlushBuffers(false);
    // The root and the free-page head both point at page 1, which is about to go; after emptying,
    // neither may still do so.
    file->SetIndexRoot(1, 1);
    file->SetFreePageHead(1);
    file->WriteHeader(false);

    file->EmptyFile();
    // The buffers are dropped after emptying, so that page 1 is not left in the cache of a file
    // without pages.
    file->FreeAllBuffers();
    EXPECT_EQ(FileBytes(path_).size(), kNewFileSize);
    EXPECT_EQ(file->GetUnitCount(), 0);
    EXPECT_EQ(file->GetIndexRoot(1), 0);
    EXPECT_EQ(file->GetNextFreePage(), 1);
    // Emptying sets the count to 0, unlike creation, which ends at 1; the next header write brings
    // it to 1.
    EXPECT_EQ(file->GetChangeCount(), 0u);
    EXPECT_EQ(file->GetIndexDesc(1), ByDate("ByDate"));
    file->WriteHeader(false);
    EXPECT_EQ(file->GetChangeCount(), 1u);
}

}  // namespace
}  // namespace zeltra
