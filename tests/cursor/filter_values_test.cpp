// Filters whose conditions stand on bare Boolean and integer columns, on
// arithmetic under OR, and on memo values: a cursor shows exactly the
// records its filter holds for, whether an index answers the condition or
// each record is tested, also after an edit.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "cursor/support/editing_fixture.h"
#include "cursor/support/row_texts.h"
#include "engine/storage/filters/filter.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::Field;
using cursortest::Index;
using Names = std::vector<std::string>;

constexpr int16_t kNotes = 4;

// Name string(20) (primary), Days integer, Active boolean, Notes memo;
// with Indexed, a secondary index on Active and the words of Notes in the
// full-text index, so that conditions on both go by index.
TTableDesign LeaveNotesDesign(bool indexed) {
    TTableDesign design;
    design.Fields = {Field(1, "Name", fieldtype::String, 20), Field(2, "Days", fieldtype::Integer),
                     Field(3, "Active", fieldtype::Boolean),
                     Field(4, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)};
    design.Indexes[kPrimaryIndexSlot] = Index("", {1}, true);
    if (indexed) {
        design.IndexCount = 1;
        design.Indexes[1] = Index("ByActive", {3});
        design.Indexes[kTextIndexSlot] = Index("", {4});
    }
    return design;
}

class FilterValues : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        cursortest::StartedEngine();
        std::unique_ptr<TDataCursor> creator = database_.NewCursor("Leave", true);
        TTableDesign design = LeaveNotesDesign(GetParam());
        creator->CreateTable(design, true);
        using Row = std::vector<cursortest::TFieldText>;
        for (const Row& row : {
                 Row{{"Name", "Adams"}, {"Days", "1"}, {"Active", "TRUE"}, {"Notes", "annual leave in June"}},
                 Row{{"Name", "Baker"}, {"Days", "5"}, {"Active", "FALSE"}, {"Notes", "sick"}},
                 Row{{"Name", "Clark"}, {"Days", "10"}, {"Active", "TRUE"}, {"Notes", std::nullopt}},
                 Row{{"Name", "Dunn"}, {"Days", "0"}, {"Active", "FALSE"}, {"Notes", "parental leave"}},
                 Row{{"Name", "Evans"}, {"Days", "20"}, {"Active", std::nullopt}, {"Notes", "Leave"}},
             })
            cursortest::AppendRow(*creator, row);
        creator->CloseCursor();
        cursor_ = database_.NewCursor("Leave");
        cursor_->OpenCursor();
    }

    Names Shown() { return cursortest::RowTexts(*cursor_, {"Name"}); }

    // The records shown, and the count the filtered cursor gives for them.
    void ExpectShown(const Names& names) {
        EXPECT_EQ(Shown(), names);
        EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(names.size()));
    }

    // The records the cursor shows with only this filter active.
    Names ShownWith(const std::string& text) {
        TFilter& filter = cursor_->AddFilter(text);
        cursor_->ActivateFilter(&filter);
        Names shown = Shown();
        EXPECT_EQ(cursor_->GetRecordCount(), static_cast<int32_t>(shown.size()));
        cursor_->DropFilter(&filter);
        return shown;
    }

    void SetNotes(std::string_view name, std::string_view notes) {
        cursortest::TImage image = cursortest::PositionOn(*cursor_, name);
        ASSERT_EQ(cursor_->GetCurrentRecord(image.data(), true), 0);
        cursor_->OpenBlob(kNotes, image.bytes(), {.Mode = TBlobMode::ReadWrite, .UseTableDef = false});
        cursor_->TruncateBlob(kNotes, image.bytes(), false, 0);
        cursor_->PutBlob(kNotes, image.bytes(), false, 0,
                         {reinterpret_cast<const uint8_t*>(notes.data()), notes.size()});
        cursor_->ModifyRecord(image.data(), {});
    }

    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
};

TEST_P(FilterValues, ACursorShowsOnlyTheRecordsItsFilterHoldsFor) {
    const struct {
        const char* text;
        Names shown;
    } cases[] = {
        // A bare column where a condition stands is compared with TRUE (a
        // NULL compares false, so NOT takes it in).
        {"Active", {"Adams", "Clark"}},
        {"NOT Active", {"Baker", "Dunn", "Evans"}},
        {"Active AND Days > 5", {"Clark"}},
        {"Days > 15 OR Active", {"Adams", "Clark", "Evans"}},
        // TRUE takes the integer column's type: 1.
        {"Days", {"Adams"}},
        {"Days OR NOT Active", {"Adams", "Baker", "Dunn", "Evans"}},
        // Arithmetic under OR is tested record by record.
        {"Days * 2 > 30 OR Active", {"Adams", "Clark", "Evans"}},
        {"Days - 10 = 0 OR Name = 'Baker'", {"Baker", "Clark"}},
        {"(Days + 1) / 2 = 3 OR Days MOD 4 = 0", {"Baker", "Dunn", "Evans"}},
        // Memo conditions are on the value, never on its reference.
        {"Notes LIKE '%leave%'", {"Adams", "Dunn"}},
        {"UPPER(Notes) LIKE '%LEAVE%' AND Days > 0", {"Adams", "Evans"}},
        {"Notes = 'sick' OR Active", {"Adams", "Baker", "Clark"}},
        {"TEXTSEARCH('leave' IN Notes)", {"Adams", "Dunn", "Evans"}},
        {"TEXTSEARCH('leave' IN Notes) AND NOT Active", {"Dunn", "Evans"}},
        {"TEXTSEARCH('leave' IN Notes) = TRUE AND Active = FALSE", {"Dunn"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShownWith(c.text), c.shown);
    }
}

TEST_P(FilterValues, AnEditedMemoIsTestedByItsNewValue) {
    TFilter& filter = cursor_->AddFilter("Notes LIKE '%sick%'");
    cursor_->ActivateFilter(&filter);
    ExpectShown({"Baker"});
    // The record the cursor edits is tested again with the value it now
    // holds, and the filtered count follows.
    SetNotes("Baker", "sick again");
    ExpectShown({"Baker"});
    SetNotes("Baker", "better");
    ExpectShown({});
    cursor_->DeactivateFilter(&filter);
    SetNotes("Adams", "sick in June");
    SetNotes("Clark", "sick in May");
    cursor_->ActivateFilter(&filter);
    ExpectShown({"Adams", "Clark"});
    SetNotes("Clark", "still sick");
    ExpectShown({"Adams", "Clark"});
    cursortest::TImage adams = cursortest::PositionOn(*cursor_, "Adams");
    cursor_->DeleteRecord(adams.data(), true);
    ExpectShown({"Clark"});
}

INSTANTIATE_TEST_SUITE_P(IndexedOrNot, FilterValues, ::testing::Bool());

}  // namespace
}  // namespace zeltra
