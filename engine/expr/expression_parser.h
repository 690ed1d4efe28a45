#pragma once
// The scanner and parser of the expression language, which is also the lexer
// of the whole SQL dialect. One object belongs to each cursor (filters) and to
// each SQL statement and is used by one thread at a time.
//
// Positions are offsets into a private copy of the text, which always ends in
// a zero byte; scanning stops at the first zero byte. Every parse error leaves
// through one of the three raisers, with the error code and context the owner
// set, and the line and column of the current or saved token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/short_string.h"

namespace zeltra {

class TSafeObject;
class TDataQuery;

namespace tokenkind {
inline constexpr uint8_t End = 0;
inline constexpr uint8_t Identifier = 1;
inline constexpr uint8_t BracketedName = 2;
inline constexpr uint8_t String = 3;
inline constexpr uint8_t QuotedName = 4;
inline constexpr uint8_t CharCode = 5;  // "#" and the digits after it
inline constexpr uint8_t Integer = 6;
inline constexpr uint8_t Float = 7;
// Every other kind is a single punctuation character and equals its code.
}  // namespace tokenkind

class TExpressionParser {
public:
    explicit TExpressionParser(TSafeObject* owner) : owner_(owner) {}
    TExpressionParser(const TExpressionParser&) = delete;
    TExpressionParser& operator=(const TExpressionParser&) = delete;

    TSafeObject* Owner() const { return owner_; }

    // Context of every raised error; the owner sets it before each SetText.
    uint16_t ErrorCode = 0;
    rtl::ShortString DatabaseName;
    rtl::ShortString TableName;
    rtl::ShortString ContextPhrase;  // ends every message: "filter expression", "SQL statement"
    TDataQuery* Query = nullptr;     // copied into every node made now

    void ClearText();
    // Starts a new text (up to its first zero byte); call NextToken for the first token.
    void SetText(std::string_view text, int32_t firstLine, int32_t firstColumn);

    uint8_t NextToken();
    uint8_t TokenKind() const { return kind_; }
    bool TokenIs(uint8_t kind) const { return kind_ == kind; }
    void CheckToken(uint8_t kind);
    void ExpectToken(uint8_t kind);
    bool AcceptToken(uint8_t kind);
    bool TokenIsName() const;
    bool TokenIsString() const { return kind_ == tokenkind::String; }
    // An identifier equal to keyword ignoring case; a bracketed or quoted name never is.
    bool TokenIsKeyword(std::string_view keyword) const;
    void CheckKeyword(std::string_view keyword);

    // The raw current token, from its start to the scan position.
    std::string GetTokenText() const;
    // The raw text from the saved token start to the scan position.
    std::string GetSavedTokenText() const;
    // The token's value: delimiters removed, doubled quotes made single.
    std::string TokenString() const;
    int32_t Line() const { return line_; }
    int32_t SavedLine() const { return savedLine_; }
    int32_t TokenColumn() const;
    int32_t SavedTokenColumn() const;
    void SaveTokenPosition();
    void MarkStart() { statementMark_ = tokenStart_; }
    void MarkItemStart() { itemMark_ = tokenStart_; }
    // From the statement mark to the end of the previous token.
    std::string GetMarkedText() const;
    // From the item mark to the end of the previous token, without CR and LF.
    std::string GetMarkedItemText() const;
    std::string GetText() const { return text_; }

    [[noreturn]] void ExpectedCharError(char ch);
    [[noreturn]] void ExpectedError(std::string_view what, bool atPrevious);
    [[noreturn]] void InvalidExpressionError(bool atPrevious);

private:
    // The text always ends in a zero byte, so looking one past any character is safe.
    unsigned char At(std::size_t position) const {
        return static_cast<unsigned char>(text_.c_str()[position]);
    }
    std::string Span(std::size_t from, std::size_t to) const;
    void SkipBlanksAndComments();
    void SkipCharacter();
    void ScanDelimited(char closing, bool doubledClosingIsEscape);
    void ScanNumberTail(bool pointContinues);
    std::string FoundText(bool atPrevious) const;
    [[noreturn]] void Raise(const std::string& message, bool atPrevious);

    TSafeObject* owner_;
    std::string text_;
    std::size_t scanPosition_ = 0;
    // A token always ends at the scan position, so no separate token end is kept.
    std::size_t tokenStart_ = 0;
    uint8_t kind_ = tokenkind::End;
    std::size_t savedTokenStart_ = 0;
    int32_t savedLine_ = 0;
    std::size_t savedLineStart_ = 0;
    std::size_t statementMark_ = 0;
    std::size_t itemMark_ = 0;
    std::size_t previousTokenEnd_ = 0;
    int32_t line_ = 0;
    std::size_t lineStart_ = 0;
    int32_t columnBase_ = 0;
};

}  // namespace zeltra
