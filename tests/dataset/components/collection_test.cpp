// Collections and definition collections: one Update per change or per
// update bracket, ordered items, name lookups without regard to case, and the
// index search by key fields.
#include "platform/dataset/components/collection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dataset/support/case_name.h"
#include "dataset/support/record_dataset.h"
#include "platform/dataset/fields/field_classes.h"
#include "platform/dataset/fields/field_defs.h"
#include "platform/dataset/fields/index_defs.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

using testing::TRecordDataSet;

// An item that reports its own change: SetNumber ends in Changed(false), and that is what hands
// this item, not null, to the collection's Update.
class TNumberItem : public TCollectionItem {
public:
    int Number() const { return number_; }
    // The number is stored before Changed, so an Update that reads the item sees the new value.
    // There is no test for equality: setting the same number again still reports a change.
    void SetNumber(int number) {
        number_ = number;
        Changed(false);
    }
    // Copying goes through SetNumber, so an assigned item reports a change like any other. Just
    // the number is taken over; a source of another class is left to the base class.
    void Assign(const TPersistent& source) override {
        if (auto* other = dynamic_cast<const TNumberItem*>(&source)) return SetNumber(other->number_);
        TCollectionItem::Assign(source);
    }

private:
    int number_ = 0;
};

// The factory given to the base class makes each added item a TNumberItem, and the static casts in
// Item and AddNumber depend on that.
class TCountingCollection : public TCollection {
public:
    TCountingCollection() : TCollection([] { return std::make_unique<TNumberItem>(); }) {}
    TNumberItem* Item(int32_t index) const { return static_cast<TNumberItem*>(Items(index)); }
    // Outside a bracket this makes two Update calls, one from Add and one from SetNumber.
    TNumberItem* AddNumber(int number) {
        auto* item = static_cast<TNumberItem*>(Add());
        item->SetNumber(number);
        return item;
    }
    // Arguments of Update in the order of the calls, null where no single item was named. The
    // pointers are compared as addresses and not followed, so an entry may outlast its item.
    std::vector<const TCollectionItem*> updates;

protected:
    void Update(TCollectionItem* item) override { updates.push_back(item); }
};

TEST(Collection, ChangesInsideAnUpdateBracketCallUpdateOnceForAll) {
    TCountingCollection collection;
    collection.BeginUpdate();
    // The bracket is now two deep. The first EndUpdate must leave the list empty, and the second
    // one delivers the single call.
    collection.BeginUpdate();
    collection.AddNumber(1);
    collection.AddNumber(2)->SetNumber(3);
    collection.Delete(0);
    collection.EndUpdate();
    EXPECT_TRUE(collection.updates.empty());
    collection.EndUpdate();
    // Adds, a number change and a delete share this one call, so it names no item. Of the numbers
    // 1 and 2, the second became 3 and the first was deleted, which leaves one item with 3.
    EXPECT_EQ(collection.updates, (std::vector<const TCollectionItem*>{nullptr}));
    EXPECT_EQ(collection.Count(), 1);
    EXPECT_EQ(collection.Item(0)->Number(), 3);
}

TEST(Collection, OutsideABracketEachChangeCallsUpdateAndNamesTheChangedItem) {
    TCountingCollection collection;
    TNumberItem* item = collection.AddNumber(1);  // the add, then the item's change
    // Drops the two calls made by AddNumber, so the expected list starts with the change to 2.
    collection.updates.clear();
    item->SetNumber(2);
    collection.Clear();
    EXPECT_EQ(collection.updates, (std::vector<const TCollectionItem*>{item, nullptr}));
}

TEST(Collection, ItemsMoveKeepTheirIdsAndAssignCopiesEveryItem) {
    TCountingCollection collection;
    for (int n : {10, 20, 30}) collection.AddNumber(n);
    TNumberItem* last = collection.Item(2);
    const int32_t id = last->ID();
    // The order 10, 20, 30 becomes 30, 10, 20. The index follows the position while the ID stays
    // with the item, so code that must find an item again after moves needs the ID.
    last->SetIndex(0);
    EXPECT_EQ(collection.Item(0), last);
    EXPECT_EQ(last->Index(), 0);
    EXPECT_EQ(collection.FindItemID(id), last);
    EXPECT_EQ(collection.Item(1)->Number(), 10);

    TCountingCollection copy;
    // An item already in the target shows that Assign replaces rather than appends: the count
    // afterwards is 3, not 4.
    copy.AddNumber(99);
    copy.updates.clear();
    copy.Assign(collection);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Item(0)->Number(), 30);
    EXPECT_EQ(copy.Item(2)->Number(), 20);
    // Copying three items runs SetNumber three times, yet one call arrives, so Assign has to hold
    // all its changes in one update bracket.
    EXPECT_EQ(copy.updates.size(), 1u);
    // With three items the valid indexes are 0 to 2; the first one past the end raises.
    EXPECT_THROW(copy.Items(3), rtl::Exception);
}

TEST(Collection, AssigningAnUnrelatedObjectNamesBothClasses) {
    TCountingCollection collection;
    TRecordDataSet dataSet;
    try {
        collection.Assign(dataSet);
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "Cannot assign a TRecordDataSet to a TCountingCollection");
    }
}

// Turns the outcome of a call into text that can be compared. Exceptions other than EDatabaseError
// pass through and fail the test, and a call that raises nothing yields a text that matches none
// of the expected messages.
std::string ErrorOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const rtl::EDatabaseError& e) {
        return e.Message();
    }
    return "no error";
}

TEST(FieldDefs, LookupsIgnoreCaseAndMistakesNameTheDataset) {
    TRecordDataSet dataSet;
    // The name is set first because the expected messages begin with it.
    dataSet.SetName("tblTime");
    TFieldDefs defs(&dataSet);
    TFieldDef* empId = defs.Add("EmpID", ftInteger, 0, true);
    defs.Add("Comments", ftString, 60);
    EXPECT_EQ(&defs.Find("EMPID"), empId);
    EXPECT_EQ(defs.IndexOf("comments"), 1);
    // Field numbers count from 1 and indexes from 0: EmpID has index 0 and number 1, while
    // Comments above has index 1.
    EXPECT_EQ(empId->FieldNo(), 1);
    EXPECT_TRUE(empId->Required());
    EXPECT_EQ(ErrorOf([&] { defs.Find("Hours"); }), "tblTime: Field 'Hours' not found");
    EXPECT_EQ(ErrorOf([&] { defs.Add("", ftString, 10); }), "tblTime: Field name missing");
    EXPECT_EQ(ErrorOf([&] { defs.Add("empid", ftString, 10); }), "tblTime: Duplicate field name 'empid'");
    // A rename is checked for duplicates as well, but with a message of its own that names the
    // collection class instead of the field.
    EXPECT_EQ(ErrorOf([&] { defs.Items(1)->SetName("EMPID"); }),
              "tblTime: Duplicate name 'EMPID' in TFieldDefs");
    // The two refused calls to Add left no definition behind.
    EXPECT_EQ(defs.Count(), 2);
}

TEST(FieldDefs, TheDatasetFillsThemOnlyWhileTheyAreOutOfDateAndHearsOfChanges) {
    TRecordDataSet dataSet;
    TFieldDefs defs(&dataSet);
    defs.Update();
    // The first call filled the definitions and marked them up to date, so this one must not ask
    // the dataset again.
    defs.Update();
    EXPECT_EQ(dataSet.initFieldDefsCalls, 1);
    // Marking them out of date is what lets the next Update reach the dataset a second time.
    defs.SetUpdated(false);
    defs.Update();
    EXPECT_EQ(dataSet.initFieldDefsCalls, 2);
    dataSet.defChangedCalls = 0;
    defs.Add("A", ftDate);  // one bracket of changes
    EXPECT_EQ(dataSet.defChangedCalls, 1);
}

TEST(FieldDefs, CreateFieldMakesTheFieldOfTheTypeForTheDataset) {
    TRecordDataSet dataSet;
    TFieldDefs defs(&dataSet);
    TFieldDef* def = defs.Add("Comments", ftString, 60, true);
    def->SetAttributes({TFieldAttribute::faRequired, TFieldAttribute::faReadonly});
    TField* field = def->CreateField(&dataSet);
    ASSERT_NE(dynamic_cast<TStringField*>(field), nullptr);
    // Ownership passes to the dataset, so the test does not free the field.
    EXPECT_EQ(field->Owner(), &dataSet);
    EXPECT_EQ(field->DataSet(), &dataSet);
    EXPECT_EQ(field->FieldName(), "Comments");
    EXPECT_EQ(field->FieldNo(), 1);
    // One more than the declared size of 60.
    EXPECT_EQ(field->DataSize(), 61);
    EXPECT_TRUE(field->Required());
    EXPECT_TRUE(field->ReadOnly());
    // Add accepts the type; the error comes from CreateField, when no field class can be found for
    // it.
    EXPECT_EQ(ErrorOf([&] { defs.Add("Shape", ftADT)->CreateField(&dataSet); }),
              "Field 'Shape' is of an unknown type");
    // The failed creation leaves no half-made component in the dataset: the Comments field is the
    // only one.
    EXPECT_EQ(dataSet.ComponentCount(), 1);
}

// One search and its expected result; the rows run against the same six definitions.
struct IndexSearch {
    const char* what;
    const char* fields;
    bool caseInsensitive;
    // Name of the definition found; empty for none.
    const char* found;
};

const IndexSearch kSearches[] = {
    {"an exact index wins over an earlier longer one", "EmpID", false, "ByEmp"},
    {"names are compared without regard to case", "empid;weekdate", false, "ByEmpWeek"},
    {"a longer index serves a leading field", "Reason", false, "ByReasonDate"},
    {"a prefix must end at a field boundary", "Emp", false, ""},
    {"descending indexes are never chosen", "Hours", false, ""},
    {"case-insensitive asks for a case-insensitive index", "EmpID", true, "ByEmpText"},
    {"expression indexes are never chosen", "Upper", false, ""},
};

class IndexDefsSearch : public ::testing::TestWithParam<IndexSearch> {};

TEST_P(IndexDefsSearch, FindsAnIndexForFields) {
    TRecordDataSet dataSet;
    TIndexDefs defs(&dataSet);
    // The order of adding matters: ByEmpWeek also starts with EmpID and comes before ByEmp, so a
    // search that took the first index with a fitting start would fail the first row.
    defs.Add("ByEmpWeek", "EmpID;WeekDate", {});
    defs.Add("ByEmp", "EmpID", {TIndexOption::ixUnique});
    defs.Add("ByReasonDate", "Reason;Date", {});
    defs.Add("ByHours", "Hours", {TIndexOption::ixDescending});
    defs.Add("ByEmpText", "EmpID", {TIndexOption::ixCaseInsensitive});
    defs.Add("ByUpper", "Upper", {TIndexOption::ixExpression});
    const IndexSearch& c = GetParam();
    TIndexDef* def = defs.GetIndexForFields(c.fields, c.caseInsensitive);
    // A search without result gives null, not an error, and the table writes that as an empty
    // name.
    EXPECT_EQ(def ? def->Name() : "", c.found);
    // The search itself has the dataset bring the definitions up to date; the test leaves open how
    // often.
    EXPECT_GE(dataSet.updateIndexDefsCalls, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, IndexDefsSearch, ::testing::ValuesIn(kSearches),
                         testing::CaseName<::testing::TestParamInfo<IndexSearch>>);

TEST(IndexDefs, FindAndAddNameTheirMistakes) {
    TRecordDataSet dataSet;
    dataSet.SetName("tblEmps");
    TIndexDefs defs(&dataSet);
    defs.Add("ByName", "LastName;FirstName", {});
    EXPECT_EQ(defs.Find("BYNAME").Fields(), "LastName;FirstName");
    EXPECT_EQ(ErrorOf([&] { defs.Find("ByDept"); }), "tblEmps: Index 'ByDept' not found");
    // Unlike GetIndexForFields, which returns null, this search raises when nothing fits.
    EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields("Dept"); }), "tblEmps: No index for fields 'Dept'");
    EXPECT_EQ(ErrorOf([&] { defs.Add("byname", "X", {}); }), "tblEmps: Duplicate index name 'byname'");
    EXPECT_EQ(&defs.FindIndexForFields("lastname"), defs.Items(0));
}

}  // namespace
}  // namespace dataset
