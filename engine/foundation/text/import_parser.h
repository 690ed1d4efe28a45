#pragma once
// Cuts the delimited text of a table import into tokens (quoted and unquoted
// values, delimiters, line ends), keeping the line and column of each so that
// every complaint names its place. Complaints leave as the engine error with
// the code and names the owner set.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TDataCursor;
using rtl::ShortString;

// Token kinds; a delimiter's kind is its character code.
inline constexpr uint8_t kImportEndOfText = 0;
inline constexpr uint8_t kImportValue = 1;
inline constexpr uint8_t kImportSingleQuoted = 3;
inline constexpr uint8_t kImportDoubleQuoted = 4;
inline constexpr uint8_t kImportLineFeed = 10;
inline constexpr uint8_t kImportCarriageReturn = 13;

class TImportParser {
public:
    explicit TImportParser(TDataCursor* cursor) : Cursor(cursor) {}

    TDataCursor* Cursor;
    char Delimiter = '\0';
    uint16_t ErrorCode = 0;
    ShortString DatabaseName;
    ShortString TableName;
    ShortString Context;

    // The text ends at its first 0 byte or at its end; the caller keeps it
    // alive while tokens are read. A text read in pieces goes on counting its
    // lines from the line the piece starts with.
    void SetText(std::string_view text, int32_t firstLine = 1);
    uint8_t NextToken();
    bool IsToken(uint8_t kind) const { return tokenKind_ == kind; }
    uint8_t TokenKind() const { return tokenKind_; }
    // The raw characters of the token, quotes included.
    std::string GetTokenText() const;
    // A quoted token's characters between its quotes with that quote's
    // doubling undone; any other token's raw text with both kinds undone.
    std::string GetTokenValue() const;
    // Called by the owner after it consumed a line end.
    void NextLine();
    // Skips blanks (code 32 only).
    void SkipBlanks();
    int32_t Line() const { return line_; }
    int32_t GetColumn() const { return static_cast<int32_t>(tokenStart_ - lineStart_) + 1; }

    [[noreturn]] void RaiseExpected(char ch) const;
    [[noreturn]] void RaiseInvalidToken() const;
    [[noreturn]] void RaiseError(std::string_view msg) const;

private:
    // The byte at Pos, 0 at and past the end of the text.
    char CharAt(std::size_t pos) const { return pos < text_.size() ? text_[pos] : '\0'; }
    bool IsLineEndOrEnd(char ch) const { return ch == '\0' || ch == '\n' || ch == '\r'; }
    uint8_t ScanQuoted(char quote, uint8_t kind);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t tokenStart_ = 0;
    std::size_t tokenEnd_ = 0;
    std::size_t lineStart_ = 0;
    uint8_t tokenKind_ = kImportEndOfText;
    int32_t line_ = 0;
};

}  // namespace zeltra
