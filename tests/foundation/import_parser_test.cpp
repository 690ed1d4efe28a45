/*
 * Feeds short strings to the import tokenizer and compares the tokens, positions and error details
 * it reports. A helper builds the configured parser, SetText gives it a text, and NextToken steps
 * through that text until the end-of-text kind comes back. The parser does not count lines by
 * itself here: its user calls NextLine after a line feed token, and the expected lines and columns
 * rely on that. Errors are caught and returned as objects, so that their fields can be compared
 * one by one.
 */
#include "engine/foundation/text/import_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"

namespace zeltra {
namespace {

// Pairs a kind with its value so that a whole token sequence can be compared in one EXPECT_EQ.
struct Token {
    uint8_t kind;
    std::string value;
    friend bool operator==(const Token&, const Token&) = default;
};

// googletest uses this operator to print a mismatch. The cast matters because a uint8_t would be
// streamed as a character: a comma token prints as 44:[,].
std::ostream& operator<<(std::ostream& out, const Token& t) {
    return out << int(t.kind) << ":[" << t.value << "]";
}

// The error tests depend on these settings: TableName comes back in the error, and Context
// supplies the "in import data" at the end of the details.
TImportParser MakeParser() {
    TImportParser parser(nullptr);
    parser.Delimiter = ',';
    parser.ErrorCode = ZELTRA_IMPORTERROR;
    parser.TableName = "Employee";
    parser.Context = "import data";
    return parser;
}

// Every token up to the end of the text, calling NextLine after each line end
// as the import does.
std::vector<Token> Tokens(TImportParser& parser) {
    std::vector<Token> tokens;
    while (parser.NextToken() != kImportEndOfText) {
        // Kind and value are taken before the next NextToken call moves on to another token.
        tokens.push_back({parser.TokenKind(), parser.GetTokenValue()});
        if (parser.IsToken(kImportLineFeed)) parser.NextLine();
    }
    return tokens;
}

TEST(ImportParser, CutsALineIntoValuesAndDelimiters) {
    TImportParser parser = MakeParser();
    // The comma inside the quotes belongs to the value. Blanks before a token are skipped, but
    // those after an unquoted value are kept, and a doubled double quote inside it becomes one.
    const std::string text = " 'a,b' , c\"\"d  ,e";
    parser.SetText(text);
    EXPECT_EQ(Tokens(parser), (std::vector<Token>{{kImportSingleQuoted, "a,b"},
                                                  {',', ","},
                                                  {kImportValue, "c\"d  "},
                                                  {',', ","},
                                                  {kImportValue, "e"}}));
    // At the end every call gives the end of text again.
    EXPECT_EQ(parser.NextToken(), kImportEndOfText);
    EXPECT_EQ(parser.NextToken(), kImportEndOfText);
}

TEST(ImportParser, QuotedValuesLineEndsAndRawText) {
    TImportParser parser = MakeParser();
    // A tab is not skipped like a blank but starts the value, and a single quote in the middle of
    // an unquoted value opens nothing. CR and LF arrive as two separate tokens.
    const std::string text = "'it''s',\"say \"\"hi\"\"\",\r\n\tx'y\n";
    parser.SetText(text);
    EXPECT_EQ(Tokens(parser), (std::vector<Token>{{kImportSingleQuoted, "it's"},
                                                  {',', ","},
                                                  {kImportDoubleQuoted, "say \"hi\""},
                                                  {',', ","},
                                                  {kImportCarriageReturn, "\r"},
                                                  {kImportLineFeed, "\n"},
                                                  {kImportValue, "\tx'y"},
                                                  {kImportLineFeed, "\n"}}));
    // GetTokenText returns the source as written, with its quotes and doubling, where
    // GetTokenValue gave it's for the same input.
    parser.SetText("'it''s'");
    parser.NextToken();
    EXPECT_EQ(parser.GetTokenText(), "'it''s'");
    // A 0 byte ends the text like its end does.
    parser.SetText(std::string_view("a\0b", 3));
    // The explicit length of 3 is what brings the zero byte and the b into the text; a plain
    // literal would already stop at the zero.
    EXPECT_EQ(Tokens(parser), (std::vector<Token>{{kImportValue, "a"}}));
}

TEST(ImportParser, ColumnsCountFromTheStartOfTheLine) {
    TImportParser parser = MakeParser();
    parser.SetText("ab,cd\n  ef");
    std::vector<std::pair<int32_t, int32_t>> places;
    while (parser.NextToken() != kImportEndOfText) {
        places.emplace_back(parser.Line(), parser.GetColumn());
        if (parser.IsToken(kImportLineFeed)) parser.NextLine();
    }
    EXPECT_EQ(places, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 3}, {1, 4}, {1, 6}, {2, 3}}));
}

// Without an exception this records a failure but still returns an empty error, so the caller's
// comparisons run on.
EZELTRAEngineError Raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const EZELTRAEngineError& e) {
        return e;
    }
    ADD_FAILURE() << "no engine error raised";
    return EZELTRAEngineError(TEngineLastError{});
}

TEST(ImportParser, UnterminatedQuoteRaisesTheImportErrorWithItsPlace) {
    TImportParser parser = MakeParser();
    // The carriage return ends the search for the closing quote. The reported place is that of the
    // opening quote, not the point where the search stopped.
    parser.SetText("'abc\rnext");
    const EZELTRAEngineError e = Raised([&] { parser.NextToken(); });
    EXPECT_EQ(e.ErrorCode, ZELTRA_IMPORTERROR);
    EXPECT_EQ(e.TableName, "Employee");
    EXPECT_EQ(e.DatabaseName, "");
    EXPECT_EQ(e.Detail, "Expected ' but instead found 'ab in import data");
    EXPECT_EQ(e.Line, 1);
    EXPECT_EQ(e.Column, 1);
    EXPECT_TRUE(
        std::string(e.what()).ends_with("An error occurred during the import into the table 'Employee' - "
                                        "Expected ' but instead found 'ab in import "
                                        "data"))
        << e.what();

    parser.SetText("a,\n  \"x");
    EXPECT_EQ(parser.NextToken(), kImportValue);
    EXPECT_EQ(parser.NextToken(), ',');
    EXPECT_EQ(parser.NextToken(), kImportLineFeed);
    parser.NextLine();
    const EZELTRAEngineError atEnd = Raised([&] { parser.NextToken(); });
    EXPECT_EQ(atEnd.Detail, "Expected \" but instead found \" in import data");
    EXPECT_EQ(atEnd.Line, 2);
    EXPECT_EQ(atEnd.Column, 3);
    // A line end right after the opening quote leaves no token text to show.
    parser.SetText("'\n");
    EXPECT_EQ(Raised([&] { parser.NextToken(); }).Detail, "Expected ' but instead found  in import data");
}

TEST(ImportParser, OwnerComplaintsNameTheToken) {
    TImportParser parser = MakeParser();
    parser.SetText("abc\n");
    parser.NextToken();
    // Raising does not advance the parser, so both this call and the next one name the same token,
    // abc.
    EXPECT_EQ(Raised([&] { parser.RaiseExpected(','); }).Detail,
              "Expected , but instead found abc in import data");
    EXPECT_EQ(Raised([&] { parser.RaiseInvalidToken(); }).Detail,
              "Invalid expression abc found in import data");
    EXPECT_EQ(Raised([&] { parser.RaiseError("Too many values"); }).Detail, "Too many values in import data");
    // Moves to the line feed, for which the message says that the comma is missing instead of
    // showing a found token.
    parser.NextToken();
    EXPECT_EQ(Raised([&] { parser.RaiseExpected(','); }).Detail, "Missing , in import data");
    // Messages are cut at 255 characters.
    EXPECT_EQ(Raised([&] { parser.RaiseError(std::string(300, 'x')); }).Detail.size(), 255u);
}

}  // namespace
}  // namespace zeltra
