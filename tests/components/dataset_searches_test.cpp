// Locate, Lookup and the key buffers of the dataset: the field lists Locate
// takes and refuses, partial and multi-field searches, a missing Lookup, and
// ranges applied once.
#include <gtest/gtest.h>

#include "components/support/dataset_table.h"
#include "platform/dataset/fields/field.h"

namespace zeltra {
namespace {

using componenttest::EmpIDs;
using componenttest::MessageOf;
using componenttest::TTestTable;
using dataset::TLocateOption;
using dataset::Variant;

// The tests rely on the fixture's five rows, numbered 1 to 5 by EmpID, and on table_ keeping its
// position from one search to the next within a test.
class DatasetSearches : public componenttest::AbsenceTest {};

// The name Times times over, as a field list.
std::string Repeated(const char* name, int times) {
    // The separator goes before each name but the first, so three times "EmpID" gives
    // "EmpID;EmpID;EmpID" and zero times an empty list.
    std::string list;
    for (int n = 0; n < times; ++n) list += (n == 0 ? "" : ";") + std::string(name);
    return list;
}

// The limit lies between 128 and 129 fields, and both sides of it are tried. Naming the same field
// repeatedly is allowed, which lets a small table reach the limit.
TEST_F(DatasetSearches, LocateRefusesNoFieldsTooManyAndBlobs) {
    EXPECT_EQ(MessageOf([&] { table_->Locate("", Variant(1), {}); }), "No fields specified for locate");
    EXPECT_EQ(MessageOf([&] { table_->Locate(Repeated("EmpID", 129), Variant(1), {}); }),
              "Too many fields for locate");
    EXPECT_EQ(MessageOf([&] { table_->Locate("Notes", Variant("x"), {}); }),
              "Blob field 'Notes' not allowed in locate or lookup");
    // One value for each of the 128 mentions of EmpID. They all ask for 4, so exactly the row with
    // that key satisfies them.
    std::vector<Variant> many(128, Variant(4));
    EXPECT_TRUE(table_->Locate(Repeated("EmpID", 128), Variant::Array(many), {}));
    EXPECT_EQ(EmpID(), 4);
}

TEST_F(DatasetSearches, LocateFindsByPartialKeyCaseAndSeveralFields) {
    // "Cl" is only the start of a name, so it matches with loPartialKey and fails without it two
    // lines further on.
    EXPECT_TRUE(table_->Locate("Name", Variant("Cl"), {TLocateOption::loPartialKey}));
    EXPECT_EQ(EmpID(), 3);
    EXPECT_FALSE(table_->Locate("Name", Variant("Cl"), {}));
    EXPECT_EQ(EmpID(), 3) << "nothing found leaves the position";
    EXPECT_TRUE(table_->Locate("Name", Variant("davis"), {TLocateOption::loCaseInsensitive}));
    EXPECT_EQ(EmpID(), 4);
    // Values pair with fields by position: DeletedBy takes "E12" and Days takes 7.
    EXPECT_TRUE(table_->Locate("DeletedBy;Days", Variant::Array({Variant("E12"), Variant(7)}), {}));
    EXPECT_EQ(EmpID(), 3);
    // One value for several fields: the others are searched for NULL.
    EXPECT_TRUE(table_->Locate("Days;DeletedBy", Variant(3), {}));
    EXPECT_EQ(EmpID(), 2);
    // A row with Days 5 does exist, Adams in the lookup test, but the second field is searched for
    // NULL and that row doesn't meet it.
    EXPECT_FALSE(table_->Locate("Days;DeletedBy", Variant(5), {}));
}

// Unlike Locate, Lookup returns values and leaves the current row alone. The position is set to
// row 2 first, so the last check can tell whether any of the three lookups moved it.
TEST_F(DatasetSearches, LookupOfAMissingKeyIsNullAndKeepsThePosition) {
    table_->SetRecNo(2);
    EXPECT_TRUE(table_->Lookup("EmpID", Variant(99), "Name").IsNull());
    EXPECT_EQ(table_->Lookup("EmpID", Variant(5), "Name").AsString(), "Evans");
    const Variant both = table_->Lookup("Name", Variant("Adams"), "EmpID;Days");
    // Asking for several result fields gives an array in the order of the field list, so item 1 is
    // Days. The assertion stops the test before Items is used on something else.
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both.Items()[1].AsInteger(), 5);
    EXPECT_EQ(EmpID(), 2);
}

// Each end of the range is filled like a record: begin the key edit, set the index field, post.
// Both ends are included, so 2 to 3 leaves two rows.
TEST_F(DatasetSearches, AKeyRangeIsSetOnceAndCancelledWithItsBuffers) {
    table_->BeginKeyEdit(TZELTRADataSet::kiRangeStart, true);
    table_->FieldByName("EmpID").SetAsInteger(2);
    table_->Post();
    table_->BeginKeyEdit(TZELTRADataSet::kiRangeEnd, true);
    table_->FieldByName("EmpID").SetAsInteger(3);
    table_->Post();
    EXPECT_TRUE(table_->ApplyKeyRange());
    // False means nothing changed, because this range is already in force. CancelKeyRange answers
    // the same way when there is no range left to cancel.
    EXPECT_FALSE(table_->ApplyKeyRange());
    EXPECT_EQ(EmpIDs(*table_), "2,3");
    EXPECT_TRUE(table_->CancelKeyRange());
    EXPECT_FALSE(table_->CancelKeyRange());
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");
}

// Which fields may be set in a key edit depends on the active index, so the same field name is
// refused under one index and is the key under another.
TEST_F(DatasetSearches, AKeyEditTakesOnlyFieldsOfTheCurrentIndex) {
    table_->BeginKeyEdit(TZELTRADataSet::kiLookup, true);
    EXPECT_EQ(MessageOf([&] { table_->FieldByName("Name").SetAsString("Adams"); }),
              "Field 'Name' is not in the current index");
    // The refused assignment leaves the key edit open; Cancel ends it and brings the dataset back
    // to browsing.
    table_->Cancel();
    EXPECT_EQ(table_->State(), dataset::TDataSetState::dsBrowse);
    // Positions count from 0 and this index has one field, so 1 is already out of range.
    EXPECT_EQ(MessageOf([&] { table_->IndexFieldAt(1); }), "Field index out of range");
    // Compares addresses: the index hands out the dataset's own field object, not a copy.
    EXPECT_EQ(&table_->IndexFieldAt(0), &table_->FieldByName("EmpID"));

    // The names happen to sort in the same order as the keys, so the row order stays and only the
    // index field shows the switch.
    table_->SwitchToIndex("EmpName");
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");
    EXPECT_EQ(&table_->IndexFieldAt(0), &table_->FieldByName("Name"));
    // FillKeyBuffer sets a whole key in one call, without the edit and post. From "C" to "Dz" the
    // range takes in rows 3 and 4; Adams sorts before it and Evans after it.
    table_->FillKeyBuffer(TZELTRADataSet::kiRangeStart, {Variant("C")});
    table_->FillKeyBuffer(TZELTRADataSet::kiRangeEnd, {Variant("Dz")});
    table_->ApplyKeyRange();
    EXPECT_EQ(EmpIDs(*table_), "3,4");
}

}  // namespace
}  // namespace zeltra
