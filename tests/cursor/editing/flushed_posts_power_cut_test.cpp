// Posts outside a transaction, each followed by FlushOSBuffers as the
// program follows its posts, cut by a power cut whose disk kept any part of
// the writes no flush covered (a few fixed choices of the parts kept): the
// table opens without repair and holds every post flushed before the cut,
// whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cursor/support/crash_steps.h"
#include "cursor/support/editing_fixture.h"
#include "engine/foundation/core/data_engine.h"
#include "faults/fault_file_system.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

namespace fs = std::filesystem;
using cursortest::TImage;

constexpr int16_t kNotes = 4;

using TPost = std::function<void(TDataCursor&)>;

TPost SetDays(std::string name, int32_t days) {
    return [=](TDataCursor& cursor) {
        TImage image = cursortest::PositionOn(cursor, name);
        cursor.GetCurrentRecord(image.data(), true);
        image.SetInt("Days", days);
        cursor.ModifyRecord(image.data(), {});
    };
}

TPost SetNotes(std::string name, std::string notes) {
    return [=](TDataCursor& cursor) {
        TImage image = cursortest::PositionOn(cursor, name);
        cursor.GetCurrentRecord(image.data(), true);
        cursor.OpenBlob(kNotes, image.bytes(), {.Mode = TBlobMode::ReadWrite});
        cursor.PutBlob(kNotes, image.bytes(), true, 0,
                       {reinterpret_cast<const uint8_t*>(notes.data()), notes.size()});
        cursor.ModifyRecord(image.data(), {});
    };
}

TPost Insert(std::string name, int32_t days) {
    return [=](TDataCursor& cursor) { cursortest::AppendAbsence(cursor, name, days); };
}

// Each row as "name days notes", the notes as their length and, when they
// are one letter repeated, that letter ('?' otherwise).
std::string Rows(TDataCursor& reader) {
    std::string rows;
    TImage image(reader);
    reader.SetToBegin();
    while (reader.GetNextRecord(image.data()) == 0) {
        std::string notes(static_cast<std::size_t>(reader.OpenBlob(kNotes, image.bytes(), {})), '\0');
        reader.GetBlob(kNotes, image.bytes(), true, 0,
                       {reinterpret_cast<uint8_t*>(notes.data()), notes.size()});
        reader.FreeAllBlobs(TBlobsToFree::All);
        const bool oneLetter = std::ranges::all_of(notes, [&](char c) { return c == notes.front(); });
        rows += image.Text("Name") + " " + std::to_string(image.Int("Days")) + " " +
                std::to_string(notes.size()) +
                (notes.empty() ? ""
                 : oneLetter   ? notes.substr(0, 1)
                               : "?") +
                "\n";
    }
    return rows;
}

// A BLOB cache of a few blocks while it lasts: a long memo fills it in the
// middle of its post.
class TSmallBlobCache {
public:
    TSmallBlobCache() : kept_(std::exchange(GetDataEngine().MaxTableBlobBufferSize, 4096)) {}
    ~TSmallBlobCache() { GetDataEngine().MaxTableBlobBufferSize = kept_; }
    TSmallBlobCache(const TSmallBlobCache&) = delete;
    TSmallBlobCache& operator=(const TSmallBlobCache&) = delete;

private:
    int32_t kept_;
};

class FlushedPostsPowerCut : public ::testing::Test {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        fs::create_directory(Made());
        cursortest::TDatabase database(Made());
        TTableDesign design = cursortest::AbsenceDesign();
        database.NewCursor("Absence", true)->CreateTable(design, false);
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        cursor->OpenCursor();
        for (const auto& [name, days] : {std::pair{"Adams", 1}, {"Baker", 2}}) Insert(name, days)(*cursor);
        SetNotes("Adams", std::string(600, 'a'))(*cursor);
        cursor->CloseCursor();
    }
    std::string Made() const { return folder_.Path() + "/made"; }
    std::string Live() const { return folder_.Path() + "/live"; }

    // The rows after each first few of posts, from none to all.
    std::vector<std::string> States(const std::vector<TPost>& posts) {
        fs::remove_all(Live());
        fs::copy(Made(), Live());
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        cursor->OpenCursor();
        std::vector<std::string> states{Rows(*cursor)};
        for (const TPost& post : posts) {
            post(*cursor);
            states.push_back(Rows(*cursor));
        }
        return states;
    }

    struct TRun {
        std::size_t Flushed = 0;  // posts whose FlushOSBuffers returned
        bool Cut = false;         // the machine went down before the posts ended
        std::size_t Syncs = 0;    // made by the posts and their FlushOSBuffers
    };
    // From the table as made, each post followed by FlushOSBuffers, the
    // machine going down at step of them (after the last: none), and a power
    // cut that keeps what seed chooses. Before them, when flushedBefore, the
    // table was flushed once, as after the program's earlier posts.
    TRun PostAndFlushUntilPowerCut(const std::vector<TPost>& posts, uint32_t step, uint32_t seed,
                                   bool flushedBefore) {
        fs::remove_all(Live());
        fs::copy(Made(), Live());
        TRun run;
        // Only the run goes through the fault layer: what it undoes is this run's.
        const faults::TFileSystemScope scope(faults_);
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> cursor = database.NewCursor("Absence");
        cursor->OpenCursor();
        if (flushedBefore) cursor->FlushOSBuffers();
        faults_.Arm(cursortest::MachineDownAtDiskChange(), step);
        try {
            for (const TPost& post : posts) {
                post(*cursor);
                cursor->FlushOSBuffers();
                ++run.Flushed;
            }
        } catch (const std::exception&) {
        }
        run.Cut = faults_.Fired();
        run.Syncs = faults_.FlushesMade().size();
        faults_.CrashKeepingSectors(seed);
        // The process goes with the machine: nothing of its close reaches the disk.
        faults_.Arm(cursortest::MachineDown(), 1);
        try {
            cursor->CloseCursor(true);
        } catch (const std::exception&) {
        }
        return run;
    }

    // After the power cut: the table opens and verifies without repair and
    // holds one of states, at least the first flushed posts.
    void CheckAfterPowerCut(const std::vector<std::string>& states, std::size_t flushed) {
        cursortest::TDatabase database(Live());
        std::unique_ptr<TDataCursor> checker = database.NewCursor("Absence", true);
        EXPECT_TRUE(checker->RepairTable(true, false, false, false, false, false));
        std::unique_ptr<TDataCursor> reader = database.NewCursor("Absence");
        ASSERT_NO_THROW(reader->OpenCursor());
        const std::string rows = Rows(*reader);
        const auto found = std::ranges::find(states, rows);
        EXPECT_TRUE(found != states.end() && found - states.begin() >= static_cast<std::ptrdiff_t>(flushed))
            << flushed << " posts flushed, found:\n"
            << rows;
    }

    ostest::TempFolder folder_;
    faults::TFaultFileSystem faults_;
};

struct TPostsCase {
    const char* Name;
    std::vector<TPost> Posts;
};

const std::vector<TPostsCase>& PostsCases() {
    static const std::vector<TPostsCase> cases = {
        {"one post", {SetDays("Adams", 9)}},
        {"two posts", {SetDays("Adams", 9), Insert("Clark", 3)}},
        {"a long memo changed through a full cache", {SetNotes("Adams", std::string(3000, 'n'))}},
    };
    return cases;
}

// Once FlushOSBuffers returned, the posts before it survive a power cut
// whole: the journal of a post does not come back to undo it, nor the first
// of two posts to be put back over the second.
TEST_F(FlushedPostsPowerCut, PostsFlushedBeforeAPowerCutAreAllThere) {
    const TSmallBlobCache cache;
    for (const TPostsCase& test : PostsCases()) {
        SCOPED_TRACE(test.Name);
        const std::vector<std::string> states = States(test.Posts);
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            const TRun run = PostAndFlushUntilPowerCut(test.Posts, UINT32_MAX, seed, false);
            faults_.Disarm();
            ASSERT_EQ(run.Flushed, test.Posts.size());
            CheckAfterPowerCut(states, run.Flushed);
        }
    }
}

// The program's posts: a field no index holds written (a row's lock holder,
// a counter's next key) and a memo changed, each followed by FlushOSBuffers
// on a table flushed before, as after the program's earlier posts. A power
// cut at each step finds each post wholly done or not at all, every post
// flushed before the cut done, and the table needing no repair; and the
// posts and their FlushOSBuffers make no more syncs than FlushOSBuffers
// alone made for them: one for each of the table's files.
TEST_F(FlushedPostsPowerCut, PostsOfACallerThatFlushesThemAreWholeOrAbsentAtEveryStepOfAPowerCut) {
    const std::vector<TPost> posts = {SetDays("Adams", 9), SetNotes("Baker", "held by ann")};
    const std::vector<std::string> states = States(posts);
    constexpr std::size_t kTableFiles = 3;
    uint32_t cuts = 0;
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE(testing::Message() << "machine down at step " << step);
        TRun run;
        for (const uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            run = PostAndFlushUntilPowerCut(posts, step, seed, true);
            faults_.Disarm();
            CheckAfterPowerCut(states, run.Flushed);
        }
        if (!run.Cut) {
            EXPECT_LE(run.Syncs, posts.size() * kTableFiles);
            break;
        }
        ++cuts;
    }
    EXPECT_GT(cuts, 10u);
}

}  // namespace
}  // namespace zeltra
