// The B-tree against a model: long random sequences of insertions and
// deletions, each step checked against a std::multimap ordered by the
// cursor's key comparison and against every invariant of the tree; then the
// file is walked again by another process.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "engine/foundation/core/data_engine.h"
#include "storage/support/btree_fixture.h"
#include "support/helper_process.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using Bytes = std::vector<uint8_t>;
using fixtures::TTreeKind;

// Names that share long prefixes (for duplicate-byte compression), end in
// zeros of different lengths (trailing-byte compression), and mix case and
// accents (a locale's order).
class TNameMaker {
public:
    explicit TNameMaker(uint32_t seed) : random_(seed) {}

    // A stem and a random tail, at most size - 1 bytes together: with size 24, "Eriksson" takes a
    // tail of 0 to 15 letters. size has to exceed the longest stem, 8 bytes, or the unsigned
    // difference passed to Pick is zero or wraps.
    Bytes Next(uint16_t size) {
        static const char* const kStems[] = {"Anders", "\xC5sa",   "apple", "Apple",    "\xC4pple",
                                             "Zebra",  "\xF6sten", "Ostby", "Eriksson", "\xC9mile"};
        std::string name = kStems[Pick(std::size(kStems))];
        const std::size_t tail = Pick(size - name.size());
        static const char kLetters[] = "aAbB\xE5\xC5\xE4\xF6z ";
        for (std::size_t n = 0; n < tail; ++n) name += kLetters[Pick(sizeof(kLetters) - 1)];
        return Bytes(name.begin(), name.end());
    }
    // Draws from 0 to bound - 1; bound must be at least 1, since 0 - 1 wraps to the largest
    // size_t.
    std::size_t Pick(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }
    std::mt19937& Random() { return random_; }

private:
    std::mt19937 random_;
};

Bytes IntegerBytes(int32_t value) {
    Bytes bytes(4);
    rtl::StoreLE<int32_t>(bytes.data(), value);
    return bytes;
}

class BTreeModel : public ::testing::TestWithParam<TTreeKind> {
protected:
    void SetUp() override {
        if (!GetDataEngine().Started()) GetDataEngine().Startup("zeltra.lck");
        fixtures::MakeTreeTable(table_, GetParam(), path_, true);
        cursor_ = std::make_unique<fixtures::TTreeCursor>(table_);
        cursor_->LoadIndexInfo(1);
    }

    // Orders the model by the cursor's own comparison, so descending fields and locale orders hold
    // in both; keys the cursor calls equal are equal to the model too. The cursor has to outlive
    // the model.
    struct TByCursor {
        const fixtures::TTreeCursor* Cursor;
        bool operator()(const Bytes& a, const Bytes& b) const {
            return Cursor->CompareKeys(a.data(), b.data(), Cursor->GetKeyLength()) < 0;
        }
    };

    ostest::TempFolder folder_;
    const std::string path_ = folder_ / "Tree.idx";
    fixtures::TTreeTable table_;
    std::unique_ptr<fixtures::TTreeCursor> cursor_;
};

TEST_P(BTreeModel, EveryStepAgreesWithTheModelAndAnotherProcessReadsTheSameTree) {
    const TTreeKind kind = GetParam();
    std::multimap<Bytes, int32_t, TByCursor> model(TByCursor{cursor_.get()});
    // The seed depends on the kind alone, so a failing step comes back at the same number on the
    // next run.
    TNameMaker names(kind.Compression * 31 + kind.Unique + 7);
    int32_t nextRecord = 0;
    int32_t deepest = 0;
    int32_t refused = 0;

    // Walks the whole tree after a change and compares keys, record numbers and their order with
    // the model. Sizes come first, so a lost key shows as two counts.
    auto checkStep = [&](int32_t step) {
        const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor_, *table_.File);
        ASSERT_EQ(check.Error, "") << "step " << step;
        std::vector<fixtures::TLeafKey> expected;
        for (const auto& [key, recordNo] : model) expected.push_back({key, recordNo});
        ASSERT_EQ(check.Keys.size(), expected.size()) << "step " << step;
        ASSERT_TRUE(check.Keys == expected) << "step " << step;
        deepest = std::max(deepest, check.Depth);
    };

    constexpr int32_t kSteps = 2400;
    for (int32_t step = 0; step < kSteps; ++step) {
        // Grow, shrink to nothing, then grow again.
        const int32_t insertPercent = step < 1000 ? 75 : step < 1700 ? 5 : 65;
        // With no keys left there is nothing to delete, so the step inserts. The first 1000 steps
        // leave roughly 500 keys and the next 700 can take away about 630, enough to empty the
        // tree.
        const bool insert = model.empty() || static_cast<int32_t>(names.Pick(100)) < insertPercent;
        if (kind.Unique && !model.empty() && names.Pick(20) == 0) {
            // A key already present: writers test for it and report the violation.
            const Bytes& present =
                std::next(model.begin(), static_cast<std::ptrdiff_t>(names.Pick(model.size())))->first;
            ASSERT_TRUE(cursor_->KeyExistsExact(present.data()));
            ++refused;
            continue;
        }
        if (insert) {
            const int32_t recordNo = ++nextRecord;
            // Numbers run from -2 to 2: few enough for equal ones to come up often, and on both
            // sides of zero to test the sign.
            const Bytes record = table_.MakeRecord(
                recordNo, {names.Next(kind.NameSize), IntegerBytes(static_cast<int32_t>(names.Pick(5)) - 2)});
            const Bytes key = cursor_->KeyOf(record);
            // Names and numbers can repeat in any kind, yet a non-unique index must still give
            // each record a key of its own; only a unique one may meet an equal key here.
            if (model.count(key) != 0) {
                ASSERT_TRUE(kind.Unique);
                ASSERT_TRUE(cursor_->KeyExistsExact(key.data()));
                continue;
            }
            ASSERT_FALSE(cursor_->KeyExistsExact(key.data()));
            cursor_->InsertKey(key.data(), recordNo);
            model.emplace(key, recordNo);
        } else {
            auto victim = std::next(model.begin(), static_cast<std::ptrdiff_t>(names.Pick(model.size())));
            // The key bytes belong to the model's entry, so it is erased after the tree is done
            // with them.
            cursor_->DeleteKey(victim->first.data());
            model.erase(victim);
        }
        checkStep(step);
        // An ASSERT inside the lambda returns from the lambda only; this ends the test at the
        // first bad step.
        if (HasFatalFailure()) return;
    }
    // The tree shrinks on the way, so the greatest depth of all steps counts; a shallow tree would
    // leave work on inner levels untested.
    EXPECT_GE(deepest, 4);
    if (kind.Unique) {
        EXPECT_GT(refused, 0);
    }

    const fixtures::TTreeCheck check = fixtures::CheckTree(*cursor_, *table_.File);
    // The other process sees just what is on disk, so pages and header are written and the file is
    // closed before it is asked to open it.
    table_.File->FlushBuffers(false);
    table_.File->WriteHeader(false);
    table_.File->CloseFile();
    ostest::HelperProcess other(std::string(HOLVANE_TEST_HELPER_DIR) + "/index_tree_walker");
    ASSERT_EQ(other.Ask("open " + kind.Text() + " " + path_), "ok");
    EXPECT_EQ(other.Ask("walk"), "ok " + std::to_string(model.size()) + " " + std::to_string(check.Depth) +
                                     " " + std::to_string(fixtures::KeysDigest(check.Keys)));
}

constexpr int32_t kEnglish = 0x0409;
constexpr int32_t kSwedish = 0x041D;

INSTANTIATE_TEST_SUITE_P(
    Kinds, BTreeModel,
    ::testing::Values(TTreeKind{.Unique = true, .Compression = keycompression::None},
                      TTreeKind{
                          .Unique = false, .Compression = keycompression::DupByte, .NameDescending = true},
                      TTreeKind{.Unique = true,
                                .Compression = keycompression::TrailByte,
                                .NumberDescending = true,
                                .Locale = kEnglish},
                      TTreeKind{.Unique = false,
                                .Compression = keycompression::Full,
                                .NameDescending = true,
                                .NumberDescending = true,
                                .Locale = kSwedish},
                      TTreeKind{.Unique = false, .Compression = keycompression::None, .Locale = kEnglish}),
    [](const auto& info) {
        // GoogleTest takes letters, digits and underscores here and wants each name once, so the
        // settings that tell the kinds apart all go in.
        const TTreeKind& kind = info.param;
        return std::string(kind.Unique ? "Unique" : "NonUnique") + "Compression" +
               std::to_string(kind.Compression) + (kind.NameDescending ? "NameDown" : "") +
               (kind.NumberDescending ? "NumberDown" : "") + "Locale" + std::to_string(kind.Locale);
    });

}  // namespace
}  // namespace zeltra
