/*
 * Parses and verifies a text against a fixed set of typed columns, giving back the typed tree, its
 * root type as text, or the engine error. TestVerifier owns both the parser and the column lookup,
 * and copies the parser's error context so that both phases report alike. For statements it also
 * shares the parser's FakeStatement and query. VerifiedType and VerifyError build a new verifier
 * for each text, so no state carries over between calls.
 */
#include "expr/support/test_verifier.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/foundation/values/field_type_codes.h"
#include "platform/rtl/ansi_case.h"

namespace zeltra::testing {

namespace {

struct ColumnType {
    uint8_t type;
    uint8_t subType;
    uint32_t size;
    uint8_t scale = 0;
};

const std::map<std::string, ColumnType>& KnownColumns() {
    using namespace fieldtype;
    using namespace fieldsubtype;
    // Keys are upper case because LookupColumn converts the name before searching. Omitted scales
    // default to 0; only AMOUNT sets one.
    static const std::map<std::string, ColumnType> columns = {
        {"NAME", {String, 0, 21}},    {"CODE", {String, FixedChar, 6}}, {"WIDE", {String, WideChar, 21}},
        {"GUID", {String, GUID, 39}}, {"NOTES", {Blob, Memo, 8}},       {"PHOTO", {Blob, Graphic, 8}},
        {"DATA", {Blob, 0, 8}},       {"ACTIVE", {Boolean, 0, 2}},      {"SMALL", {SmallInt, 0, 2}},
        {"QTY", {Integer, 0, 4}},     {"ID", {Integer, AutoInc, 4}},    {"PRICE", {Float, Money, 8}},
        {"RATE", {Float, 0, 8}},      {"AMOUNT", {BCD, 0, 34, 2}},      {"RAW", {Bytes, 0, 16}},
        {"HIRED", {Date, 0, 4}},      {"START", {Time, 0, 4}},          {"STAMP", {Timestamp, 0, 8}},
        {"UNITS", {Word, 0, 2}},      {"VAR", {VarBytes, 0, 16}},       {"BIG", {LargeInt, 0, 8}},
    };
    return columns;
}

// Statements get the select item options with parameters and sub-queries added, so one set covers
// the texts tests verify.
uint8_t ParseOptions(ParserOwner owner) {
    return owner == ParserOwner::Filter
               ? kFilterOptions
               : kSelectItemOptions | parseoption::Parameters | parseoption::SubQueries;
}

}  // namespace

bool FakeColumns::LookupColumn(TExpToken& column) {
    if (column.ColumnName.empty()) {  // the result column of an IN sub-query
        column.DataType = fieldtype::Integer;
        column.SetDataSize(4);
        return true;
    }
    const auto found = KnownColumns().find(rtl::AnsiUpperCase(column.ColumnName.str()));
    if (found == KnownColumns().end()) return false;
    const ColumnType& type = found->second;
    // The number is the position in the map's sorted key order, not in the list above: ACTIVE is
    // 1, AMOUNT 2 and BIG 3. Adding a column shifts the numbers of those sorting after it.
    column.FieldNo = static_cast<int16_t>(std::distance(KnownColumns().begin(), found) + 1);
    column.DataType = type.type;
    column.SubType = type.subType;
    column.SetDataSize(type.size);
    column.Scale = type.scale;
    return true;
}

TestVerifier::TestVerifier(ParserOwner owner) : TExpressionVerifier(nullptr), Parser(owner) {
    ErrorCode = Parser.ErrorCode;
    DatabaseName = Parser.DatabaseName;
    TableName = Parser.TableName;
    ContextPhrase = Parser.ContextPhrase;
    if (owner == ParserOwner::Statement) {
        Statement = &Parser.Fake;
        Query = Parser.Query;
    }
    SetColumnLookup(&Columns);
}

ExpressionHolder TestVerifier::Verify(std::string_view text, bool predicate, bool allowNull) {
    // The owner isn't stored; a parser without a statement is taken to be a filter's.
    const bool filter = Parser.Statement == nullptr;
    ExpressionHolder tree =
        Parser.Parse(text, ParseOptions(filter ? ParserOwner::Filter : ParserOwner::Statement));
    EXPECT_TRUE(Parser.TokenIs(tokenkind::End)) << "parsing stopped early: " << text;
    // The qualified name is needed to reach the base class, since an unqualified call would look
    // up this class's own Verify.
    TExpressionVerifier::Verify(*tree, predicate, allowNull);
    return tree;
}

std::string TypeOf(const TExpToken& token) {
    // to_string promotes the byte codes to int, so they print as digits rather than characters;
    // AMOUNT gives "8/0 34.2".
    return std::to_string(token.DataType) + "/" + std::to_string(token.SubType) + " " +
           std::to_string(token.DataSize()) + "." + std::to_string(token.Scale);
}

std::string VerifiedType(std::string_view text, bool allowNull) {
    TestVerifier verifier;
    try {
        return TypeOf(*verifier.Verify(text, false, allowNull));
    } catch (const EZELTRAEngineError& e) {
        return e.Detail;
    }
}

EZELTRAEngineError VerifyError(std::string_view text, ParserOwner owner) {
    TestVerifier verifier(owner);
    try {
        // Only a filter is verified as a predicate; a statement text may yield any type.
        verifier.Verify(text, owner == ParserOwner::Filter, true);
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "no engine error for: " << text;
    return EZELTRAEngineError(TEngineLastError{});
}

}  // namespace zeltra::testing
