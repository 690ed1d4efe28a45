// Filters of the dataset: the program's filter texts, the expression and the
// handler together, Filtered moving to the first row, deletions on a
// filtered set, finds through a handler, and a handler that fails.
#include <gtest/gtest.h>

#include "components/support/dataset_table.h"
#include "platform/dataset/components/database_error.h"
#include "platform/dataset/fields/field.h"

namespace zeltra {
namespace {

using componenttest::EmpIDs;
using componenttest::TTestTable;

class DatasetFilters : public componenttest::AbsenceTest {
protected:
    // Takes the exception handler away before the base class tears down: the one set in the last
    // test refers to a local counter that no longer exists by then.
    void TearDown() override {
        dataset::SetApplicationExceptionHandler({});
        AbsenceTest::TearDown();
    }
};

TEST_F(DatasetFilters, TheProgramsFilterTextsGiveExactlyTheirRows) {
    const std::pair<const char*, const char*> cases[] = {
        {"DeletedBy = 'E12'", "1,3"},
        {"DeletedBy is null", "2,4"},
        {"EligibleFlag = True", "1,3,4"},
        {"Days = 3", "2,4"},
    };
    // Switched on once; after that each new filter text takes effect as soon as it is set.
    table_->SetFiltered(true);
    for (const auto& [text, rows] : cases) {
        table_->SetFilterText(text);
        EXPECT_EQ(EmpIDs(*table_), rows) << text;
        // The count is worked out from the expected list, whose IDs have one digit each: "1,3,4"
        // is 5 characters, and (5 + 1) / 2 = 3. RecordCount therefore counts only the rows that
        // pass.
        EXPECT_EQ(table_->RecordCount(), static_cast<int32_t>((std::string(rows).size() + 1) / 2)) << text;
    }
    table_->SetFiltered(false);
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");
}

TEST_F(DatasetFilters, TheExpressionAndTheHandlerFilterTogether) {
    table_->SetFilterText("EligibleFlag = True");
    // The expression alone lets 1, 3 and 4 through. Row 4 has 3 days, so the handler turns it
    // away, and a row needs both to agree.
    table_->SetOnFilterRecord([](dataset::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("Days").AsInteger() > 4;
    });
    table_->SetFiltered(true);
    EXPECT_EQ(EmpIDs(*table_), "1,3");
}

TEST_F(DatasetFilters, FilteredSetToItsPresentValueStillMovesToTheFirstRow) {
    table_->SetFilterText("EligibleFlag = True");
    table_->SetFiltered(true);
    table_->Last();
    EXPECT_EQ(EmpID(), 4);
    // Nothing changes in the filter, yet the dataset leaves row 4 for the first match.
    table_->SetFiltered(true);
    EXPECT_EQ(EmpID(), 1);
    table_->SetFilterText("EmpID = 99");
    EXPECT_TRUE(table_->Eof());
}

TEST_F(DatasetFilters, DeletingTheCurrentRowOfAFilteredSetLeavesTheNextMatchCurrent) {
    table_->SetFilterText("DeletedBy = 'E12'");
    table_->SetFiltered(true);
    std::string deleted;
    // There is no Next here, because Delete already makes the following match current. Calling it
    // as well would step over row 3 once row 1 is deleted.
    while (!table_->Eof()) {
        deleted += std::to_string(EmpID());
        table_->Delete();
    }
    EXPECT_EQ(deleted, "13");
    EXPECT_TRUE(table_->IsEmpty());
    table_->SetFiltered(false);
    EXPECT_EQ(EmpIDs(*table_), "2,4,5");
}

TEST_F(DatasetFilters, FindNextWithAHandlerOnAnUnfilteredSetLeavesItUnfiltered) {
    // Filtered stays off, so only the Find calls ask this handler. From row 1 they stop at 2 and
    // 4, then fail, as 5 is odd.
    table_->SetOnFilterRecord([](dataset::TDataSet& dataSet, bool& accept) {
        accept = dataSet.FieldByName("EmpID").AsInteger() % 2 == 0;
    });
    table_->First();
    EXPECT_TRUE(table_->FindNext());
    EXPECT_EQ(EmpID(), 2);
    EXPECT_TRUE(table_->FindNext());
    EXPECT_EQ(EmpID(), 4);
    EXPECT_FALSE(table_->FindNext());
    EXPECT_TRUE(table_->FindFirst());
    EXPECT_EQ(EmpID(), 2);
    EXPECT_TRUE(table_->FindLast());
    EXPECT_EQ(EmpID(), 4);
    EXPECT_FALSE(table_->Filtered());
    // All five rows still count: a find does not leave the handler's filter switched on.
    EXPECT_EQ(table_->RecordCount(), 5);
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");
}

TEST_F(DatasetFilters, AHandlerThatFailsOnOneRowHidesThatRowOnly) {
    int handled = 0;
    // The exception goes here and not to the caller, so reading through the rows carries on past
    // row 3.
    dataset::SetApplicationExceptionHandler([&](const std::exception&) { ++handled; });
    table_->SetOnFilterRecord([](dataset::TDataSet& dataSet, bool& accept) {
        if (dataSet.FieldByName("EmpID").AsInteger() == 3) throw std::runtime_error("no Clark");
        accept = true;
    });
    table_->SetFiltered(true);
    EXPECT_EQ(EmpIDs(*table_), "1,2,4,5");
    // At least once, as the filter may try the same row more than once during a pass.
    EXPECT_GE(handled, 1);
}

}  // namespace
}  // namespace zeltra
