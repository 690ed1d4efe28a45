// The elements of definition statements read one at a time: column names
// and types, column attributes, the DEFAULT, MIN and MAX literals, index
// fields, the constant texts and characters of options, and the target
// columns and values of INSERT and UPDATE.
#include <gtest/gtest.h>

#include <functional>

#include "engine/expr/parse/expression_parser.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/foundation/values/field_type_codes.h"
#include "sql/support/sql_fixture.h"

namespace zeltra {
namespace {

// Sets a query's parser on a short piece of text, calls one reading method and compares what it
// stored, or the message it raised. ErrorOf runs the reading, and each table-driven loop then
// picks the value or the message to compare, so one expected string serves accepted and refused
// text alike. Left shows where reading stopped, which matters because a reader must leave the next
// token for its caller.
class DefinitionElements : public testing::SqlFixture {
protected:
    // The message of the error reading text with read raises.
    std::string ErrorOf(std::string_view text, const std::function<void(TDataQuery&)>& read) {
        TDataQuery& query = ElementsOf(text);
        // Only the engine's own error counts as a refusal; another exception leaves ErrorOf and
        // fails the test.
        try {
            read(query);
        } catch (const EZELTRAEngineError& e) {
            return e.Detail;
        }
        return "no error";
    }
    // The token left after reading.
    static std::string Left(const TDataQuery& query) { return query.Statement().Parser().GetTokenText(); }
};

TEST_F(DefinitionElements, LiteralsOfDefaultMinimumAndMaximum) {
    struct Case {
        std::string text;
        // Selects the literal's role and with it the word in the message: 0 default, 1 minimum, 2
        // maximum.
        uint8_t which;
        std::string value;
    };
    // A sign and its number are joined without the blank, so + 3 gives +3. Strings lose their
    // quotes, words keep their case, and reading stops after one literal, which is why 2.5 x gives
    // 2.5.
    const Case cases[] = {
        {"-5", 0, "-5"},
        {"+ 3", 2, "+3"},
        {"'abc'", 0, "abc"},
        {"2.5 x", 1, "2.5"},
        {"TRUE", 0, "TRUE"},
        {"current_date", 0, "current_date"},
        {"NULL", 0, "Expected default expression but instead found NULL in SELECT SQL statement"},
        {"x", 1, "Expected minimum expression but instead found x in SELECT SQL statement"},
        {"(1)", 2, "Expected maximum expression but instead found ( in SELECT SQL statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string value;
        const std::string error =
            ErrorOf(c.text, [&](TDataQuery& q) { value = q.ParseDefaultValue(c.which).str(); });
        EXPECT_EQ(error == "no error" ? value : error, c.value);
    }
}

TEST_F(DefinitionElements, ColumnNamesAndTypes) {
    struct Case {
        std::string text;
        bool typeRequired;
        std::string recorded;  // name, type, subtype, size, scale
    };
    // Size and scale depend on the type: NUMERIC(10,2) keeps only the scale 2 and leaves the size
    // 0. CHAR and VARCHAR share type 1 and differ in the subtype, 31 against 0. A lone g passes
    // with type 0 only where the type is optional.
    const Case cases[] = {
        {"a VARCHAR(20)", true, "a 1/0 20 0"},
        {"a CHAR(5)", true, "a 1/31 5 0"},
        {"b NUMERIC(10,2)", true, "b 8/0 0 2"},
        {"c BYTES(8)", true, "c 9/0 8 0"},
        {"d INTEGER", true, "d 6/0 0 0"},
        {"[e f] BOOLEAN", true, "e f 4/0 0 0"},
        {"g", false, "g 0/0 0 0"},
        {"g", true, "Missing SQL data type in SELECT SQL statement"},
        {"'x' INTEGER", true, "Expected column name but instead found 'x' in SELECT SQL statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string recorded;
        const std::string error = ErrorOf(c.text, [&](TDataQuery& q) {
            TCreateField field(q);
            q.ParseColumnDefinition(field, c.typeRequired);
            recorded = field.Name.str() + " " + std::to_string(field.DataType) + "/" +
                       std::to_string(field.SubType) + " " + std::to_string(field.Size) + " " +
                       std::to_string(field.Scale);
        });
        EXPECT_EQ(error == "no error" ? recorded : error, c.recorded);
    }
    // REDEFINE reads a new name, whose type belongs to the same column.
    TDataQuery& query = ElementsOf("a b INTEGER");
    TCreateField field(query);
    field.Redefine = true;
    // The type has to be optional here, since the word after a is the new name b, not a type. The
    // second call goes on from b with the same field, fills NewName and leaves Name as it was.
    query.ParseColumnDefinition(field, false);
    query.ParseColumnDefinition(field, true);
    EXPECT_EQ(field.Name.str(), "a");
    EXPECT_EQ(field.NewName.str(), "b");
    EXPECT_EQ(field.DataType, fieldtype::Integer);
}

TEST_F(DefinitionElements, ColumnAttributesAreReadOnceEachInTheirOrder) {
    TDataQuery& query = ElementsOf(
        "a CHAR(10) DESCRIPTION 'Name' NOT NULL UNIQUE DEFAULT 'x' MINIMUM 'a' MAX 'z' CHARCASE UPPER "
        "COMPRESS 5 END");
    TCreateField field(query);
    // The name and type come first: the attributes start where the type ends, and UNIQUE takes the
    // column's name for its index.
    query.ParseColumnDefinition(field, true);
    query.ParseColumnAttributes(field);
    // END is no attribute, so reading stops there and leaves it as the current token.
    EXPECT_EQ(Left(query), "END");
    EXPECT_EQ(field.Description.str(), "Name");
    EXPECT_TRUE(field.Required && field.RequiredGiven);
    EXPECT_EQ(field.Default.str(), "x");
    EXPECT_EQ(field.Minimum.str(), "a");
    EXPECT_EQ(field.Maximum.str(), "z");
    EXPECT_EQ(field.CharCase, 2);
    EXPECT_EQ(field.Compression, 5);
    EXPECT_TRUE(field.DefaultGiven && field.MinimumGiven && field.MaximumGiven && field.CharCaseGiven &&
                field.CompressionGiven && field.DescriptionGiven);
    // UNIQUE on a column becomes an index of the query, named after the column and holding it as
    // its single field. Column 40 is where the word UNIQUE starts in the text.
    ASSERT_EQ(query.CreateIndexes.size(), 1u);
    const TCreateIndex& index = *query.CreateIndexes.front();
    EXPECT_TRUE(index.Unique);
    EXPECT_EQ(index.Name.str(), "a");
    EXPECT_EQ(index.Column, 40u);
    ASSERT_EQ(index.Fields.size(), 1u);
    EXPECT_EQ(index.Fields.front()->Name.str(), "a");

    struct Case {
        std::string text;
        std::string left;  // the token the attributes end at, or the error
    };
    const Case cases[] = {
        // Of two alternatives only the first is read.
        {"a INTEGER NOT NULL NULLABLE", "NULLABLE"},
        {"a INTEGER PRIMARY KEY UNIQUE", "UNIQUE"},
        {"a INTEGER NOT x", "Expected NULL but instead found x in SELECT SQL statement"},
        {"a INTEGER PRIMARY a", "Expected KEY but instead found a in SELECT SQL statement"},
        {"a INTEGER CHARCASE TITLE",
         "Expected UPPER, LOWER, or NOCHANGE but instead found TITLE in SELECT SQL statement"},
        {"a INTEGER COMPRESS x", "Expected Integer but instead found x in SELECT SQL statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string left;
        const std::string error = ErrorOf(c.text, [&](TDataQuery& q) {
            TCreateField column(q);
            q.ParseColumnDefinition(column, true);
            q.ParseColumnAttributes(column);
            left = Left(q);
        });
        EXPECT_EQ(error == "no error" ? left : error, c.left);
    }
}

TEST_F(DefinitionElements, SingleTokenAndExpressionElements) {
    struct Case {
        std::string text;
        std::function<std::string(TDataQuery&)> read;
        std::string result;
    };
    // The item's text keeps the direction as written, while Descending holds its meaning; without
    // a direction the field ascends.
    const auto indexField = [](TDataQuery& q) {
        TCreateIndexField field(q);
        q.ParseIndexField(field);
        return field.Name.str() + (field.Descending ? " desc " : " asc ") + field.ItemText.str();
    };
    const auto constantText = [](TDataQuery& q) { return q.ParseConstantText().str(); };
    // The characters come back as a set, so 'cab' is listed as abc.
    const auto charSet = [](TDataQuery& q) { return CharSetToText(q.ParseCharSetText()); };
    // Shown as a character code: ';' gives 59, an empty string 0.
    const auto delimiter = [](TDataQuery& q) { return std::to_string(q.ParseDelimiterChar()); };
    // Reading ends before the equals sign, so t.a = 1 yields only the correlation name t and the
    // column a.
    const auto targetColumn = [](TDataQuery& q) {
        TUpdateField field(q);
        q.ParseTargetColumn(field);
        return field.CorrelationName.str() + "." + field.ColumnName.str() + " " + field.ItemText.str();
    };
    const auto value = [](TDataQuery& q) {
        TUpdateValue item(q);
        // These options admit the ? marker but no qualified column, so t.a is refused at its dot.
        // Reading ends at the comma, and a line break within the value is dropped from its text.
        q.ParseValue(item, parseoption::Predicates | parseoption::Parameters);
        return item.ItemText.str();
    };
    const Case cases[] = {
        {"t.a = 1", targetColumn, "t.a t.a"},
        {"5", targetColumn, "Expected column name but instead found 5 in SELECT SQL statement"},
        {"1 +\r\n?, 2", value, "1 +?"},
        {"t.a", value, "Invalid expression . found in SELECT SQL statement"},
        {"a DESC", indexField, "a desc a DESC"},
        {"b ASCENDING", indexField, "b asc b ASCENDING"},
        {"c", indexField, "c asc c"},
        {"1", indexField, "Expected column name but instead found 1 in SELECT SQL statement"},
        {"'ab' + 'cd'", constantText, "abcd"},
        {"x", constantText, "Internal error: Column \"x\" specified illegally"},
        {"'cab'", charSet, "abc"},
        {"';'", delimiter, "59"},
        {"''", delimiter, "0"},
        {"5", delimiter,
         "Expected NULL, FixedChar, GUID, or String expression but instead found 5 in SELECT SQL statement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string result;
        const std::string error = ErrorOf(c.text, [&](TDataQuery& q) { result = c.read(q); });
        EXPECT_EQ(error == "no error" ? result : error, c.result);
    }
}

}  // namespace
}  // namespace zeltra
