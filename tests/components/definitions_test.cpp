// The engine's field and index definitions: default sizes and the size
// check, the rules that tie an index's options to its fields, and the choice
// of an index for a list of fields.
#include "engine/components/definitions.h"

#include <gtest/gtest.h>

#include "components/support/component_fixture.h"

namespace zeltra {
namespace {

using componenttest::MessageOf;
using dataset::TIndexOption;
using dataset::TIndexOptions;

// Choosing a type fills in its default size, 20 for a string, and later sizes are checked against
// that type.
TEST(FieldDefinitions, TypeSetsTheDefaultSizeAndSizesAreChecked) {
    TZELTRAFieldDefs defs(nullptr);
    TZELTRAFieldDef* name = defs.Add("EmpName", dataset::ftUnknown);
    name->SetDataType(dataset::ftString);
    EXPECT_EQ(name->Size(), 20);
    EXPECT_EQ(MessageOf([&] { name->SetSize(600); }), "Invalid field size");
    // SetSize accepts 0 for a string, whereas 600 was refused just before.
    name->SetSize(0);
    EXPECT_EQ(name->Size(), 0);

    // A definition the size check refuses is not kept.
    EXPECT_EQ(MessageOf([&] { defs.Add("Notes", dataset::ftString, 513); }), "Invalid field size");
    // An empty name is refused as well, and the count after it shows that neither failed Add left
    // a definition behind.
    EXPECT_EQ(MessageOf([&] { defs.Add("", dataset::ftInteger); }), "Field name missing");
    EXPECT_EQ(defs.Count(), 1);
    // Find throws for an unknown name instead of returning null, so its callers need no null
    // check.
    EXPECT_EQ(MessageOf([&] { defs.Find("Missing"); }), "Field 'Missing' not found");
}

// AddWithNumber fixes the field number, here 4, while plain Add leaves it at 0. Both return a
// pointer to the definition in the list, which the test goes on using.
TEST(FieldDefinitions, AddWithNumberKeepsTheEngineAttributesAndAssignsBothWays) {
    TZELTRAFieldDefs defs(nullptr);
    TZELTRAFieldDef* days = defs.AddWithNumber(4, "Days", dataset::ftFloat, 0, true, "1", "0", "365",
                                               "Days off", TFieldCharCase::fcNoChange, 0);
    TZELTRAFieldDef* code =
        defs.Add("Code", dataset::ftString, 8, false, "", "", "", "", TFieldCharCase::fcUpperCase);
    // Names are found without regard to case: "DAYS" finds "Days".
    EXPECT_EQ(defs.Find("DAYS").FieldNo(), 4);
    EXPECT_TRUE(days->Required());
    EXPECT_EQ(days->MaxValue, "365");
    EXPECT_EQ(code->FieldNo(), 0);

    // A framework definition takes the common part; the engine attributes stay.
    dataset::TFieldDefs platform(nullptr);
    // Copies towards the framework: name, number and the required flag arrive in the new
    // definition.
    days->AssignTo(*platform.AddFieldDef());
    EXPECT_EQ(platform.Items(0)->Name(), "Days");
    EXPECT_EQ(platform.Items(0)->FieldNo(), 4);
    EXPECT_TRUE(platform.Items(0)->Required());
    platform.Items(0)->SetName("Hours");
    // Copies the other way. Name and type are replaced by "Hours" and float, but the upper-case
    // setting has no counterpart in the framework definition and so keeps its old value.
    code->Assign(*platform.Items(0));
    EXPECT_EQ(code->Name(), "Hours");
    EXPECT_EQ(code->DataType(), dataset::ftFloat);
    EXPECT_EQ(code->CharCase, TFieldCharCase::fcUpperCase);
}

// Options and field lists are kept in step: changing one of them adjusts the other, so the order
// of the setter calls decides the final state.
TEST(IndexDefinitions, DescendingFieldsAndExpressionsFollowTheOptions) {
    TZELTRAIndexDefs defs(nullptr);
    // The options passed are empty, yet naming a descending field switches ixDescending on.
    TZELTRAIndexDef* byDate = defs.Add("ByDate", "EmpID;WeekDate", TIndexOptions{}, "WeekDate");
    EXPECT_TRUE(byDate->Options().Contains(TIndexOption::ixDescending));
    TZELTRAIndexDef* byName = defs.Add("ByName", "EmpName;EmpID", TIndexOptions{});
    // With the option set and no descending fields named, all of the index's fields become
    // descending.
    byName->SetOptions(TIndexOptions{TIndexOption::ixDescending});
    EXPECT_EQ(byName->DescFields(), "EmpName;EmpID");

    // An expression index has no field list, so setting the option empties Fields. Setting Fields
    // again removes the option in turn.
    byName->SetOptions(TIndexOptions{TIndexOption::ixExpression});
    EXPECT_EQ(byName->Fields(), "");
    byName->SetFields("EmpName");
    EXPECT_FALSE(byName->Options().Contains(TIndexOption::ixExpression));
    EXPECT_EQ(byName->Fields(), "EmpName");

    // Index names also clash when they differ only in case. The message quotes the new spelling,
    // not that of the existing index.
    EXPECT_EQ(MessageOf([&] { defs.Add("BYDATE", "EmpID", TIndexOptions{}); }),
              "Duplicate index name 'BYDATE'");
    EXPECT_EQ(MessageOf([&] { defs.Find("None"); }), "Index 'None' not found");
}

// The primary index may have an empty name, and only its display name is replaced. A named index
// shows its own name.
TEST(IndexDefinitions, TheUnnamedPrimaryShowsAsPrimary) {
    TZELTRAIndexDefs defs(nullptr);
    defs.Add("", "EmpID;WeekDate;ReasonID", TIndexOptions{TIndexOption::ixPrimary});
    defs.Add("EmpName", "EmpName", TIndexOptions{});
    EXPECT_EQ(defs.Items(0)->DisplayName(), "<Primary>");
    EXPECT_EQ(defs.Items(1)->DisplayName(), "EmpName");
}

// The order of preference is an index on exactly the wanted fields, then one that merely starts
// with them. A descending index is passed over even when its field matches exactly.
TEST(IndexDefinitions, FieldsPickAnExactAscendingIndexBeforeALongerOne) {
    TZELTRAIndexDefs defs(nullptr);
    defs.Add("ByWeek", "EmpID;WeekDate", TIndexOptions{});
    defs.Add("ByEmpDown", "EmpID", TIndexOptions{TIndexOption::ixDescending});
    // ByEmpDown has exactly this field but is descending, so the longer ByWeek, which begins with
    // EmpID, is chosen.
    EXPECT_EQ(defs.GetIndexForFields("EmpID", false)->Name(), "ByWeek");
    defs.Add("ByEmp", "EmpID", TIndexOptions{});
    // ByEmp was added last and still wins, so the fit decides and not the order in the list. The
    // field name is matched without regard to case.
    EXPECT_EQ(defs.GetIndexForFields("empid", false)->Name(), "ByEmp");
    // None of the three indexes qualifies when the second argument is true, and GetIndexForFields
    // reports that with a null pointer.
    EXPECT_EQ(defs.GetIndexForFields("EmpID", true), nullptr);
    // Field names are compared whole, so "Emp" doesn't match "EmpID". FindIndexForFields throws
    // where GetIndexForFields would return null.
    EXPECT_EQ(MessageOf([&] { defs.FindIndexForFields("Emp"); }), "No index for fields 'Emp'");
}

}  // namespace
}  // namespace zeltra
