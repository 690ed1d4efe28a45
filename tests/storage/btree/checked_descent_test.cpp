// A unique index's check for a new key notes its way down, and the key's
// insertion right after follows it through the pages that are still as the
// check read them; a page changed since is searched again, so the key lands
// where a search puts it whatever happened in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "storage/support/btree_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;

// Every second key of this many: new keys fall between them on every leaf.
constexpr int32_t kKeys = 600;

class CheckedDescent : public ::testing::Test {
protected:
    void SetUp() override {
        cursor_ = fixtures::NewTree(table_, {.Unique = true, .NameSize = 20}, folder_ / "Absences.idx");
        for (int32_t n = 2; n <= kKeys; n += 2) Insert(n);
    }
    Bytes Key(int32_t n) const { return fixtures::NumberedKey(table_, *cursor_, n); }
    void Insert(int32_t n, TCheckedDescent* checked = nullptr) {
        cursor_->InsertKeyIntoTree(Key(n).data(), n, nullptr, checked);
        model_[Key(n)] = n;
    }
    // The tree is whole and holds exactly the keys inserted, in order.
    void ExpectTreeAsInserted() {
        const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor_, *table_.File);
        EXPECT_EQ(check.Error, "");
        std::vector<fixtures::TLeafKey> expected;
        for (const auto& [key, recordNo] : model_) expected.push_back({key, recordNo});
        EXPECT_TRUE(check.Keys == expected);
    }
    int32_t Depth() { return fixtures::CheckTree(*cursor_, *table_.File).Depth; }

    ostest::TempFolder folder_;
    fixtures::TTreeTable table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
    std::map<Bytes, int32_t> model_;
};

// The check notes every level's page with the entry an insertion takes there;
// a key the index holds is found.
TEST_F(CheckedDescent, ACheckNotesTheWayDownToWhereTheKeyGoes) {
    ASSERT_GE(Depth(), 2);
    for (const int32_t n : {1, 301, kKeys + 1}) {
        SCOPED_TRACE(n);
        TCheckedDescent descent;
        EXPECT_FALSE(cursor_->KeyExistsExact(Key(n).data(), descent));
        EXPECT_EQ(descent.Levels, Depth());
        EXPECT_EQ(descent.Page[1], cursor_->GetIndexRoot());
        Insert(n, &descent);
        // The path the insertion took is the one the check noted.
        const TTreePath& path = cursor_->Path();
        ASSERT_EQ(path.Level, descent.Levels);
        for (int32_t level = 2; level <= path.Level; ++level)
            EXPECT_EQ(path.ParentPage[static_cast<std::size_t>(level)],
                      descent.Page[static_cast<std::size_t>(level) - 1]);
        ExpectTreeAsInserted();
    }
    TCheckedDescent descent;
    EXPECT_TRUE(cursor_->KeyExistsExact(Key(300).data(), descent));
}

// While the pages stay as the check read them the insertion takes the noted
// entries without a search of its own: an entry noted otherwise (which only a
// test does) is where the key goes.
TEST_F(CheckedDescent, AnInsertionTakesTheNotedEntriesOfUnchangedPages) {
    TCheckedDescent descent;
    ASSERT_FALSE(cursor_->KeyExistsExact(Key(301).data(), descent));
    const auto leaf = static_cast<std::size_t>(descent.Levels);
    ASSERT_GE(descent.Entry[leaf], 1);
    descent.Entry[leaf] -= 1;
    Insert(301, &descent);
    EXPECT_NE(fixtures::CheckTree(*cursor_, *table_.File).Error, "");
}

// Whatever changed the pages between the check and the insertion (a key
// into the same leaf, before or after it, enough keys to split the leaf or
// to add a level), the key lands where a search puts it.
TEST_F(CheckedDescent, APageChangedSinceTheCheckIsSearchedAgain) {
    const struct {
        const char* What;
        std::function<void(int32_t)> Between;
    } changes[] = {
        {"a key before it on its leaf", [&](int32_t key) { Insert(key - 2); }},
        {"a key after it on its leaf", [&](int32_t key) { Insert(key + 2); }},
        {"its leaf split",
         [&](int32_t key) {
             for (int32_t n = key - 40; n <= key + 40; n += 2)
                 if (n != key) Insert(n);
         }},
        {"a level added",
         [&](int32_t) {
             for (int32_t n = 5001; n <= 9000; ++n) Insert(n);
         }},
    };
    int32_t key = 101;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.What);
        const int32_t depth = Depth();
        TCheckedDescent descent;
        ASSERT_FALSE(cursor_->KeyExistsExact(Key(key).data(), descent));
        change.Between(key);
        Insert(key, &descent);
        ExpectTreeAsInserted();
        if (std::string(change.What) == "a level added") {
            EXPECT_GT(Depth(), depth);
        }
        key += 100;
    }
}

}  // namespace
}  // namespace zeltra
