// Adding indexes to a table of records: unique indexes over duplicate keys
// (refused with the file byte for byte as before, stopped, or purged when
// asked), key lengths refused, deleting and clearing indexes, rebuilding
// the default primary index, and switching the active index by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/foundation/core/data_engine.h"
#include "engine/foundation/core/error_codes.h"
#include "foundation/support/raised_error.h"
#include "storage/support/filter_table.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::TFilterRow;
using fixtures::TFilterTable;

// Each test starts from a new table with five secondary indexes. Tests note the file's bytes and
// the live records before a build, then check that a refused or failed build leaves both alone and
// that a finished one agrees across table and indexes.
class IndexManagement : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        table_ = std::make_unique<TFilterTable>(path_, fixtures::TFilterTableKind{});
        // Borrowed from table_, which owns it and has to stay alive as long as it is used.
        cursor_ = table_->Cursor.get();
        cursor_->FlushIndexFile();
    }
    // Flushing first brings cached pages into the comparison, so equal bytes mean the index is
    // unchanged, not merely unwritten.
    std::string FileBytes() {
        cursor_->FlushIndexFile();
        return ostest::ReadText(path_);
    }
    TIndexDescriptor UniqueName() const {
        return fixtures::MakeIndexDesc(table_->Table, "UniqueName", {table_->Name});
    }
    // A record whose first byte is 1 is deleted but still in the map, so the map's size could
    // count too many.
    int32_t LiveRecords() const {
        int32_t live = 0;
        for (const auto& [recordNo, record] : table_->Table.Records) live += record[0] == 1 ? 0 : 1;
        return live;
    }
    // The leaf keys of an index, checked whole.
    fixtures::TTreeCheck Tree(uint8_t slot) {
        // The slot stays loaded in the cursor afterwards; what a test wants to know of the
        // cursor's own index has to be asked before.
        cursor_->LoadIndexInfo(slot);
        fixtures::TTreeCheck check = fixtures::CheckTree(*cursor_, *table_->Table.File);
        EXPECT_EQ(check.Error, "");
        return check;
    }
    // Records 1..200 in order, the first of each name kept.
    static std::set<int32_t> FirstOfEachName() {
        std::set<std::optional<std::string>> seen;
        std::set<int32_t> kept;
        for (int32_t n = 1; n <= TFilterTable::kRows; ++n) {
            const TFilterRow row = TFilterTable::Row(n);
            // The order of the two tests counts: a deleted row must not claim its name, or a live
            // row after it would drop out. Rows with no name share the empty optional and so count
            // as equal.
            if (!row.Deleted && seen.insert(row.Name).second) kept.insert(n);
        }
        return kept;
    }

    ostest::TempFolder folder_;
    std::string path_ = folder_ / "People.idx";
    std::unique_ptr<TFilterTable> table_;
    fixtures::TFilterCursor* cursor_ = nullptr;
};

TEST_F(IndexManagement, AUniqueIndexOverDuplicateKeysIsRefusedAndChangesNothing) {
    const std::string before = FileBytes();
    const int32_t live = LiveRecords();
    const TRaised raised = RaisedBy([&] { cursor_->AddSecondaryIndex(UniqueName(), false); });
    EXPECT_EQ(raised.Code, ZELTRA_KEYVIOL);
    EXPECT_NE(raised.Message.find("UniqueName"), std::string::npos) << raised.Message;
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(LiveRecords(), live);
    EXPECT_EQ(table_->Table.File->GetSecondaryIndexCount(), 5);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".ibk"));
}

TEST_F(IndexManagement, ABuildTheDataLostCallbackStopsLeavesFileAndRecords) {
    const std::string before = FileBytes();
    const int32_t live = LiveRecords();
    int32_t asked = 0;
    cursor_->SetDataLostCallback({[&](void*, TDataLoss kind, const std::string& text, bool&, bool& goOn) {
                                      ++asked;
                                      EXPECT_EQ(kind, TDataLoss::KeyViolation);
                                      EXPECT_NE(text.find("UniqueName"), std::string::npos);
                                      goOn = false;
                                  },
                                  nullptr});
    // A refusal from the callback ends the build quietly: the call returns without raising, and a
    // single question shows that it did not go on to the next duplicate.
    cursor_->AddSecondaryIndex(UniqueName(), true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(LiveRecords(), live);
}

TEST_F(IndexManagement, ABuildThatFailsLateRestoresTheFileAndLosesNoRecord) {
    const std::string before = FileBytes();
    const int32_t live = LiveRecords();
    // The last record cannot be read: the build fails after meeting every duplicate.
    const Bytes last = table_->Table.Records.at(TFilterTable::kRows);
    table_->Table.Records.erase(TFilterTable::kRows);
    EXPECT_THROW(cursor_->AddSecondaryIndex(UniqueName(), true), std::out_of_range);
    // Back in place before the checks, since LiveRecords walks this map. The count then shows
    // whether records met as duplicates stayed live.
    table_->Table.Records[TFilterTable::kRows] = last;
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(LiveRecords(), live);
    EXPECT_FALSE(std::filesystem::exists(path_ + ".ibk"));
}

TEST_F(IndexManagement, DuplicatesArePurgedWhenAskedFromTheTableAndEveryIndex) {
    int32_t asked = 0;
    // goOn is left as it came in, so the build goes on, and stopAsking has the remaining
    // duplicates purged without another call.
    cursor_->SetDataLostCallback({[&](void*, TDataLoss, const std::string&, bool& stopAsking, bool&) {
                                      ++asked;
                                      stopAsking = true;
                                  },
                                  nullptr});
    std::vector<int32_t> progress;
    cursor_->SetProgressCallback({[&](void*, int32_t percent) { progress.push_back(percent); }, nullptr});
    cursor_->AddSecondaryIndex(UniqueName(), true);
    EXPECT_EQ(asked, 1);
    // One report for each tenth, in rising order and without repeats, though many records pass
    // between two of them.
    EXPECT_EQ(progress, (std::vector<int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));

    const std::set<int32_t> kept = FirstOfEachName();
    std::set<int32_t> live;
    for (const auto& [recordNo, record] : table_->Table.Records)
        if (record[0] != 1) live.insert(recordNo);
    EXPECT_EQ(live, kept);
    EXPECT_EQ(table_->Table.ActiveRecords, static_cast<int32_t>(kept.size()));
    EXPECT_EQ(table_->Table.File->GetSecondaryIndexCount(), 6);
    // Slot 6 is the new index after the five there were. The primary and two older ones show that
    // purged records also left the indexes that already held them.
    for (uint8_t slot : {uint8_t{0}, TFilterTable::kByNumber, TFilterTable::kByName, uint8_t{6}}) {
        SCOPED_TRACE(int{slot});
        std::set<int32_t> indexed;
        for (const auto& leaf : Tree(slot).Keys) indexed.insert(leaf.RecordNo);
        EXPECT_EQ(indexed, kept);
    }
    EXPECT_FALSE(std::filesystem::exists(path_ + ".ibk"));
}

TEST_F(IndexManagement, AKeyLongerThanAThirdOfAPageIsRefusedNamingTheIndex) {
    const std::string before = FileBytes();
    TIndexDescriptor wide = fixtures::MakeIndexDesc(table_->Table, "Wide", {table_->Notes}, false);
    // One field repeated 25 times makes the key too long without a wider table; key field
    // positions count from 1.
    for (int32_t k = 1; k <= 25; ++k) wide.SetKeyFieldNo(k, table_->Notes);
    wide.SetKeyFieldCount(25);
    const TRaised raised = RaisedBy([&] { cursor_->AddSecondaryIndex(wide, false); });
    EXPECT_EQ(raised.Code, ZELTRA_INVALIDKEY);
    EXPECT_NE(raised.Message.find("'Wide'"), std::string::npos) << raised.Message;
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(IndexManagement, ANonUniqueIndexIsBuiltFromEveryLiveRecord) {
    TIndexDescriptor byNotes =
        fixtures::MakeIndexDesc(table_->Table, "ByNotes", {table_->Notes, table_->Number}, false);
    cursor_->AddSecondaryIndex(byNotes, false);
    EXPECT_EQ(cursor_->ActiveIndex(), kPrimaryIndexSlot);  // the one active before
    EXPECT_TRUE(cursor_->Bof());
    // Tree loads slot 6 into the cursor, so it comes after the checks of where the build left the
    // cursor.
    EXPECT_EQ(static_cast<int32_t>(Tree(6).Keys.size()), LiveRecords());
}

TEST_F(IndexManagement, KeyLayoutScopesNestAndGiveBackTheLayoutBeforeThem) {
    cursor_->SetIndexName("ByName");
    const uint8_t byName = cursor_->ActiveIndex();
    // A secondary slot other than ByName's: with ByName in 1 this is 2, otherwise 1. Three
    // different layouts are then in play, so a wrong one given back shows.
    const uint8_t other = byName == 1 ? 2 : 1;
    const std::string otherName(table_->Table.File->GetIndexDesc(other).Name());
    {
        TStorageCursor::TKeyLayoutScope outer(*cursor_, other);
        EXPECT_EQ(std::string(cursor_->KeyLayout().Name), otherName);
        {
            TStorageCursor::TKeyLayoutScope inner(*cursor_, kPrimaryIndexSlot);
            EXPECT_EQ(cursor_->ActiveIndex(), kPrimaryIndexSlot);
        }
        // The inner scope gives back what it found, which is the outer's slot and not the one
        // active before both.
        EXPECT_EQ(cursor_->ActiveIndex(), other);
        EXPECT_EQ(std::string(cursor_->KeyLayout().Name), otherName);
    }
    EXPECT_EQ(cursor_->ActiveIndex(), byName);
    EXPECT_EQ(std::string(cursor_->KeyLayout().Name), "ByName");
}

TEST_F(IndexManagement, IndexesAreDeletedByTrimmedNameAndSwitchedByExactName) {
    // DeleteIndex ignores case and blanks around a name; SetIndexName ignores case too, but a
    // leading blank makes the name unknown to it.
    cursor_->DeleteIndex(" bynumber  ");
    EXPECT_EQ(table_->Table.File->GetSecondaryIndexCount(), 4);
    EXPECT_EQ(std::string(table_->Table.File->GetIndexDesc(1).Name()), "ByScore");
    EXPECT_EQ(RaisedBy([&] { cursor_->DeleteIndex("ByNumber"); }).Code, ZELTRA_INVALIDINDEXNAME);
    EXPECT_EQ(RaisedBy([&] { cursor_->SetIndexName(" ByName"); }).Code, ZELTRA_INVALIDINDEXNAME);

    cursor_->SetIndexName("byname");
    EXPECT_EQ(std::string(cursor_->KeyLayout().Name), "ByName");
    const Bytes eve = table_->Record({.Name = "Eve"}, 0);
    const Bytes hugo = table_->Record({.Name = "Hugo"}, 0);
    // One key field is compared, so records with just a name filled in serve as bounds. The range
    // gives the next two switches something to keep or lose.
    cursor_->SetRange(false, eve.data(), 1, hugo.data(), 1);
    ASSERT_TRUE(cursor_->FindKey(false, hugo.data(), 1, false, 0, {}));
    const int32_t standing = cursor_->GetCurrentRecordNo();
    cursor_->SetIndexName("BYNAME");  // the active one: nothing happens
    EXPECT_TRUE(cursor_->RangeActive());
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), standing);

    cursor_->SetIndexName("ByScore");  // the range goes, the record stays current
    EXPECT_FALSE(cursor_->RangeActive());
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), standing);
}

TEST_F(IndexManagement, DeletingAllIndexesLeavesTheDefaultPrimaryRebuilt) {
    TIndexDescriptor primary = fixtures::MakeIndexDesc(table_->Table, "", {table_->Number, table_->Name});
    primary.SetUnique(true);
    // (Number, Name) repeats only among a few records: asked to, those go.
    cursor_->AddPrimaryIndex(primary, true);
    EXPECT_FALSE(table_->Table.File->HasDefaultPrimaryIndex());
    // Counted after the new primary index has purged its duplicates, so the rebuild below must
    // keep exactly this many.
    const int32_t live = LiveRecords();
    EXPECT_EQ(static_cast<int32_t>(Tree(kPrimaryIndexSlot).Keys.size()), live);

    cursor_->DeleteAllIndexes();
    EXPECT_EQ(table_->Table.File->GetSecondaryIndexCount(), 0);
    EXPECT_TRUE(table_->Table.File->HasDefaultPrimaryIndex());
    const auto keys = Tree(kPrimaryIndexSlot).Keys;
    // The rebuilt index takes in every live record; dropping the indexes must neither purge a
    // record nor revive one.
    EXPECT_EQ(static_cast<int32_t>(keys.size()), live);
    EXPECT_EQ(table_->Table.ActiveRecords, live);
    // Every page of the dropped indexes went back to the free chain: the file did not grow for the rebuild.
    EXPECT_NE(table_->Table.File->GetNextFreePage(), table_->Table.File->GetUnitCount() + 1);
}

}  // namespace
}  // namespace zeltra
