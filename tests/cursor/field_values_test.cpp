// Field values of record images: a table of writes read back exactly (the
// string rules: trimming, cutting at the declared length, the empty string
// as NULL, case conversion; and the other types), the pseudo fields, the
// lookups of definitions, and computed fields evaluated after each write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cursor/support/cursor_fixture.h"
#include "engine/expr/verify/column_lookup.h"
#include "engine/expr/parse/expression_parser.h"
#include "engine/expr/verify/expression_verifier.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/storage/tables/data_table.h"
#include "platform/rtl/endian.h"
#include "support/temp_folder.h"

namespace zeltra {
namespace {

using cursortest::Field;

// These numbers double as positions: KindsDesign lists its fields in this same order from 1, so a
// field's definition sits at Fields[number - 1]. A kind added in one place must be added at the
// same place in the other; the list ends at 11, and the tests below count on 12 being the first
// free number.
enum : int16_t { kText = 1, kFixed, kUpper, kLower, kFlag, kSmall, kWhole, kReal, kBig, kDay, kNotes };

TTableDesign KindsDesign() {
    TTableDesign design;
    design.Fields = {Field(kText, "Text", fieldtype::String, 10),
                     Field(kFixed, "Fixed", fieldtype::String, 10, fieldsubtype::FixedChar),
                     Field(kUpper, "Upper", fieldtype::String, 10),
                     Field(kLower, "Lower", fieldtype::String, 10),
                     Field(kFlag, "Flag", fieldtype::Boolean),
                     Field(kSmall, "Small", fieldtype::SmallInt),
                     Field(kWhole, "Whole", fieldtype::Integer),
                     Field(kReal, "Real", fieldtype::Float),
                     Field(kBig, "Big", fieldtype::LargeInt),
                     Field(kDay, "Day", fieldtype::Date),
                     Field(kNotes, "Notes", fieldtype::Blob, 0, fieldsubtype::Memo)};
    // Case conversion belongs to the definition, not to the write: 2 makes a field store upper
    // case and 1 lower case, as the two case rows of the write table show.
    design.Fields[kUpper - 1].SetCharCase(2);
    design.Fields[kLower - 1].SetCharCase(1);
    design.Indexes[kPrimaryIndexSlot] = cursortest::Index("", {kWhole}, true);
    return design;
}

// The terminating zero is part of the bytes, so Text("") is one byte long and not an empty vector.
// That keeps writing an empty string apart from writing NULL in the table of cases.
std::vector<uint8_t> Text(std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The width comes from T alone, and SetFieldValue gets a bare pointer without a length, so a case
// must name the type as wide as its field: a Boolean takes an int16_t, a Date an int32_t.
template <typename T>
std::vector<uint8_t> Bytes(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

class FieldValues : public ::testing::Test {
protected:
    // The table is made through one cursor and opened through another. The record image is sized
    // only after the open, when the cursor has the table's layout to tell its size.
    void SetUp() override {
        cursortest::StartedEngine();
        std::unique_ptr<TDataCursor> maker = database_.NewCursor("Kinds", true);
        TTableDesign design = KindsDesign();
        maker->CreateTable(design, false);
        cursor_ = database_.NewCursor("Kinds");
        cursor_->OpenCursor();
        record_.assign(cursor_->RecordSize(), 0);
    }
    uint16_t SizeOf(int16_t field) const { return cursor_->GetFieldDef(field).StorageSize(); }

    // Members are destroyed from last to first, so the cursor goes before its database and the
    // database before the folder its files lie in. Keep this order.
    ostest::TempFolder folder_;
    cursortest::TDatabase database_{folder_.Path()};
    std::unique_ptr<TDataCursor> cursor_;
    std::vector<uint8_t> record_;
};

// Null is stated apart from Read because the bytes cannot tell: a NULL reads back as all zeros,
// and so does a Boolean 0, which is a value.
struct TWriteCase {
    const char* Name;
    int16_t Field;
    std::vector<uint8_t> Written;  // empty: NULL written
    std::vector<uint8_t> Read;     // the value bytes read back, padded with zeros
    bool Null;
};

TEST_F(FieldValues, WritesReadBackExactly) {
    const std::vector<TWriteCase> cases = {
        {"trailing blanks go", kText, Text("abc   "), Text("abc"), false},
        {"a fixed field keeps them", kFixed, Text("abc   "), Text("abc   "), false},
        {"as many characters as declared", kText, Text("0123456789"), Text("0123456789"), false},
        {"a longer text is cut at the declared length", kText, Text("abcdefghijklmnopqrst"),
         Text("abcdefghij"), false},
        {"the empty string is NULL", kText, Text(""), {}, true},
        {"only blanks is NULL", kText, Text("    "), {}, true},
        {"blanks kept in a fixed field are a value", kFixed, Text("  "), Text("  "), false},
        {"upper case", kUpper, Text("MiXed case"), Text("MIXED CASE"), false},
        {"lower case", kLower, Text("MiXed Case"), Text("mixed case"), false},
        {"NULL written", kText, {}, {}, true},
        {"a boolean 2 is stored as 1", kFlag, Bytes<int16_t>(2), Bytes<int16_t>(1), false},
        {"a boolean 0 is false, not NULL", kFlag, Bytes<int16_t>(0), Bytes<int16_t>(0), false},
        {"small integer", kSmall, Bytes<int16_t>(-32768), Bytes<int16_t>(-32768), false},
        {"integer", kWhole, Bytes<int32_t>(-7), Bytes<int32_t>(-7), false},
        {"float", kReal, Bytes<double>(2.5), Bytes<double>(2.5), false},
        {"large integer", kBig, Bytes<int64_t>(int64_t{1} << 40), Bytes<int64_t>(int64_t{1} << 40), false},
        {"date", kDay, Bytes<int32_t>(738000), Bytes<int32_t>(738000), false},
    };
    for (const TWriteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The image starts as garbage, not zeros, so a write passes only if it sets the null state
        // and the value itself and leaves no old bytes behind a short text. Refilling it for each
        // case also keeps the cases independent.
        std::fill(record_.begin(), record_.end(), uint8_t{0xEE});
        cursor_->SetFieldValue(c.Field, record_.data(), false, false,
                               c.Written.empty() ? nullptr : c.Written.data());
        // A second filler shows whether the read fills the whole buffer: any byte it left alone
        // would still be 0xAA where a zero is expected, for a NULL as well.
        std::vector<uint8_t> read(SizeOf(c.Field), 0xAA);
        bool isNull = false;
        cursor_->GetFieldValue(c.Field, record_.data(), isNull, read.data());
        EXPECT_EQ(isNull, c.Null);
        std::vector<uint8_t> expected = c.Read;
        // Text("abc") is four bytes; the rest of the field's storage size is expected to be zeros.
        // For a NULL, whose Read is empty, this makes the whole expectation zeros.
        expected.resize(read.size(), 0);
        EXPECT_EQ(read, expected);
        // The table's list reads the same.
        std::vector<uint8_t> again(read.size(), 0xAA);
        cursor_->GetTableFieldValue(c.Field, record_.data(), isNull, again.data());
        EXPECT_EQ(again, read);
    }
}

TEST_F(FieldValues, PseudoFieldsAreTheTablesOnlyAndNeverWritten) {
    // Field -1 is read from the four little-endian bytes at offset 5 of the image, right behind
    // the link word at offset 1. Storing 4711 there by hand gives the read a known answer without
    // appending a row.
    rtl::StoreLE<int32_t>(&record_[5], 4711);
    bool isNull = true;
    int32_t id = 0;
    cursor_->GetTableFieldValue(-1, record_.data(), isNull, reinterpret_cast<uint8_t*>(&id));
    EXPECT_FALSE(isNull);
    EXPECT_EQ(id, 4711);
    const int32_t other = 5;
    // The write is dropped silently: an exception would end the test here, and the check below
    // finds 4711 still in place.
    cursor_->SetTableFieldValue(-1, record_.data(), false, reinterpret_cast<const uint8_t*>(&other));
    EXPECT_EQ(rtl::LoadLE<int32_t>(&record_[5]), 4711);
    // The cursor's own list runs from 1 to 11, so these are the pseudo field, the number below the
    // first field and the one past the last.
    for (const int16_t field : {int16_t{-1}, int16_t{0}, int16_t{12}}) {
        try {
            // No buffer is needed, since the number has to be refused before any value is copied
            // out.
            cursor_->GetFieldValue(field, record_.data(), isNull, nullptr);
            ADD_FAILURE() << field;
        } catch (const EZELTRAEngineError& error) {
            EXPECT_EQ(error.ErrorCode, ZELTRA_OUTOFRANGE);
            EXPECT_EQ(error.TableName, "Kinds");
        }
    }
}

TEST_F(FieldValues, DefinitionsAreFoundByPositionNumberAndName) {
    EXPECT_EQ(cursor_->GetFieldDef(kReal).Name().str(), "Real");
    // Names match without regard to case but only as a whole: "uPPer" finds Upper, while "Note"
    // does not find Notes.
    EXPECT_EQ(cursor_->FindFieldDef("uPPer").FieldNumber(), kUpper);
    EXPECT_TRUE(cursor_->FieldExists("notes"));
    EXPECT_FALSE(cursor_->FieldExists("Note"));
    EXPECT_EQ(cursor_->GetStoredFieldNumber("RecordID"), -1);
    // Zero means not found, while a negative number is a pseudo field that exists, so a caller has
    // to compare with 0 and not test for a positive number.
    EXPECT_EQ(cursor_->GetStoredFieldNumber("Nothing"), 0);
    EXPECT_EQ(cursor_->FindStoredFieldDef("Nothing"), nullptr);
    ASSERT_NE(cursor_->FindTableFieldDef("Day"), nullptr);
    EXPECT_EQ(cursor_->FindTableFieldDef("Day")->FieldNumber(), kDay);
    try {
        // Unlike FindStoredFieldDef, which answers null for an unknown name, this lookup throws,
        // and its message carries the name that was asked for.
        cursor_->FindFieldDef("Nothing");
        ADD_FAILURE();
    } catch (const EZELTRAEngineError& error) {
        EXPECT_EQ(error.ErrorCode, ZELTRA_OUTOFRANGE);
        EXPECT_NE(std::string(error.what()).find("Nothing"), std::string::npos);
    }
}

// Types the columns of an expression from the cursor's stored fields.
class TTableColumns : public TColumnLookup {
public:
    explicit TTableColumns(TDataCursor& cursor) : cursor_(cursor) {}
    // Called while an expression is verified: it copies number, type, subtype and size from the
    // definition into the column's token. False reports an unknown name and leaves the token as it
    // was.
    bool LookupColumn(TExpToken& column) override {
        const TFieldDefinition* def = cursor_.FindStoredFieldDef(column.ColumnName.view());
        if (def == nullptr) return false;
        column.FieldNo = def->FieldNumber();
        column.DataType = def->FieldType();
        column.SubType = def->SubType();
        column.SetDataSize(def->StorageSize());
        return true;
    }

private:
    TDataCursor& cursor_;
};

// Parses the text into a tree, then has the verifier type it against the cursor's fields. Only the
// tree leaves the function; the parser, the verifier and the column lookup end with it.
ExpressionHolder TypedExpression(TDataCursor& cursor, std::string_view text) {
    TExpressionParser parser(nullptr);
    parser.ErrorCode = ZELTRA_INVALIDFILTER;
    parser.ContextPhrase = "computed field";
    parser.SetText(text, 1, 1);
    // Fetches the first token, from which ParseExpression starts.
    parser.NextToken();
    ExpressionHolder tree = parser.ParseExpression(0);
    TTableColumns columns(cursor);
    TExpressionVerifier verifier(nullptr);
    verifier.ErrorCode = ZELTRA_INVALIDFILTER;
    verifier.ContextPhrase = "computed field";
    // The verifier is given only the address of the lookup, so columns is declared before it and
    // outlives it.
    verifier.SetColumnLookup(&columns);
    verifier.Verify(*tree, false, true);
    return tree;
}

TEST_F(FieldValues, ComputedFieldsFollowEveryWriteAndSeeANullMemoAsEmptyText) {
    // SetFieldDefs takes the complete list, so the two computed fields are added to a copy of the
    // present one, with the numbers that follow kNotes.
    std::vector<TFieldDefinition> defs(cursor_->FieldDefs().begin(), cursor_->FieldDefs().end());
    defs.push_back(Field(12, "Twice", fieldtype::Integer));
    defs.back().SetCalculated(true);
    defs.push_back(Field(13, "Marked", fieldtype::String, 20));
    defs.back().SetCalculated(true);
    // The definitions go in before the expressions, which are attached by field number. The record
    // below is sized after both, because record_ was sized for the list without the computed
    // fields.
    cursor_->SetFieldDefs(defs);
    cursor_->SetComputedExpression(12, TypedExpression(*cursor_, "Whole * 2"));
    cursor_->SetComputedExpression(13, TypedExpression(*cursor_, "Notes + '!'"));
    std::vector<uint8_t> record(cursor_->RecordSize(), 0);

    const int32_t whole = 21;
    // Writing Whole is what evaluates the computed fields: nothing else is called before Twice
    // reads 21 * 2 = 42. Notes is never written and counts as NULL in the zeroed image.
    cursor_->SetFieldValue(kWhole, record.data(), false, false, reinterpret_cast<const uint8_t*>(&whole));
    bool isNull = true;
    int32_t twice = 0;
    cursor_->GetFieldValue(12, record.data(), isNull, reinterpret_cast<uint8_t*>(&twice));
    EXPECT_FALSE(isNull);
    EXPECT_EQ(twice, 42);
    // The NULL memo reads as the empty text, so the join is not NULL.
    std::vector<uint8_t> marked(21, 0);
    cursor_->GetFieldValue(13, record.data(), isNull, marked.data());
    EXPECT_FALSE(isNull);
    EXPECT_STREQ(reinterpret_cast<const char*>(marked.data()), "!");

    // A computed field is written only when forced.
    const int32_t other = 7;
    cursor_->SetFieldValue(12, record.data(), false, false, reinterpret_cast<const uint8_t*>(&other));
    cursor_->GetFieldValue(12, record.data(), isNull, reinterpret_cast<uint8_t*>(&twice));
    EXPECT_EQ(twice, 42);
    // The fourth argument forces the write. The 7 stays although Whole is still 21, so reading
    // returns the value held in the image and does not evaluate the expression again.
    cursor_->SetFieldValue(12, record.data(), false, true, reinterpret_cast<const uint8_t*>(&other));
    cursor_->GetFieldValue(12, record.data(), isNull, reinterpret_cast<uint8_t*>(&twice));
    EXPECT_EQ(twice, 7);
    // NULL in, NULL out.
    cursor_->SetFieldValue(kWhole, record.data(), false, false, nullptr);
    // Writing Whole evaluated Twice anew and replaced the forced 7. Only the null state is asked
    // for here, hence no buffer.
    cursor_->GetFieldValue(12, record.data(), isNull, nullptr);
    EXPECT_TRUE(isNull);
}

}  // namespace
}  // namespace zeltra
