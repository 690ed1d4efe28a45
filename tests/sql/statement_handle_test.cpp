// The statement handle around a parse: error positions inside a script,
// what Prepare hands on to the query, parameter binding with its buffer
// checks, the callbacks, the plan lines, and freeing.
#include <gtest/gtest.h>

#include <cstring>

#include "cursor/support/cursor_fixture.h"
#include "engine/cursor/data_cursor.h"
#include "engine/expr/expression_tree.h"
#include "engine/foundation/core/error_codes.h"
#include "engine/sql/statement_kinds.h"
#include "sql/support/sql_fixture.h"

namespace zeltra {
namespace {

// Tables t (a, b memo, c, d, k), u (b, c, k) and v (c, d) for the statements to read.
class StatementHandle : public testing::SqlFixture {
protected:
    StatementHandle() {
        CreateTable("t", {"a", "b", "c", "d", "k"});
        CreateTable("u", {"b", "c", "k"});
        CreateTable("v", {"c", "d"});
    }

    // Columns become Integer fields numbered from 1 in the order given, since the number is taken
    // from the size before the field is added.
    void CreateTable(std::string_view name, const std::vector<std::string>& columns) {
        TTableDesign design;
        for (const std::string& column : columns)
            design.Fields.push_back(cursortest::Field(static_cast<int16_t>(design.Fields.size() + 1), column,
                                                      fieldtype::Integer));
        // Only the b of t is a memo; the b of u stays an Integer. Index 1 holds because t lists b
        // second.
        if (name == "t") {
            design.Fields[1].SetFieldType(fieldtype::Blob);
            design.Fields[1].SetSubType(fieldsubtype::Memo);
        }
        TDataCursor cursor(database_);
        cursor.SetTableName(rtl::ShortString(name));
        cursor.Exclusive = true;
        cursor.CreateTable(design, false);
    }
};

TEST_F(StatementHandle, ErrorPositionsCountFromTheOffsetsOfTheScript) {
    struct Case {
        std::string sql;
        int32_t lineOffset, columnOffset;
        int32_t line, column;
    };
    const Case cases[] = {
        {"select a\nfrom t x y", 3, 7, 4, 10},  // a later line counts its columns from 1
        {"select a fro t", 3, 7, 3, 20},        // the first line from the column offset
        {"select a fro t", 1, 1, 1, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const EZELTRAEngineError e = PrepareError(c.sql, c.lineOffset, c.columnOffset);
        EXPECT_EQ(e.Line, c.line);
        EXPECT_EQ(e.Column, c.column);
    }
    EXPECT_TRUE(
        std::string(PrepareError("select a\nfrom t x y", 3, 7).what())
            .ends_with("SQL parsing error - Expected end of statement but instead found y in SELECT SQL "
                       "statement at line 4, column 10"));
}

TEST_F(StatementHandle, TheContextIsTheLeadingKeywordsAsWritten) {
    // Blanks and comments between the keywords stand in the context, in capitals.
    const EZELTRAEngineError e = PrepareError("create /*x*/ unique index i t (a)");
    EXPECT_NE(e.Detail.find(" in CREATE /*X*/ UNIQUE SQL statement"), std::string::npos) << e.Detail;
    // With nothing but a comment there is no leading keyword to name. The 15 characters compared
    // are just the length of the expected beginning; what follows the comma is left open.
    EXPECT_EQ(PrepareError("  /* nothing */ ").Detail.substr(0, 15), "Missing SELECT,");
}

TEST_F(StatementHandle, PrepareHandsTheQueryItsKindTextAndRowLimit) {
    TQueryStatement& statement = NewStatement();
    // The live request and the row limit are set before Prepare, because the query they are
    // checked on below comes out of that call.
    statement.RequestLive = true;
    statement.SetMaxRowCount(5);
    // Of a script only the first statement is prepared. Its text keeps the closing semicolon, and
    // the second SELECT stays out of it.
    statement.Prepare("SELECT a FROM t; SELECT b FROM u", 1, 1);
    EXPECT_TRUE(statement.Prepared());
    EXPECT_EQ(statement.StatementKind(), statementkind::Select);
    EXPECT_EQ(statement.TableName().str(), "");
    EXPECT_EQ(statement.Query()->StatementText, "SELECT a FROM t;");
    EXPECT_TRUE(statement.Query()->RequestLive);
    EXPECT_EQ(statement.Query()->MaxRowCount, 5);
    // Once a query exists, a new limit must reach it at once, without another Prepare.
    statement.SetMaxRowCount(7);
    EXPECT_EQ(statement.Query()->MaxRowCount, 7);
    // A failed parse leaves the statement unprepared, its markers forgotten.
    EXPECT_THROW(statement.Prepare("SELECT a FROM t WHERE a = ? AND", 1, 1), EZELTRAEngineError);
    EXPECT_FALSE(statement.Prepared());
    EXPECT_EQ(statement.ParamCount(), 0);
}

// Parameter values in the record form: a presence byte, then the value; a
// BLOB gives its length and a handle into the table of BLOB values.
class ParameterBuffer {
public:
    // Takes a slot of five bytes: the presence byte, then the value. The value is written even
    // when it is marked absent, so only the presence byte makes the marker NULL.
    void AddInteger(int32_t value, bool present = true) {
        TFieldDefinition& definition = Define(fieldtype::Integer, 0, 4);
        Slot(definition)[0] = present ? 1 : 0;
        std::memcpy(Slot(definition) + 1, &value, sizeof value);
    }
    // Takes a slot of nine bytes: presence at 0, length at 1 to 4, handle at 5 to 8. Neither
    // length nor handle is compared with blobs_, which lets a test describe a BLOB that isn't
    // there.
    void AddBlob(uint8_t subType, int32_t length, uint32_t handle) {
        TFieldDefinition& definition = Define(fieldtype::Blob, subType, 8);
        Slot(definition)[0] = 1;
        std::memcpy(Slot(definition) + 1, &length, sizeof length);
        std::memcpy(Slot(definition) + 5, &handle, sizeof handle);
    }
    // A definition whose slot starts at offset, whatever the buffer holds.
    void AddIntegerAt(uint16_t offset) { Define(fieldtype::Integer, 0, 4).SetOffset(offset); }
    TStatementParams Params() const { return {definitions_, buffer_, blobs_}; }

    // A handle is an index into this vector. The spans own nothing, so the bytes they point to
    // must outlive the buffer's use.
    std::vector<std::span<const uint8_t>> blobs_;

private:
    // Appends a definition and a zeroed slot at the end of the buffer. An Integer followed by a
    // BLOB gets offsets 0 and 5 and a buffer of 5 + 9 = 14 bytes. The reference returned holds
    // only until the next Define, which may move the vector.
    TFieldDefinition& Define(uint8_t type, uint8_t subType, uint16_t size) {
        TFieldDefinition& definition = definitions_.emplace_back();
        definition.SetFieldType(type);
        definition.SetSubType(subType);
        definition.SetStorageSize(size);
        definition.SetOffset(static_cast<uint16_t>(buffer_.size()));
        buffer_.resize(buffer_.size() + 1 + size);
        return definition;
    }
    // Ask for the address anew after each Define: growing the buffer may move it, while the offset
    // stays right.
    uint8_t* Slot(const TFieldDefinition& definition) { return buffer_.data() + definition.Offset(); }

    std::vector<TFieldDefinition> definitions_;
    std::vector<uint8_t> buffer_;
};

// Reads the value by the type the token itself carries, so a marker must have been bound before
// this is called.
int32_t IntegerValue(const TExpToken& token) {
    return ExpressionValueAsInteger(token.DataType, token.Value());
}

TEST_F(StatementHandle, MarkersAreNullUntilBoundAndKeepTheirLastValue) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT a FROM t WHERE a = ? AND b = ? AND c = ?", 1, 1);
    // An ASSERT, because the lines below index the markers by position and would read past the end
    // if there were fewer.
    ASSERT_EQ(statement.ParamCount(), 3);
    for (const TExpToken* marker : statement.Params()) EXPECT_TRUE(marker->IsNull);

    const std::string memo = "hello";
    ParameterBuffer first;
    first.blobs_.emplace_back(reinterpret_cast<const uint8_t*>(memo.data()), memo.size());
    first.AddInteger(7);
    first.AddBlob(fieldsubtype::Memo, 5, 0);
    statement.BindParams(first.Params());
    // These references are read again after Execute and after the last BindParams, so the test
    // also counts on binding to change the tokens in place and not to replace them.
    const TExpToken& integer = *statement.Params()[0];
    const TExpToken& text = *statement.Params()[1];
    EXPECT_FALSE(integer.IsNull);
    EXPECT_EQ(IntegerValue(integer), 7);
    // A memo of n bytes binds as n + 1, ending in a zero byte.
    EXPECT_EQ(text.DataType, fieldtype::Blob);
    // An ASSERT again: the next line reads six bytes from the value. The expected string there
    // needs its explicit length, or it would end before the zero byte.
    ASSERT_EQ(text.DataSize(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.Value()), 6), std::string("hello\0", 6));
    EXPECT_TRUE(statement.Params()[2]->IsNull);

    // A second Execute that gives only the first value leaves the second as it was.
    ParameterBuffer second;
    // A definition marked absent differs from no definition at all: the first marker is given and
    // becomes NULL, while the second, left out, keeps its memo.
    second.AddInteger(0, false);
    // Starts with some text so that the empty string checked below can only come from Execute.
    std::string plan = "old";
    TDataCursor* result = nullptr;
    EXPECT_TRUE(statement.Execute(result, second.Params(), false, plan, false, false, false));
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(plan, "");
    EXPECT_TRUE(integer.IsNull);
    EXPECT_EQ(text.DataSize(), 6u);

    // A BLOB of another subtype binds as its bytes alone.
    ParameterBuffer plain;
    plain.blobs_.emplace_back(reinterpret_cast<const uint8_t*>(memo.data()), memo.size());
    plain.AddInteger(1);
    // The length in the slot decides, not the size of the BLOB: three of the five bytes are bound,
    // and no zero byte is added as it is for a memo.
    plain.AddBlob(fieldsubtype::None, 3, 0);
    statement.BindParams(plain.Params());
    EXPECT_EQ(text.DataSize(), 3u);
}

TEST_F(StatementHandle, BindingReadsNothingOutsideWhatItWasGiven) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT a FROM t WHERE a = ? AND b = ?", 1, 1);
    const std::string bytes = "abc";
    // Makes one good Integer and one BLOB described by the length and handle given, while the
    // table holds a single BLOB of three bytes. The buffer can be returned by value since its
    // definitions hold offsets, not addresses, and the spans point into bytes, which outlives it.
    const auto withBlob = [&](int32_t length, uint32_t handle) {
        ParameterBuffer buffer;
        buffer.blobs_.emplace_back(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        buffer.AddInteger(1);
        buffer.AddBlob(fieldsubtype::None, length, handle);
        return buffer;
    };
    // Definitions beyond the markers are ignored, wherever their slots would lie.
    ParameterBuffer extra = withBlob(3, 0);
    // A third definition for two markers, its offset far beyond the few bytes of the buffer;
    // binding must stop at the markers before it looks at this slot.
    extra.AddIntegerAt(60000);
    EXPECT_NO_THROW(statement.BindParams(extra.Params()));

    ParameterBuffer outside;
    // The buffer has five bytes and the slot needs five, so starting at 2 it would run through
    // byte 6, two past the end.
    outside.AddIntegerAt(2);
    // In order: a handle of 1 where only 0 exists, a length of 4 for three bytes, a negative
    // length, and a slot that runs over the end of the buffer.
    ParameterBuffer cases[] = {withBlob(3, 1), withBlob(4, 0), withBlob(-1, 0), outside};
    for (const ParameterBuffer& buffer : cases) {
        // Caught by hand and not with EXPECT_THROW, because the error code counts as well as the
        // type.
        try {
            statement.BindParams(buffer.Params());
            ADD_FAILURE() << "bound outside the parameter values";
        } catch (const EZELTRAEngineError& e) {
            EXPECT_EQ(e.ErrorCode, ZELTRA_SQLEXEC);
        }
    }
}

TEST_F(StatementHandle, CallbacksGetTheirDataFirstAndTheServingThreadOnTheServer) {
    TQueryStatement& statement = NewStatement();
    void* seen = nullptr;
    int32_t percent = 0;
    int owner = 0;
    // The callback is a function paired with a data pointer, and the pointer comes back as its
    // first argument; here that is the address of owner.
    statement.SetProgressCallback({[&](void* data, int32_t p) { seen = data, percent = p; }, &owner});
    statement.DoProgress(40);
    EXPECT_EQ(seen, &owner);
    EXPECT_EQ(percent, 40);
    int thread = 0;
    // From here on the callback gets this pointer in place of the data it was registered with,
    // though the callback itself is not set again.
    statement.SetCallbackThread(&thread);
    statement.Prepare("SELECT a FROM t", 1, 1);
    // This call starts from the query, so 60 arriving in percent shows that the query passes its
    // progress back to the statement's callback.
    TDataQuery::CursorProgress(statement.Query(), 60);
    EXPECT_EQ(seen, &thread);
    EXPECT_EQ(percent, 60);
    // Callbacks never set stay unset.
    EXPECT_NO_THROW(statement.DoLogMessage("line"));
    // With no callback to answer, the flag must come back as it went in.
    bool abort = false;
    statement.DoQueryProgress(10, abort);
    EXPECT_FALSE(abort);
}

TEST_F(StatementHandle, PlanLinesWrapAtBlanksOnly) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT a FROM t", 1, 1);
    // Each word carries the length of the text before it: word0, word6, word12 and so on. As no
    // two are alike, a piece lost or moved by the wrapping shows when the lines are joined again.
    std::string words;
    while (words.size() < 200) words += "word" + std::to_string(words.size()) + " ";
    // Has no blank to break at, so it must come back whole although it is far longer than a
    // wrapped line.
    const std::string solid(200, 'x');
    statement.Query()->AddPlanLine(solid);
    statement.Query()->AddPlanLine(words);
    statement.Query()->AddPlanLine("");
    const std::vector<std::string>& plan = statement.PlanText();
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0], solid);
    EXPECT_EQ(plan[2], "");
    std::string rejoined;
    std::size_t lines = 0;
    // Cuts the entry at its line breaks. The comparison is <= so that an empty line after a final
    // break would be counted too; after the last line, start is two past the size and the loop
    // ends.
    for (std::size_t start = 0; start <= plan[1].size(); ++lines) {
        const std::size_t end = std::min(plan[1].find("\r\n", start), plan[1].size());
        EXPECT_LE(end - start, 80u);
        // Only the line breaks are dropped here, so the comparison with words below also proves
        // that the blanks at the breaks were kept.
        rejoined += plan[1].substr(start, end - start);
        start = end + 2;
    }
    // At least 200 characters in lines of no more than 80 need three lines.
    EXPECT_GE(lines, 3u);
    EXPECT_EQ(rejoined, words);
}

TEST_F(StatementHandle, FreeingTwiceIsHarmlessAndAFreedStatementPreparesNothing) {
    TQueryStatement& statement = NewStatement();
    statement.Prepare("SELECT a FROM t WHERE a = ?", 1, 1);
    statement.FreeStatement();
    statement.FreeStatement();
    EXPECT_EQ(statement.Query(), nullptr);
    EXPECT_EQ(statement.ParamCount(), 0);
    // A freed statement can't be brought back by preparing it again: the call must throw.
    EXPECT_THROW(statement.Prepare("SELECT a FROM t", 1, 1), EZELTRAEngineError);
}

TEST_F(StatementHandle, ADatabaseClosedFirstFreesItsPreparedStatements) {
    // Made with new and never deleted here, since closing the database frees it. The pointer must
    // not be used after that. The marker stands inside the subquery, and ParamCount must count it
    // there as well.
    auto* statement = new TQueryStatement(database_);
    statement->Prepare("SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE c = ?)", 1, 1);
    EXPECT_EQ(statement->ParamCount(), 1);
    session_.CloseDataDirectory(&database_);  // frees the statement; the sanitizer sees any leak
    EXPECT_TRUE(session_.Databases().empty());
}

}  // namespace
}  // namespace zeltra
