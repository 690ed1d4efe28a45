// The parameters of the full-text index: the engine's defaults for an index
// that stores none, a stop-word list that continues on a second page, and a
// table of damaged parameter pages, each ending in the index corruption
// error rather than a read past a page or a chain walked for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "faults/fault_file_system.h"
#include "foundation/support/raised_error.h"
#include "storage/support/text_index_fixture.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using fixtures::TTextCursor;
using fixtures::TTextDatabase;
using ostest::ReadText;
using ostest::TempFolder;
using ostest::WriteText;

constexpr int32_t kPageSize = 1024;
constexpr std::size_t kFirstPageAt = 25088;
constexpr std::size_t kPayloadAt = 13;

std::size_t PageAt(int32_t pageNo) {
    return kFirstPageAt + static_cast<std::size_t>(pageNo - 1) * kPageSize;
}

struct TParams {
    TLocaleStringList StopWords;
    TCharSet SpaceChars{};
    TCharSet IncludeChars{};
};

// Stop words of many lengths, more than one page holds, and sets that are
// not the defaults: "!" ends words and digits are no longer part of them.
TParams LongParams(int32_t wordCount) {
    TParams params;
    TLocaleStringList defaults;
    GetTextIndexDefaults(defaults, params.SpaceChars, params.IncludeChars);
    IncludeInCharSet(params.SpaceChars, '!');
    for (char digit = '0'; digit <= '9'; ++digit)
        params.IncludeChars[static_cast<uint8_t>(digit) / 8] &= static_cast<uint8_t>(~(1u << (digit % 8)));
    for (int32_t n = 0; n < wordCount; ++n)
        params.StopWords.Add("W" + std::to_string(n) + std::string(static_cast<std::size_t>(n % 17), 'x'));
    return params;
}

void ExpectParams(TTextCursor& cursor, const TParams& params) {
    EXPECT_TRUE(SameLocaleStringLists(0, &cursor.GetTextIndexStopWords(), &params.StopWords));
    EXPECT_EQ(cursor.GetTextIndexSpaceChars(), params.SpaceChars);
    EXPECT_EQ(cursor.GetTextIndexIncludeChars(), params.IncludeChars);
}

class TextIndexParams : public ::testing::Test {
protected:
    // A new table whose parameters are Params, written and closed.
    void CreateWith(const TParams& params) {
        TTextDatabase database(folder_.Path());
        TDataTable& table = database.Create({.IndexPageSize = kPageSize});
        TTextCursor cursor(table);
        cursor.SetTextIndexParams(&params.StopWords, params.SpaceChars, params.IncludeChars);
        cursor.WriteTextIndexParams();
        database.Close(table);
    }

    // The parameters as a new cursor on the reopened table reads them.
    template <typename Check>
    void Reopened(Check&& check) {
        TTextDatabase database(folder_.Path());
        TDataTable& table = database.Open();
        {
            TTextCursor cursor(table);
            check(table, cursor);
        }
        database.Close(table);
    }

    std::string IndexPath() const { return folder_ / "Notes.idx"; }

    TempFolder folder_;
};

TEST_F(TextIndexParams, AnIndexWithoutParameterPagesUsesTheEngineDefaults) {
    TParams defaults;
    GetTextIndexDefaults(defaults.StopWords, defaults.SpaceChars, defaults.IncludeChars);
    TTextDatabase database(folder_.Path());
    TDataTable& table = database.Create();
    TTextCursor cursor(table);
    ExpectParams(cursor, defaults);
    EXPECT_EQ(cursor.GetTextParamsRoot(), 0);
    EXPECT_EQ(table.IndexFile().GetUnitCount(), 0);
    database.Close(table);
}

TEST_F(TextIndexParams, AStopWordListOfTwoPagesRoundTripsWithBothCharacterSets) {
    const TParams params = LongParams(120);
    CreateWith(params);
    const std::string file = ReadText(IndexPath());
    ASSERT_EQ(file.size(), PageAt(3));
    EXPECT_EQ(file[PageAt(1)], 4);
    EXPECT_EQ(rtl::LoadLE<int32_t>(&file[PageAt(1) + 7]), 2);
    EXPECT_EQ(file[PageAt(2)], 4);
    EXPECT_EQ(rtl::LoadLE<int32_t>(&file[PageAt(2) + 7]), 0);
    EXPECT_EQ(rtl::LoadLE<int32_t>(&file[PageAt(1) + kPayloadAt]), 120);
    Reopened([&](TDataTable&, TTextCursor& cursor) {
        EXPECT_EQ(cursor.GetTextParamsRoot(), 1);
        ExpectParams(cursor, params);
        // A shorter list is written over the same chain; its second page stays.
        const TParams shorter = LongParams(3);
        cursor.SetTextIndexParams(&shorter.StopWords, shorter.SpaceChars, shorter.IncludeChars);
        cursor.WriteTextIndexParams();
    });
    EXPECT_EQ(ReadText(IndexPath()).substr(PageAt(2)), file.substr(PageAt(2)));
    Reopened([&](TDataTable&, TTextCursor& cursor) { ExpectParams(cursor, LongParams(3)); });
}

TEST_F(TextIndexParams, ParametersSetButNotYetWrittenAreTheOnesTheCursorUses) {
    const TParams params = LongParams(2);
    TTextDatabase database(folder_.Path());
    TDataTable& table = database.Create();
    {
        TTextCursor cursor(table);
        cursor.SetTextIndexParams(&params.StopWords, params.SpaceChars, params.IncludeChars);
        ExpectParams(cursor, params);
        cursor.WriteTextIndexParams();
        // Unchanged parameters are not written again.
        const int32_t pages = table.IndexFile().GetUnitCount();
        cursor.WriteTextIndexParams();
        EXPECT_EQ(table.IndexFile().GetUnitCount(), pages);
    }
    database.Close(table);
}

struct TDamage {
    const char* Name;
    int32_t StopWords;  // 120 words take two pages, 3 one
    std::function<void(std::string& file)> Apply;
};

void PutInt(std::string& file, std::size_t at, int32_t value) {
    rtl::StoreLE<int32_t>(&file[at], value);
}

// In the one-page stream of three words (2, 3 and 4 bytes): where the space set's length stands.
constexpr std::size_t kSpaceSetLengthAt = 4 + (4 + 2) + (4 + 3) + (4 + 4);

TEST_F(TextIndexParams, DamagedParameterPagesRaiseTheIndexCorruptionError) {
    const TDamage damages[] = {
        {"negative word count", 3, [](std::string& f) { PutInt(f, PageAt(1) + kPayloadAt, -1); }},
        {"word count past the stream", 120,
         [](std::string& f) { PutInt(f, PageAt(1) + kPayloadAt, INT32_MAX); }},
        {"word length past the payload", 3,
         [](std::string& f) { PutInt(f, PageAt(1) + kPayloadAt + 4, 1012); }},
        {"negative word length", 3, [](std::string& f) { PutInt(f, PageAt(1) + kPayloadAt + 4, -2); }},
        {"chain back to its first page", 120,
         [](std::string& f) {
             PutInt(f, PageAt(1) + kPayloadAt, INT32_MAX);
             PutInt(f, PageAt(2) + 7, 1);
         }},
        // Empty words for ever, but for the page met a second time.
        {"page of empty words linked to itself", 120,
         [](std::string& f) {
             PutInt(f, PageAt(1) + kPayloadAt, INT32_MAX);
             std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(PageAt(2) + kPayloadAt),
                         kPageSize - kPayloadAt, '\0');
             PutInt(f, PageAt(2) + 7, 2);
         }},
        {"link to the page after the file", 120, [](std::string& f) { PutInt(f, PageAt(1) + 7, 3); }},
        {"link to no page", 120, [](std::string& f) { PutInt(f, PageAt(1) + 7, -7); }},
        {"chain ending too early", 120, [](std::string& f) { PutInt(f, PageAt(1) + 7, 0); }},
        {"next page of another type", 120, [](std::string& f) { f[PageAt(2)] = 2; }},
        {"first page of another type", 3, [](std::string& f) { f[PageAt(1)] = 3; }},
        {"space set of 31 bytes", 3,
         [](std::string& f) { PutInt(f, PageAt(1) + kPayloadAt + kSpaceSetLengthAt, 31); }},
        {"space set of 33 bytes", 3,
         [](std::string& f) { PutInt(f, PageAt(1) + kPayloadAt + kSpaceSetLengthAt, 33); }},
    };
    for (const TDamage& damage : damages) {
        SCOPED_TRACE(damage.Name);
        TParams params = LongParams(damage.StopWords);
        if (damage.StopWords == 3) {
            params.StopWords.Clear();
            for (const char* word : {"AB", "CDE", "FGHI"}) params.StopWords.Add(word);
        }
        CreateWith(params);
        std::string file = ReadText(IndexPath());
        damage.Apply(file);
        WriteText(IndexPath(), file);
        Reopened([&](TDataTable& table, TTextCursor& cursor) {
            EXPECT_EQ(RaisedBy([&] { cursor.LoadTextIndexParams(); }).Code, ZELTRA_INDEXCORRUPT);
            // Nothing was taken for read: the next use reads again, and no page was added.
            EXPECT_EQ(RaisedBy([&] { cursor.GetTextIndexStopWords(); }).Code, ZELTRA_INDEXCORRUPT);
            EXPECT_EQ(table.IndexFile().GetUnitCount(), damage.StopWords == 3 ? 1 : 2);
        });
    }
}

TEST_F(TextIndexParams, WritingOverADamagedChainNeverOverwritesAPageOfAnotherKind) {
    CreateWith(LongParams(120));
    std::string file = ReadText(IndexPath());
    file[PageAt(2)] = 2;
    WriteText(IndexPath(), file);
    Reopened([&](TDataTable&, TTextCursor& cursor) {
        const TParams params = LongParams(130);
        cursor.SetTextIndexParams(&params.StopWords, params.SpaceChars, params.IncludeChars);
        EXPECT_EQ(RaisedBy([&] { cursor.WriteTextIndexParams(); }).Code, ZELTRA_INDEXCORRUPT);
    });
    EXPECT_EQ(ReadText(IndexPath()).substr(PageAt(2)), file.substr(PageAt(2)));
}

// Each call of the file layer fails (or comes back short) in turn while an
// open table takes a stop-word list of two pages and is written back: a
// failure is reported, a failed write-back succeeds when tried again, and
// after a crash the index holds the whole new list or none (the defaults),
// never a chain cut short. The table is opened before the fault is armed:
// what opening a database does under faults is tested with it.
TEST_F(TextIndexParams, WrittenParametersSurviveACrashWholeOrNotAtAll) {
    {
        TTextDatabase database(folder_.Path());
        database.Close(database.Create({.IndexPageSize = kPageSize}));
    }
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path()))
        saved.emplace_back(entry.path().string(), ReadText(entry.path().string()));
    const TParams params = LongParams(120);
    TParams defaults;
    GetTextIndexDefaults(defaults.StopWords, defaults.SpaceChars, defaults.IncludeChars);

    faults::TFaultFileSystem faults;
    faults::TFileSystemScope scope(faults);
    uint32_t met = 0;
    for (const faults::TFault& fault : faults::EveryFileFault()) {
        for (uint32_t step = 1;; ++step) {
            SCOPED_TRACE(std::string(fault.Name) + " at step " + std::to_string(step));
            for (const auto& [path, bytes] : saved) WriteText(path, bytes);
            bool fired = false, writtenBack = false;
            {
                TTextDatabase database(folder_.Path());
                TDataTable& table = database.Open();
                TTextCursor cursor(table);
                faults.Arm(fault, step);
                const TRaised raised = RaisedBy([&] {
                    cursor.SetTextIndexParams(&params.StopWords, params.SpaceChars, params.IncludeChars);
                    cursor.WriteTextIndexParams();
                    table.WriteBuffers({.FlushOS = true});
                });
                fired = faults.Fired();
                faults.Disarm();
                if (faults::MustFail(fault, fired)) {
                    EXPECT_NE(raised.Code, 0);
                }
                // What a failed write-back did not write is written by the next one.
                EXPECT_EQ(RaisedBy([&] { table.WriteBuffers({.FlushOS = true}); }).Code, 0) << raised.Message;
                writtenBack = !table.ReadOnly();
                database.Database.CloseTable(table, true, {});
            }
            faults.Crash();
            Reopened([&](TDataTable&, TTextCursor& reader) {
                ExpectParams(reader, writtenBack ? params : defaults);
            });
            if (!fired) break;
            ++met;
        }
    }
    // Faults were met at every write and flush of the pages and headers, not once.
    EXPECT_GT(met, 10u);
}

}  // namespace
}  // namespace zeltra
