// Index page allocation, seeks and steps of the cursor, the shape of small
// trees as keys come and go, key violations, and descents against a cache
// that never stops changing.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/core/data_engine.h"
#include "foundation/support/raised_error.h"
#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

// These tests drive a tree cursor directly over one index file, so they can look at pages,
// free-chain links and positions as well as results. A new table and cursor are built for every
// test, with keys made from plain numbers so that order and record number are easy to predict. A
// test inserts or deletes keys, then inspects pinned pages or the cursor's position. Those that
// reshape the tree mostly end with a structural check of the whole tree, and several confirm that
// no page stays pinned.
class IndexSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine is shared by the whole test process, so only the first test to run starts it
        // and later ones find it running.
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        fixtures::MakeTreeTable(table_, {.Unique = true, .NameSize = 20}, folder_ / "Absences.idx", true);
        cursor_ = std::make_unique<fixtures::TTreeCursor>(table_);
        cursor_->LoadIndexInfo(1);
    }
    Bytes Key(int32_t n) const { return fixtures::NumberedKey(table_, *cursor_, n); }
    // The returned pin holds the page until it is reset, reassigned or destroyed. A failed read is
    // reported but does not stop the test, because a fatal assertion cannot be used in a function
    // that returns a value.
    TPagePin Page(int32_t pageNo) {
        TPagePin page(*table_.File);
        EXPECT_TRUE(cursor_->GetIndexPage(pageNo, page));
        return page;
    }
    // Entries a leaf of this index holds before it splits.
    int32_t LeafCapacity() { return (table_.PageSize - 13) / (cursor_->GetKeyLength() + 4); }

    // Members are destroyed in reverse order: the cursor goes before the table it works on, and
    // the table before the folder holding its file. Keep this declaration order.
    ostest::TempFolder folder_;
    fixtures::TTreeTable table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
};

TEST_F(IndexSearch, FreedPagesAreTakenBackLastFirstAndAnEmptyChainAppends) {
    TPagePin first(*table_.File), second(*table_.File);
    cursor_->NewIndexPage(first);
    cursor_->NewIndexPage(second);
    EXPECT_EQ(first.PageNo(), 1);
    EXPECT_EQ(second.PageNo(), 2);
    EXPECT_EQ(cursor_->GetNextFreeIndexPage(), 3);

    // The chain is linked through the next-page field: after both frees the head is page 2, page 2
    // points to page 1, and page 1 ends the chain with 0.
    cursor_->FreeIndexPage(*first);
    EXPECT_EQ(first->GetNextPage(), 0);  // freed into an empty chain
    cursor_->FreeIndexPage(*second);
    EXPECT_EQ(second->GetNextPage(), 1);
    EXPECT_EQ(cursor_->GetNextFreeIndexPage(), 2);
    first.Reset();
    second.Reset();

    TPagePin again(*table_.File);
    cursor_->NewIndexPage(again);
    EXPECT_EQ(again.PageNo(), 2);
    // The same pin is reused, so it moves from page 2 to page 1, which empties the chain.
    cursor_->NewIndexPage(again);
    EXPECT_EQ(again.PageNo(), 1);
    // A page taken from the chain must come back set up for this index with no entries left from
    // its earlier use.
    EXPECT_EQ(again->KeyLength(), cursor_->GetKeyLength());
    EXPECT_EQ(again->GetKeyCount(), 0);
    // With the chain used up, the next free page is again the one after the last page of the file.
    EXPECT_EQ(cursor_->GetNextFreeIndexPage(), 3);
    EXPECT_EQ(table_.File->GetNextFreePage(), 3);
}

// A free-page head that names a page the tree holds (a header written
// without the pages it counted on) is given up, not taken: the page would be
// cleared under its entries. The file then grows instead.
TEST_F(IndexSearch, AFreePageHeadNamingALivePageIsGivenUpNotTaken) {
    const int32_t m = LeafCapacity();
    int32_t keys = 0;
    auto insertUntilASplit = [&] {
        // One call adds m + 1 ascending keys, one more than a leaf holds, so at least one split
        // must ask for a page. The counter lives outside the lambda, so later calls continue with
        // higher keys.
        for (int32_t n = 0; n <= m; ++n, ++keys) cursor_->InsertKey(Key(keys + 1).data(), keys + 1);
    };
    insertUntilASplit();
    for (const char* live : {"the root", "a leaf"}) {
        SCOPED_TRACE(live);
        // Read again in each round, since the inserts of the round before may have changed the
        // root.
        const int32_t root = cursor_->GetIndexRoot();
        const int32_t pageNo = std::string(live) == "the root" ? root : Page(root)->GetEntryPointer(1);
        cursor_->SetIndexFreePageHead(pageNo);
        const int32_t pages = table_.File->GetUnitCount();
        insertUntilASplit();
        const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor_, *table_.File);
        EXPECT_EQ(check.Error, "");
        EXPECT_EQ(static_cast<int32_t>(check.Keys.size()), keys);
        EXPECT_GT(table_.File->GetUnitCount(), pages);
        // The bad head is gone for good: the next free page is one past the end of the file.
        EXPECT_EQ(cursor_->GetNextFreeIndexPage(), table_.File->GetUnitCount() + 1);
        for (const int32_t n : {1, keys / 2, keys}) EXPECT_TRUE(cursor_->FindKeyExact(Key(n).data())) << n;
    }
}

TEST_F(IndexSearch, AnEmptyIndexHasNoRootAndFindsNothing) {
    TPagePin root(*table_.File);
    // Starts as true so that the check below proves the call clears it, rather than leaving it
    // untouched.
    bool retry = true;
    EXPECT_FALSE(cursor_->GetRootPage(root, retry));
    EXPECT_FALSE(retry);
    EXPECT_FALSE(root);
    EXPECT_FALSE(cursor_->FindKeyExact(Key(1).data()));
    EXPECT_FALSE(cursor_->SeekKey(Key(1).data(), true, false));
    EXPECT_TRUE(cursor_->Bof() && cursor_->Eof());
}

TEST_F(IndexSearch, TheFirstKeyMakesALeafRootAndTheLastOneFreesIt) {
    cursor_->InsertKey(Key(1).data(), 1);
    // Kept before the delete, which sets the root to 0, so the freed page can be recognised at the
    // head of the free chain.
    const int32_t root = cursor_->GetIndexRoot();
    EXPECT_EQ(Page(root)->GetPageType(), pagetype::RootLeaf);
    cursor_->DeleteKey(Key(1).data());
    EXPECT_EQ(cursor_->GetIndexRoot(), 0);
    EXPECT_EQ(cursor_->GetNextFreeIndexPage(), root);
    EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));
}

TEST_F(IndexSearch, OneKeyTooManySplitsTheLeafUnderANewRoot) {
    const int32_t m = LeafCapacity();
    for (int32_t n = 1; n <= m; ++n) cursor_->InsertKey(Key(n).data(), n);
    EXPECT_EQ(Page(cursor_->GetIndexRoot())->GetPageType(), pagetype::RootLeaf);
    cursor_->InsertKey(Key(m + 1).data(), m + 1);

    TPagePin root = Page(cursor_->GetIndexRoot());
    ASSERT_EQ(root->GetPageType(), pagetype::RootWithChildren);
    ASSERT_EQ(root->GetKeyCount(), 2);
    // The left leaf takes the extra entry when the total is odd. With m = 34 there are 35 keys: 35
    // - 17 = 18 stay left and 17 go right.
    EXPECT_EQ(root->GetEntryKeyCount(1), m + 1 - (m + 1) / 2);
    EXPECT_EQ(root->GetEntryKeyCount(2), (m + 1) / 2);
    EXPECT_EQ(Page(root->GetEntryPointer(1))->GetPageType(), pagetype::Leaf);
    // A separator equals the lowest key of its child. With m = 34 the second entry must therefore
    // hold key 19.
    EXPECT_EQ(Bytes(root->GetEntryKey(2), root->GetEntryKey(2) + cursor_->GetKeyLength()),
              Key(m + 1 - (m + 1) / 2 + 1));
    root.Reset();
    EXPECT_EQ(fixtures::CheckTree(*cursor_, *table_.File).Error, "");
}

TEST_F(IndexSearch, AKeyBelowAllChangesTheSeparatorsDownTheLeftEdge) {
    // Key 1 is left out so that it can arrive later below every other key. This many keys gives at
    // least two levels of branch pages, so the new low key has to travel up more than one level.
    for (int32_t n = 2; n <= 2000; ++n) cursor_->InsertKey(Key(n).data(), n);
    const fixtures::TTreeCheck before = fixtures::CheckTree(*cursor_, *table_.File);
    ASSERT_GE(before.Depth, 3);
    cursor_->InsertKey(Key(1).data(), 1);
    TPagePin page = Page(cursor_->GetIndexRoot());
    // Follows the first entry from the root down to a leaf. A stale separator on any branch along
    // this path would break the rule that it equals the lowest key beneath it.
    while (!page->IsLeaf()) {
        EXPECT_EQ(Bytes(page->GetEntryKey(1), page->GetEntryKey(1) + cursor_->GetKeyLength()), Key(1));
        page = Page(page->GetEntryPointer(1));
    }
    page.Reset();
    EXPECT_EQ(fixtures::CheckTree(*cursor_, *table_.File).Error, "");
}

TEST_F(IndexSearch, DeletingDownToOneChildHandsTheRootDown) {
    const int32_t m = LeafCapacity();
    for (int32_t n = 1; n <= m + 1; ++n) cursor_->InsertKey(Key(n).data(), n);
    // Empty the second leaf: its entry leaves the root, and the first leaf becomes the root.
    for (int32_t n = m + 1 - (m + 1) / 2 + 1; n <= m + 1; ++n) cursor_->DeleteKey(Key(n).data());
    // With m = 34, keys 19 to 35 have been deleted, leaving 18 keys in the first leaf.
    TPagePin root = Page(cursor_->GetIndexRoot());
    EXPECT_EQ(root->GetPageType(), pagetype::RootLeaf);
    // As a leaf the page was linked to its neighbour; as the root it must have no siblings, or a
    // walk could step into the freed page.
    EXPECT_EQ(root->GetPriorPage(), 0);
    EXPECT_EQ(root->GetNextPage(), 0);
    root.Reset();
    EXPECT_EQ(fixtures::CheckTree(*cursor_, *table_.File).Error, "");
}

TEST_F(IndexSearch, DeletingAMissingKeyRaisesAndChangesNothing) {
    fixtures::FillNumbered(table_, *cursor_, 50);
    const fixtures::TTreeCheck before = fixtures::CheckTree(*cursor_, *table_.File);
    // A key to be deleted is expected to be in the tree, so its absence is raised as index
    // corruption and not returned as a plain "not found".
    EXPECT_EQ(RaisedBy([&] { cursor_->DeleteKey(Key(51).data()); }).Code, ZELTRA_INDEXCORRUPT);
    const fixtures::TTreeCheck after = fixtures::CheckTree(*cursor_, *table_.File);
    EXPECT_EQ(after.Error, "");
    EXPECT_TRUE(after.Keys == before.Keys);
    EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));
}

TEST_F(IndexSearch, AKeyViolationNamesTheIndexOrPrimary) {
    // No duplicate is inserted; the raise is called directly, and its message follows whichever
    // index the cursor has loaded.
    const TRaised secondary = RaisedBy([&] { cursor_->RaiseKeyViolation(); });
    EXPECT_EQ(secondary.Code, ZELTRA_KEYVIOL);
    EXPECT_NE(secondary.Message.find("Duplicate key found in the index 'ByName' of the table 'Absences'"),
              std::string::npos)
        << secondary.Message;
    // This is a copy, so the new name counts only once it is handed to the cursor. The lookup
    // below also shows that index names match without regard to case.
    TIndexDescriptor renamed = table_.File->GetIndexDesc(1);
    renamed.SetName("ByDay");
    cursor_->SetIndexNameAndFields(1, renamed);
    EXPECT_TRUE(cursor_->IndexNameExists("byday"));
    EXPECT_NE(RaisedBy([&] { cursor_->RaiseKeyViolation(); }).Message.find("index 'ByDay'"),
              std::string::npos);
    cursor_->LoadIndexInfo(kPrimaryIndexSlot);
    const TRaised primary = RaisedBy([&] { cursor_->RaiseKeyViolation(); });
    EXPECT_NE(primary.Message.find("Duplicate key found in the index 'Primary' of the table 'Absences'"),
              std::string::npos)
        << primary.Message;
}

TEST_F(IndexSearch, SeeksFindNearestOrLeaveThePositionAlone) {
    for (int32_t n = 10; n <= 2000; n += 10) cursor_->InsertKey(Key(n).data(), n);
    // The keys went straight into the index without any records being added, so the table's counts
    // are set by hand to the 200 entries before positions are worked out.
    table_.ActiveRecords = table_.SlotCount = 200;
    cursor_->UpdateRangePositions();

    EXPECT_TRUE(cursor_->SeekKey(Key(500).data(), false, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 500);
    EXPECT_EQ(cursor_->GetRecordNumber(), 50);
    EXPECT_FALSE(cursor_->SeekKey(Key(505).data(), false, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 500);  // unchanged
    // The result tells whether the exact key was found, not whether the cursor moved. Asking for
    // the nearest key returns false here, yet lands on 510, the next key up.
    EXPECT_FALSE(cursor_->SeekKey(Key(505).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 510);
    EXPECT_EQ(cursor_->GetRecordNumber(), 51);
    EXPECT_FALSE(cursor_->Eof());
    // There is no key above 9999, so the cursor settles on the last one and reports the end.
    EXPECT_FALSE(cursor_->SeekKey(Key(9999).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 2000);
    EXPECT_TRUE(cursor_->Eof());
    EXPECT_TRUE(cursor_->FindKeyOfRecord(Key(700).data(), 700));
    // Both the key and the record number must match; the right key with another record's number is
    // not a hit.
    EXPECT_FALSE(cursor_->FindKeyOfRecord(Key(700).data(), 701));

    cursor_->SetRangeStartKey(Key(300).data());
    cursor_->SetRangeEndKey(Key(400).data());
    cursor_->SetRangeActive();
    // Positions are recalculated after the range is switched on, so record numbers count from its
    // first key: record 300 becomes number 1. Seeks outside the range stop at its nearest end.
    cursor_->UpdateRangePositions();
    EXPECT_FALSE(cursor_->SeekKey(Key(100).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 300);
    EXPECT_EQ(cursor_->GetRecordNumber(), 1);
    EXPECT_FALSE(cursor_->SeekKey(Key(355).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 360);
    EXPECT_FALSE(cursor_->SeekKey(Key(401).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 400);

    TRecordsBitmap marked;
    marked.SetSize(2000);
    // The range 300 to 400 is still active but does not limit this scan, which goes by its own two
    // keys. The start key 995 need not exist: marking begins at 1000.
    cursor_->ScanKeyRange(Key(995).data(), Key(1030).data(), marked);
    EXPECT_EQ(marked.CountSet(), 4);  // both ends included
    EXPECT_TRUE(marked.IsSet(1000) && marked.IsSet(1010) && marked.IsSet(1020) && marked.IsSet(1030));
    EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));
}

TEST_F(IndexSearch, ASeekThatKeepsTheCrackStaysBeforeTheFirstRecord) {
    fixtures::FillNumbered(table_, *cursor_, 100);
    // Position 0 is the crack before the first record, and 101 is the one after the last of 100.
    cursor_->MoveToRecordNumber(0);
    ASSERT_TRUE(cursor_->Bof());
    EXPECT_TRUE(cursor_->SeekKey(Key(1).data(), false, true));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 1);
    // The flag survives only when the seek lands on the record next to the crack. Record 50 is not
    // next to it, so that seek clears the flag.
    EXPECT_TRUE(cursor_->Bof());
    EXPECT_TRUE(cursor_->SeekKey(Key(50).data(), false, true));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 50);
    EXPECT_FALSE(cursor_->Bof());
    cursor_->MoveToRecordNumber(101);
    ASSERT_TRUE(cursor_->Eof());
    EXPECT_TRUE(cursor_->SeekKey(Key(100).data(), false, true));
    EXPECT_TRUE(cursor_->Eof());
}

TEST_F(IndexSearch, ReadAheadCountsRunsOfConsecutiveRecords) {
    fixtures::FillNumbered(table_, *cursor_, 100);
    ASSERT_TRUE(cursor_->SeekKey(Key(1).data(), false, false));
    TPagePin leaf = Page(cursor_->GetIndexRoot());
    while (!leaf->IsLeaf()) leaf = Page(leaf->GetEntryPointer(1));
    const int32_t last = leaf->GetKeyCount();
    // The cases below start from entries as high as 12, so the leaf must hold more than that.
    ASSERT_GT(last, 12);
    // The run stops at the limit asked for, at the page's ends and at the range's bound.
    struct TCase {
        int32_t Max;
        int32_t Entry;
        bool Forward;
        bool InRange;
        int32_t Run;
    };
    // In this first leaf entry n holds record n. Backward from entry 3 the run is 3, 2, 1, and a
    // limit of 0 still counts the starting entry. With the range 4 to 10, forward from 2 gives 2
    // to 10 and backward from 12 gives 12 to 4, nine each: only the bound ahead stops the run.
    const TCase cases[] = {
        {5, 1, true, false, 5},      {5, 3, false, false, 3},         {500, 1, true, false, last},
        {500, last, true, false, 1}, {500, last, false, false, last}, {1, 4, true, false, 1},
        {0, 4, false, false, 1},     {500, 2, true, true, 9},         {500, 12, false, true, 9},
        {4, 2, true, true, 4},
    };
    cursor_->SetRangeStartKey(Key(4).data());
    cursor_->SetRangeEndKey(Key(10).data());
    for (const TCase& test : cases) {
        // The range is switched on and never off again, so cases that use it must come after those
        // that don't.
        if (test.InRange) cursor_->SetRangeActive();
        EXPECT_EQ(cursor_->CountConsecutiveRecords(*leaf, test.Max, test.Entry, test.Forward), test.Run)
            << test.Max << " from " << test.Entry << (test.Forward ? " forward" : " backward");
    }
}

TEST_F(IndexSearch, FilteredRecordsArePassedBy) {
    fixtures::FillNumbered(table_, *cursor_, 300);
    TRecordsBitmap even;
    even.SetSize(300);
    for (int32_t n = 2; n <= 300; n += 2) even.Include(n);
    cursor_->SetFilterBitmap(even);
    // Key 101 is in the index but its record is filtered out, so the seek reports no match and
    // moves on to 102. Skipping three then counts only passing records: 104, 106, 108.
    EXPECT_FALSE(cursor_->SeekKey(Key(101).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 102);
    cursor_->SkipIndexKeys(3);
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 108);
    cursor_->GotoLastIndexPosition();
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 300);
    EXPECT_EQ(cursor_->GetRecordCount(), 150);
}

TEST_F(IndexSearch, ADescentThatNeverFindsAStableCacheGivesUp) {
    fixtures::FillNumbered(table_, *cursor_, 300);
    // Changed pages are written out before the buffers are dropped, so no key is lost and the
    // descent starts with nothing cached.
    table_.File->FlushBuffers(false);
    table_.File->FreeAllBuffers();
    cursor_->ChangedByOthers = true;
    cursor_->ChangeChecks = 0;
    EXPECT_EQ(RaisedBy([&] { cursor_->SeekKey(Key(150).data(), true, false); }).Code, ZELTRA_READLOCK);
    // One check for the first attempt and one for each permitted restart, after which the search
    // gives up with a read-lock error.
    EXPECT_EQ(cursor_->ChangeChecks, kMaxDescentRestarts + 1);
    EXPECT_TRUE(fixtures::NoPagePinned(*table_.File));

    // Once the other writer pauses, the same search succeeds.
    cursor_->ChangedByOthers = false;
    EXPECT_TRUE(cursor_->SeekKey(Key(150).data(), true, false));
    EXPECT_EQ(cursor_->GetCurrentRecordNo(), 150);
}

}  // namespace
}  // namespace zeltra
